// Command files: a list of scripts parsed in order through one parser, with watchers on
// the folders of watched files.
#include "framework/script/KRCommandFileParser.h"

#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "framework/files/KRMemoryStream.h"
#include "framework/files/KRPath.h"
#include "framework/script/KRCommandAlias.h"
#include "framework/script/KRCommandFileSource.h"
#include "framework/script/KRCommandParser.h"
#include "framework/script/KRCommandParserCOMDirector.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Stands in for the resource database's watcher: records what it is told.
class SpyWatcher final : public cIKRPersistDirectoryWatcher {
public:
    // The live watchers in creation order: the class factory in SetUp adds them and the last
    // Release removes them, so a test can both reach a watcher and see that it was freed.
    static inline std::vector<SpyWatcher*> made;
    // Counted over all instances, because a watcher is gone by the time the test looks; a test
    // sets it to 0 before the step it measures.
    static inline int shutdowns = 0;

    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out || (iid != cIKRUnknown::kIID && iid != kIID)) return false;
        return KRAnswerInterface<cIKRPersistDirectoryWatcher>(this, out);
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override {
        if (--refs > 0) return refs;
        std::erase(made, this);
        delete this;
        return 0;
    }
    uint32_t GetOptions() override { return options; }
    bool Init() override { return log.push_back("Init"), true; }
    // Lets the listener go as well, as the spy holds a reference on it until then. The null call
    // is not logged.
    bool Shutdown() override {
        log.push_back("Shutdown");
        ++shutdowns;
        SetListener(nullptr);
        return true;
    }
    bool Start() override { return log.push_back("Start"), true; }
    bool Stop() override { return false; }
    // Takes the new reference before dropping the old one, so setting the same object again cannot
    // destroy it in between. Only a non-null listener enters the log.
    void SetListener(cIKRUnknown* object) override {
        if (object) object->AddRef();
        if (listener) listener->Release();
        listener = object;
        if (object) log.push_back("SetListener");
    }
    void SetUserValue(uint32_t) override {}
    void Configure(const char* text, uint32_t f, uint32_t o) override {
        log.push_back("Configure");
        path = text;
        filter = f;
        options = o;
    }
    bool IsRunning() override { return false; }
    void GetPath(cIKRString& out) override { out.AssignCString(path.c_str()); }
    uint32_t GetFilter() override { return filter; }

    // Starts at 0: the factory hands the object out unowned and the first AddRef brings the count
    // to 1.
    uint32_t refs = 0;
    std::vector<std::string> log;
    std::string path;
    uint32_t filter = 0, options = 0;
    cIKRUnknown* listener = nullptr;

private:
    ~SpyWatcher() override = default;
};

// A parser that counts its owner's calls.
class CountingParser final : public cKRCommandParser {
public:
    bool Init(bool caseSensitive) override {
        ++inits;
        return cKRCommandParser::Init(caseSensitive);
    }
    bool Shutdown() override {
        ++shutdowns;
        return cKRCommandParser::Shutdown();
    }
    void Finish() override { ++finishes; }
    int inits = 0, shutdowns = 0, finishes = 0;
};

// Remembers what the parser asked it to map.
class MappingSource final : public cIKRCommandFileSource {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return ++refs; }
    // Never deletes: the object is a local of the test, and the count has no say in its lifetime.
    uint32_t Release() override { return --refs; }
    bool IsPathSupported(const char* path) override { return plain->IsPathSupported(path); }
    bool Exists(const char* path) override { return plain->Exists(path); }
    bool ReadFile(const char* path, std::vector<char>& out) override { return plain->ReadFile(path, out); }
    void ResolvePath(const char* path, const char* source, cKRString& out) override {
        plain->ResolvePath(path, source, out);
    }
    bool MapName(const char* name, cKRString& out) override {
        mapped.push_back(name);
        out.AssignCString(name);
        return true;
    }
    uint32_t refs = 0;
    std::vector<std::string> mapped;
    cKRAutoRef<cKRCommandFileSource> plain{new cKRCommandFileSource};
};

// Collects the object carried by the messages it receives. The constant counts are enough because
// the test owns it on the stack, and the pointers are kept without a reference, for comparison
// alone.
class Parsed final : public cIKRMessageTarget2 {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    bool DoMessage(cIKRMessage2* message) override {
        parsers.push_back(message->GetObject2());
        return true;
    }
    std::vector<cIKRUnknown*> parsers;
};

