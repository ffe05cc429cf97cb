// Command files parsed again after a change on disk, through the real directory watcher.
#include "framework/script/KRCommandFileParser.h"
#include "framework/script/KRCommandParser.h"
#include "framework/script/KRCommandParserCOMDirector.h"
#include "platform/tests/TempFolder.h"
#include "resdb/tests/WatcherTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Joins a file parser, created through the linked directors, to a command parser whose variables
// show what the scripts did. The directors are linked before CreateInstance, which looks the class
// up by its ID.
class CommandFileWatch : public WatcherFixture {
protected:
    void SetUp() override {
        WatcherFixture::SetUp();
        LinkDirectors({KRGetCommandParserCOMDirector()});
        ASSERT_TRUE(KRGetCOM()->CreateInstance(cKRCommandFileParser::kCLSID, cIKRCommandFileParser::kIID,
                                               files.ReceiveVoid()));
        ASSERT_TRUE(files->Init());
        files->SetParser(parser.Get(), false);
    }
    void TearDown() override {
        // Shut down and released before the base fixture takes down what the parser was created
        // from.
        files->Shutdown();
        files.Reset();
        WatcherFixture::TearDown();
    }
    void Write(const std::string& name, const std::string& text) {
        // The unnamed stream closes at the end of the statement, so the text has left the program
        // when Write returns.
        std::ofstream(temp.HostPath(name), std::ios::binary | std::ios::trunc) << text;
    }

    TempFolder temp;
    cKRAutoRef<cKRCommandParser> parser{new cKRCommandParser};
    cKRAutoRef<cIKRCommandFileParser> files;
};

TEST_F(CommandFileWatch, AChangeBelowAWatchedFilesFolderMakesTheSetDirtyAndTheNextRunSeesIt) {
    std::filesystem::create_directories(temp.HostPath("Parts"));
    Write("Parts/Value.txt", "set x 1\n");
    // The include names the folder in other letter case: paths are looked up without case.
    Write("main.txt", "include " + temp.Program("parts\\VALUE.TXT") + "\n");
    files->AddFile(temp.Program("main.txt").c_str(), cIKRCommandFileParser::kFileRequired |
                                                         cIKRCommandFileParser::kFileWatched);
    ASSERT_TRUE(files->ParseFiles());
    EXPECT_STREQ(parser->GetVariable("x"), "1");
    EXPECT_FALSE(files->IsDirty());

    // Only main.txt was added by hand. Value.txt is known through the include alone, so the flag
    // shows that included files are watched too.
    ASSERT_TRUE(PumpUntil([&] { return files->IsDirty(); }, [&] { Write("Parts/Value.txt", "set x 2\n"); }));
    ASSERT_TRUE(files->ParseFiles());
    // The value moves from 1 to 2 because the second run reads the included file again.
    EXPECT_STREQ(parser->GetVariable("x"), "2");
    EXPECT_FALSE(files->IsDirty());
}

}  // namespace
