#include "properties/KPPropertyService.h"
#include "console/NQCheatCommand.h"
#include "console/NQCheatSystem.h"
#include "console/NQPropertySetCommands.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/script/KRCommandArgs.h"
#include "platform/Environment.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Records the plain arguments of every run.
class Recorder final : public cNQCheatCommand {
public:
    Recorder(const char* name, const char* help) : mName(name), mHelp(help) {}
    const char* GetName() override { return mName; }
    const char* GetHelpText() override { return mHelp; }
    int32_t Execute(cKRCommandArgs& args) override {
        uint32_t count = 0;
        const char** given = args.GetArgs(&count, 0, 4);
        std::string line;
        for (uint32_t i = 0; i < count; ++i) line += std::string(i ? " " : "") + given[i];
        runs.push_back(line);
        return 0;
    }
    std::vector<std::string> runs;

private:
    const char* mName;
    const char* mHelp;
};

class CheatSystem : public FrameWorkFixture {
protected:
    void SetUp() override {
        FrameWorkFixture::SetUp();
        mFrameWork->SetCommandLineText("program");
        cheats = static_cast<cNQCheatSystem*>(static_cast<cIKRSystemService*>(cNQCheatSystem::Create()));
        mFrameWork->AddSystemService(cheats);
        ASSERT_TRUE(cheats->Init());
        properties = new cKPPropertyService;
        mFrameWork->AddSystemService(properties);
    }
    void TearDown() override {
        platform::SetEnvironmentValue("BQSTD_OUTPUT_FILE_PATH", nullptr);
        cBQDebugMessage::SetDebugLevel(0);
        FrameWorkFixture::TearDown();
    }
    cKRAutoRef<Recorder> Add(const char* name, const char* help = nullptr) {
        cKRAutoRef<Recorder> command(new Recorder(name, help));
        cheats->AddCommand(command.Get());
        return command;
    }
    std::vector<std::string> Names(const char* prefix) {
        std::vector<const char*> names;
        EXPECT_TRUE(cheats->GetCommandNames(prefix, &names));
        return std::vector<std::string>(names.begin(), names.end());
    }
    cNQCheatSystem* cheats = nullptr;
    cKPPropertyService* properties = nullptr;
};

TEST_F(CheatSystem, UnderscoresLeaveOnlyTheCommandWord) {
    auto command = Add("showFps");
    EXPECT_TRUE(cheats->ExecuteCommand("Show_FPS keep_this _too"));
    EXPECT_TRUE(cheats->ExecuteCommand("_show_fps_"));
    EXPECT_EQ(command->runs, (std::vector<std::string>{"keep_this _too", ""}));
    // Built-ins are found whatever the case.
    EXPECT_TRUE(cheats->ExecuteCommand("SET x 1"));
}

// A failing line is answered false with one record quoting the line as typed.
TEST_F(CheatSystem, FailureIsLoggedOnceWithTheTypedLine) {
    TempFolder temp;
    const std::string file = temp.HostPath("out.txt");
    platform::SetEnvironmentValue("BQSTD_OUTPUT_FILE_PATH", file.c_str());
    cBQDebugMessage::SetDebugLevel(2);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(cheats->ExecuteCommand("no_such_cheat 1_2"));
    testing::internal::GetCapturedStderr();
    std::stringstream text;
    text << std::ifstream(file).rdbuf();
    const std::string out = text.str();
    const size_t first = out.find("ERROR IN CHEAT: ");
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_EQ(out.find("ERROR IN CHEAT: ", first + 1), std::string::npos) << out;
    EXPECT_NE(out.find("\n with command no_such_cheat 1_2\n"), std::string::npos) << out;
}

TEST_F(CheatSystem, NamesHideStarredHelpAndKeepBuiltins) {
    Add("alpha", "*hidden");
    Add("Alphabet");
    Add("alto", "shown");
    EXPECT_EQ(Names("AL"), (std::vector<std::string>{"Alphabet", "alto"}));
    const std::vector<std::string> all = Names("");
    // Every built-in of the command language is hidden ("*" help).
    EXPECT_EQ(all, (std::vector<std::string>{"Alphabet", "alto"}));
    std::vector<const char*> unused;
    EXPECT_FALSE(cheats->GetCommandNames("", nullptr));
    EXPECT_EQ(cheats->GetParser(), cheats->GetParser());
    EXPECT_TRUE(cheats->RemoveCommand("alto"));
    EXPECT_FALSE(cheats->RemoveCommand("alto"));
}

TEST_F(CheatSystem, TestingCheatsRegisterOnlyWhenTrue) {
    struct sCase {
        const char* name;
        int value;  // -1: absent
        bool registered;
    };
    for (const sCase& c : {sCase{"absent", -1, false}, sCase{"false", 0, false}, sCase{"true", 1, true}}) {
        properties->Clear();
        if (c.value >= 0) properties->SetProperty("testingCheatsEnabled", AnyBoolean(c.value == 1));
        cKRAutoRef<Recorder> command(new Recorder("devOnly", nullptr));
        NQRegisterTestingCheat(command.Get());
        EXPECT_EQ(cheats->ExecuteCommand("devOnly"), c.registered) << c.name;
        cheats->RemoveCommand("devOnly");
        // Unregistering takes a cheat away under the same rule.
        cheats->AddCommand(command.Get());
        NQUnregisterTestingCheat("devOnly");
        EXPECT_EQ(cheats->ExecuteCommand("devOnly"), !c.registered) << c.name;
        cheats->RemoveCommand("devOnly");
    }
}

// A line run through the cheat system sets a property that "intProp" reads back.
TEST_F(CheatSystem, PropertyCommandsRunThroughTheCheatSystem) {
    NQRegisterAppPropertyCommands(cheats->GetParser());
    EXPECT_TRUE(cheats->ExecuteCommand("int_Prop maxLights 2+3"));
    EXPECT_EQ(cheats->GetParser()->EvalFloat("intProp(\"maxLights\")"), 5.0f);
}

}  // namespace