// Gives a test an initialised file parser that holds a counting parser, with a spy in place of the
// directory watcher and the log output caught in memory.
class CommandFiles : public FrameWorkFixture {
protected:
    void SetUp() override {
        FrameWorkFixture::SetUp();
        ASSERT_TRUE(mFrameWork->GetCOM()->Init());
        // SetUp runs for each test, but the directors are added a single time; module is static
        // because it must outlive the test that registered it.
        static cKRCOMDirector module(0x7e570415);
        static bool linked = false;
        if (!linked) {
            module.AddClass(cIKRPersistDirectoryWatcher::kCLSID, []() -> cIKRUnknown* {
                auto* spy = new SpyWatcher;
                SpyWatcher::made.push_back(spy);
                return static_cast<cIKRPersistDirectoryWatcher*>(spy);
            });
            KRGetCOMDirector()->AddDirector(&module);
            KRGetCOMDirector()->AddDirector(KRGetCommandParserCOMDirector());
            linked = true;
        }
        cKRAutoRef<cIKRSystemService> server(static_cast<cIKRSystemService*>(cKRMessageServer2::Create()));
        ASSERT_TRUE(mFrameWork->AddSystemService(server));
        // Debug messages go to the framework's streams while no log service runs.
        mFrameWork->SetStream(0, logged->GetOStream());
        mFrameWork->SetStream(1, logged->GetOStream());
        ASSERT_TRUE(KRGetCOM()->CreateInstance(cKRCommandFileParser::kCLSID, cIKRCommandFileParser::kIID,
                                               files.ReceiveVoid()));
        ASSERT_TRUE(files->Init());
        // Also initialises the parser, which is why its init count is already 1 when a test
        // begins.
        files->SetParser(parser.Get(), false);
    }
    void TearDown() override {
        files.Reset();
        FrameWorkFixture::TearDown();
    }
    std::string Script(const std::string& name, const std::string& text) {
        // Binary mode keeps the line ends as given, and the temporary stream closes the file at
        // the end of the statement, before a parse can read it.
        std::ofstream(temp.HostPath(name), std::ios::binary) << text;
        return temp.Program(name);
    }
    // ParseFiles' result and what it logged.
    std::pair<bool, std::string> Parse() { return Parse(files.Get()); }
    std::pair<bool, std::string> Parse(cIKRCommandFileParser* which) {
        // Empties the log first, so that the text belongs to this run alone. It is built from
        // pointer and size, with no reliance on a closing zero.
        logged->Reset();
        bool result = which->ParseFiles();
        return {result, std::string(reinterpret_cast<const char*>(logged->GetData()), logged->GetSize())};
    }

    TempFolder temp;
    cKRAutoRef<CountingParser> parser{new CountingParser};
    cKRAutoRef<cIKRCommandFileParser> files;
    cKRAutoRef<cKRMemoryStream> logged{new cKRMemoryStream};
};

TEST_F(CommandFiles, AnErrorIsLoggedAndFailsTheRunOnlyInARequiredFile) {
    std::string bad = Script("bad.txt", "set a 1\nnosuch\n");
    files->AddFile(bad.c_str(), 0);
    files->AddFile(Script("good.txt", "set b 2\n").c_str(), 0);
    EXPECT_TRUE(files->IsDirty());
    auto [result, log] = Parse();
    EXPECT_TRUE(result);
    EXPECT_FALSE(files->IsDirty());
    EXPECT_NE(log.find("Problem parsing file " + bad + ": " + bad + "(2): error: Unknown command"), std::string::npos)
        << log;
    EXPECT_STREQ(parser->GetVariable("b"), "2");  // the next file was parsed
    EXPECT_EQ(parser->finishes, 1);

    // The same files with the bad one required: the run fails and Finish is not called,
    // but the later file is still parsed.
    auto required = cKRAutoRef<cIKRCommandFileParser>();
    ASSERT_TRUE(KRGetCOM()->CreateInstance(cKRCommandFileParser::kCLSID, cIKRCommandFileParser::kIID,
                                           required.ReceiveVoid()));
    // A second parser keeps the variables and the Finish count apart from those of the first run.
    cKRAutoRef<CountingParser> second(new CountingParser);
    required->SetParser(second.Get(), false);
    required->AddFile(bad.c_str(), cIKRCommandFileParser::kFileRequired);
    required->AddFile(temp.Program("missing.txt").c_str(), 0);
    required->AddFile(temp.Program("good.txt").c_str(), cIKRCommandFileParser::kFileRequired);
    std::tie(result, log) = Parse(required.Get());
    EXPECT_FALSE(result);
    EXPECT_NE(log.find("Problem parsing file " + temp.Program("missing.txt") + ": File not found"), std::string::npos)
        << log;
    EXPECT_EQ(second->finishes, 0);
    EXPECT_STREQ(second->GetVariable("b"), "2");
}

