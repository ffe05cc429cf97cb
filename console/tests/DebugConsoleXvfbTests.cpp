// The debug console under real input: set up as the application sets it up, shown in the
// program's window on a private Xvfb, it takes lines typed with xdotool through the
// device window, the input service and the window manager, and shows log records that
// another thread writes through the "AppConsole" reporter.
#include "console/NQPropertySetCommands.h"
#include "console/tests/DebugConsoleFixture.h"
#include "framework/log/KRLogService.h"
#include "framework/text/KRPropertySet.h"
#include "windows/tests/XvfbWindowFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

using namespace xservertest;
using namespace xvfbwin;

// Puts the console fixture on top of one that opens a real X window, and adds the property
// commands and the log service that the test needs.
class ConsoleOnX : public consoletest::DebugConsoleFixture<XvfbWindowFixture<ctrltest::ControlFixture>> {
protected:
    void SetUp() override {
        consoletest::DebugConsoleFixture<XvfbWindowFixture<ctrltest::ControlFixture>>::SetUp();
        if (HasFatalFailure()) return;
        properties.Adopt(static_cast<cKRPropertySetString*>(cKRPropertySetString::Create()));
        properties->AddRef();
        NQRegisterPropertySetCommands(cheats->GetParser(), properties.Get());
        log = new cKRLogService;
        log->AddRef();
        log->SetServiceRunning(true);
        // The reporter has to exist before the next two calls, which find it by its name.
        ASSERT_TRUE(log->AddStreamReporter("AppConsole", static_cast<cIKROStream*>(console)));
        log->SetFormatterPreset("AppConsole", kKRLogAll, "MessageOnly");
        // The test's record uses this same group and level, so the reporter lets it through.
        log->SetReporterGroupLevel("AppConsole", kKRLogNoGroup, kKRLogAlways);
    }
    void TearDown() override {
        // The log is still null when SetUp stopped early. Otherwise it goes before the base
        // fixture, because its reporter writes to the console.
        if (log) {
            log->Shutdown();
            log->Release();
        }
        consoletest::DebugConsoleFixture<XvfbWindowFixture<ctrltest::ControlFixture>>::TearDown();
    }
    // Pumps the thread's messages, ticking the console, until the condition holds.
    template <class Condition>
    bool TickUntil(Condition condition) {
        // The tick comes before each check because visibility and written text change at a tick;
        // without it the wait could not end.
        return PumpUntil([&] {
            console->OnTick(0);
            return condition();
        });
    }
    // xdotool can finish before the program has handled the keys. Return is therefore sent only
    // once the input line shows the whole text, or a cut-off line could run.
    bool TypeLine(const std::string& line) {
        return RunBounded({"xdotool", "type", "--delay", "20", line}, nullptr) == 0 &&
               TickUntil([&] { return InputText() == line; }) &&
               RunBounded({"xdotool", "key", "Return"}, nullptr) == 0;
    }

    cKRAutoRef<cKRPropertySetString> properties;
    cKRLogService* log = nullptr;
};

TEST_F(ConsoleOnX, TypedLinesRunAndLogRecordsFromAnotherThreadAreShown) {
    ASSERT_EQ(pf::VideoDriverName(), "x11");
    PostCreateWindow();
    cKRRect client;
    const std::string xWindow = ShowDeviceWindow(&client);
    ASSERT_FALSE(xWindow.empty()) << "the X server never showed the window";
    // Keys sent by xdotool go to the focused window, so the focus has to arrive before the first
    // line is typed.
    ASSERT_EQ(RunBounded({"xdotool", "windowfocus", "--sync", xWindow}, nullptr), 0);

    console->Show(true);
    ASSERT_TRUE(TickUntil([&] { return console->IsVisible(); }));
    ASSERT_EQ(manager->GetFocus(), console->GetInputLine()->GetWin());

    ASSERT_TRUE(TypeLine("expand"));
    EXPECT_TRUE(TickUntil([&] { return console->IsExpanded() && console->GetOutputArea()->GetWin()->IsVisible(); }));

    // The command was registered in SetUp on this same property set, so the value can be read back
    // directly.
    ASSERT_TRUE(TypeLine("stringProp greeting hello"));
    AnyString value("");
    EXPECT_TRUE(TickUntil([&] { return properties->GetPropertyValue("greeting", value); }));
    EXPECT_STREQ(value.Text().CStr(), "hello");

    std::thread writer([this] { log->Log(nullptr, 0, kKRLogNoGroup, kKRLogAlways, "written elsewhere", nullptr); });
    // The record is complete before the next tick, yet it is this thread's tick that shows it.
    writer.join();
    EXPECT_TRUE(TickUntil([&] { return OutputText().find("written elsewhere") != std::string::npos; })) << OutputText();
    EXPECT_NE(OutputText().find(">expand\n"), std::string::npos) << OutputText();
    // The console was expanded by the first line, so the lines that succeeded have not hidden it.
    EXPECT_TRUE(console->IsVisible());
}

}  // namespace