TEST_F(CommandFiles, EachRunStartsFromAFreshParserAndAnnouncesItself) {
    std::string path = Script("vars.txt", "set x 1\n");
    files->AddFile(path.c_str(), cIKRCommandFileParser::kFileRequired);
    Parsed parsed;
    // parsed lives on the stack, so its registration has to be removed before the test returns.
    KRGetMessageServer2()->AddNotification(&parsed, cIKRCommandFileParser::kMessageFilesParsed);
    EXPECT_TRUE(Parse().first);
    parser->SetVariable("stale", "1");
    EXPECT_TRUE(Parse().first);
    EXPECT_EQ(parser->GetVariable("stale"), nullptr);  // gone with the reset
    EXPECT_STREQ(parser->GetVariable("x"), "1");
    // One message per run, both naming the same parser object: it is reset between runs, not
    // replaced.
    EXPECT_EQ(parsed.parsers, (std::vector<cIKRUnknown*>{parser.Get(), parser.Get()}));
    KRGetMessageServer2()->RemoveNotification(&parsed, cIKRCommandFileParser::kMessageFilesParsed);
}

TEST_F(CommandFiles, PathsWithASchemeAreKeptAndOthersMadeAbsolute) {
    MappingSource source;
    parser->SetFileSource(&source);
    // The names are mapped while AddFile runs, so the source sees them without any parse. The last
    // path also has its ".." resolved: C:\dir\..\b.txt becomes C:\b.txt.
    files->AddFile("res:/scripts/a.txt", 0);
    files->AddFile("relative.txt", 0);
    files->AddFile("C:\\dir\\..\\b.txt", 0);
    ASSERT_EQ(source.mapped.size(), 3u);
    EXPECT_EQ(source.mapped[0], "res:/scripts/a.txt");
    EXPECT_TRUE(KRIsFullPath(cKRString(source.mapped[1].c_str()))) << source.mapped[1];
    // Compares the last 13 characters, the length of "\relative.txt" with its backslash; the
    // folder in front is left open.
    EXPECT_EQ(source.mapped[1].substr(source.mapped[1].size() - 13), "\\relative.txt");
    EXPECT_EQ(source.mapped[2], "C:\\b.txt");
    // Takes the source away before it goes out of scope, because the parser outlives this test
    // body.
    parser->SetFileSource(nullptr);
}

TEST_F(CommandFiles, WatchedFilesShareOneWatcherPerFolderAndItsChangesMakeTheSetDirty) {
    auto* owner = static_cast<cKRCommandFileParser*>(files.Get());
    files->AddFile(Script("a.txt", "").c_str(), cIKRCommandFileParser::kFileWatched);
    // Same folder as a.txt, so no second watcher is made; sub\c.txt is in another folder but
    // unwatched and adds none either.
    files->AddFile(Script("B.txt", "").c_str(), cIKRCommandFileParser::kFileWatched);
    files->AddFile(temp.Program("sub\\c.txt").c_str(), 0);  // not watched
    ASSERT_EQ(SpyWatcher::made.size(), 1u);
    SpyWatcher* watcher = SpyWatcher::made.front();
    // The listener and the path are set before Start, so a change reported right away finds both
    // in place.
    EXPECT_EQ(watcher->log, (std::vector<std::string>{"Init", "SetListener", "Configure", "Start"}));
    EXPECT_EQ(watcher->path, temp.Program() + "\\");
    EXPECT_EQ(watcher->filter, 0x18u);
    EXPECT_EQ(watcher->options, 1u);
    EXPECT_EQ(owner->WatchedDirectories().size(), 1u);

    // The watcher posts to the listener it was given; the server delivers on this thread.
    EXPECT_TRUE(files->ParseFiles());
    // The parse has cleared the flag, so a dirty state further down can only come from the
    // messages.
    EXPECT_FALSE(files->IsDirty());
    cKRAutoRef<cIKRMessageTarget2> target;
    ASSERT_TRUE(watcher->listener->QueryInterface(cIKRMessageTarget2::kIID, target.ReceiveVoid()));
    cKRAutoRef<cIKRMessage2> other, change;
    ASSERT_TRUE(KRGetMessageServer2()->CreateMessage(cKRMessage2::kCLSID, cIKRMessage2::kIID, other.ReceiveVoid()));
    // A message of another type must leave the set clean, otherwise any post to the listener would
    // mark it dirty.
    other->SetType(0x1234);
    KRGetMessageServer2()->PostMessageTo(other.Get(), target.Get());
    // A posted message reaches its target during the dispatch, not at the post; without this call
    // the check below would prove nothing.
    KRGetMessageServer2()->DispatchPostedMessages();
    EXPECT_FALSE(files->IsDirty());
    ASSERT_TRUE(KRGetMessageServer2()->CreateMessage(cKRMessage2::kCLSID, cIKRMessage2::kIID, change.ReceiveVoid()));
    change->SetType(cIKRPersistDirectoryWatcher::kMessageChanged);
    KRGetMessageServer2()->PostMessageTo(change.Get(), target.Get());
    KRGetMessageServer2()->DispatchPostedMessages();
    EXPECT_TRUE(files->IsDirty());
    target.Reset();

    // Shutdown lets the parser and the watchers go; the files stay.
    SpyWatcher::shutdowns = 0;
    EXPECT_TRUE(files->Shutdown());
    EXPECT_EQ(SpyWatcher::shutdowns, 1);
    EXPECT_EQ(SpyWatcher::made.size(), 0u);  // released
    EXPECT_EQ(files->GetParser(), nullptr);
    EXPECT_EQ(parser->shutdowns, 1);
    EXPECT_FALSE(files->Shutdown());
    EXPECT_TRUE(files->ParseFiles());  // without a parser: nothing to do
}

TEST_F(CommandFiles, SetParserRestartsTheParserItHolds) {
    EXPECT_EQ(parser->inits, 1);
    // The parser takes over the new command, whose loss below shows that the restart really went
    // through Shutdown.
    parser->AddCommand(new cKRCommandAlias("x", "set y 5", "", ""));
    // Passing the parser it already holds still shuts it down and initialises it again, now
    // case-sensitive.
    files->SetParser(parser.Get(), true);
    EXPECT_EQ(parser->shutdowns, 1);
    EXPECT_EQ(parser->inits, 2);
    EXPECT_TRUE(parser->IsCaseSensitive());
    EXPECT_FALSE(parser->CommandExists("x"));  // its commands went with the shutdown
    files->SetParser(nullptr, false);
    EXPECT_EQ(parser->shutdowns, 2);
    EXPECT_EQ(files->GetParser(), nullptr);
}

TEST(CommandFilesComponent, NeverInitialisedShutdownChangesNothing) {
    cKRAutoRef<cIKRCommandFileParser> files;
    // Builds the object straight from the director; this test does without the fixture, and Init
    // is never called.
    ASSERT_TRUE(KRGetCommandParserCOMDirector()->GetClassObject(cKRCommandFileParser::kCLSID,
                                                                cIKRCommandFileParser::kIID, files.ReceiveVoid()));
    files->SetDirty(true);
    EXPECT_FALSE(files->Shutdown());
    EXPECT_TRUE(files->IsDirty());
    cKRAutoRef<cIKRMessageTarget2> listener;
    EXPECT_TRUE(files->QueryInterface(cIKRMessageTarget2::kIID, listener.ReceiveVoid()));
    cKRAutoRef<cIKRUnknown> unknown;
    EXPECT_TRUE(listener->QueryInterface(cIKRUnknown::kIID, unknown.ReceiveVoid()));
    // The interface rule that cIKRUnknown identifies the object: asked through either face, it
    // must give the same pointer.
    EXPECT_EQ(unknown.Get(), static_cast<cIKRUnknown*>(files.Get()));
}

}  // namespace
