/*
 * These tests check the command history on its own and then a debug console built on the control
 * fixture. The history tests add, save and load lines and compare what is left. The console tests
 * send key and character messages through the window manager to the focused input line, then look
 * at the history, the input text and the output area. Showing, hiding and written output take
 * effect at a tick, so OnTick(0) comes between such an action and its check, while expanding and
 * running a line act at once.
 */
#include "console/NQCommandHistory.h"
#include "console/tests/DebugConsoleFixture.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Copies the entries into a vector, so that a test can compare them with a braced list and gtest
// can print both.
Lines Entries(const cNQCommandHistory& history) {
    return Lines(history.Entries().begin(), history.Entries().end());
}

// Without Unix style a line equal to the one before it is dropped, as is an empty line, and the
// comparison respects case: "a", "A", "", "a" leaves "a", "A", "a". The maximum drops the oldest
// entries first, so "1" to "5" with room for 3 leaves "3", "4", "5", and a maximum of 0 keeps
// nothing.
TEST(CommandHistory, StyleAndMaximumDecideWhatIsKept) {
    struct Case {
        bool unixStyle;
        uint32_t maximum;
        Lines added, kept;
    } const cases[] = {
        {false, 100, {"a", "a", "b", "a"}, {"a", "b", "a"}},
        {true, 100, {"a", "a", "b", "a"}, {"a", "a", "b", "a"}},
        {false, 100, {"a", "A", "", "a"}, {"a", "A", "a"}},
        {false, 3, {"1", "2", "3", "4", "5"}, {"3", "4", "5"}},
        {true, 1, {"x", "y"}, {"y"}},
        {true, 0, {"x", "y"}, {}},
    };
    for (const Case& c : cases) {
        cNQCommandHistory history;
        history.SetUnixStyle(c.unixStyle);
        history.SetMaximum(c.maximum);
        for (const std::string& line : c.added) history.Add(line);
        EXPECT_EQ(Entries(history), c.kept) << c.unixStyle << " max " << c.maximum;
    }
}

TEST(CommandHistory, FileRoundTripReplacesTheFileAndLoadAppends) {
    TempFolder folder;
    const std::string path = folder.Program("history.txt");
    cNQCommandHistory written;
    // Unix style keeps the repeated "second line", so four lines reach the file.
    written.SetUnixStyle(true);
    for (const char* line : {"first", "second line", "second line", "x = 1"}) written.Add(line);
    ASSERT_TRUE(written.Save(path.c_str()));
    ASSERT_TRUE(written.Save(path.c_str()));  // over an existing file
    // Every line ends in "\r\n", the last one included, and the second save has replaced the text
    // rather than added to it.
    EXPECT_EQ(testsupport::ReadHostFile(folder.HostPath("history.txt")), "first\r\nsecond line\r\nsecond line\r\nx = 1\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Host()), {}), 1)
        << "no temporary file is left behind";

    cNQCommandHistory read;
    // One entry plus four loaded lines make five. Room for three leaves the last three, so "kept?"
    // and "first" fall out.
    read.SetMaximum(3);
    read.Add("kept?");
    read.Load(path.c_str());
    EXPECT_EQ(Entries(read), (Lines{"second line", "second line", "x = 1"}));
    // Loading a file that does not exist leaves the entries as they were.
    read.Load(folder.Program("missing.txt").c_str());
    EXPECT_EQ(read.Count(), 3u);
}

// Adds the console's window and key helpers to the shared fixture, so each test starts with a
// window that exists but is still hidden.
class DebugConsole : public consoletest::DebugConsoleFixture<ctrltest::ControlFixture> {
protected:
    void SetUp() override {
        consoletest::DebugConsoleFixture<ctrltest::ControlFixture>::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so it has to be asked
        // for here before the window is created.
        if (HasFatalFailure()) return;
        PostCreateWindow();
    }
    // Keys as the window manager delivers them to the focus (the input line).
    void Key(uint32_t kind, uint32_t code, uint32_t modifiers = 0) {
        cKRWinMessage message{kind, code, modifiers, 1};
        manager->ProcessKeyMessage(&message);
    }
    // Sends no character message, so a pressed key such as Return (13) or Tab (9) acts as a
    // command and types nothing.
    void Press(uint32_t key, uint32_t modifiers = 0) {
        Key(kKRWinKeyDown, key, modifiers);
        Key(kKRWinKeyUp, key, modifiers);
    }
    void Type(const std::string& text) {
        // The cast keeps a char above 127 from being sign-extended into a huge 32-bit code.
        for (char c : text) Key(kKRWinCharacter, uint8_t(c));
    }
    void Enter(const std::string& line) {
        Type(line);
        Press(13);
    }
    void ShowConsole() {
        console->Show(true);
        // Show() is carried out at the next tick, and the input line must have the focus before
        // any key is sent. A failed ASSERT here ends this helper but not the test that called it.
        console->OnTick(0);
        ASSERT_TRUE(console->IsVisible());
        ASSERT_EQ(manager->GetFocus(), console->GetInputLine()->GetWin());
    }
};

TEST_F(DebugConsole, BuiltHiddenAndContractedAtTheTopOfTheRoot) {
    cIKRWin* window = console->GetWindow();
    EXPECT_FALSE(window->IsVisible());
    EXPECT_EQ(window->GetParent(), root);
    EXPECT_EQ(window->GetLeft(), 0);
    EXPECT_EQ(window->GetTop(), 0);
    EXPECT_EQ(window->GetWidth(), root->GetWidth());
    EXPECT_FALSE(console->IsExpanded());
    EXPECT_FALSE(console->GetOutputArea()->GetWin()->IsVisible());
    EXPECT_STREQ(window->GetCaption(), "Debug Console");
    ASSERT_NE(console->GetInputLine()->GetFont(), nullptr);
    // A narrow and a wide character with the same advance show that the input line uses a
    // fixed-width font.
    EXPECT_EQ(console->GetInputLine()->GetFont()->GetCharAdvance("b", 1),
              console->GetInputLine()->GetFont()->GetCharAdvance(" ", 1));
    // Expanding needs no tick: the height and the output area change within the call.
    console->ToggleExpanded();
    EXPECT_EQ(window->GetHeight(), cNQDebugConsole::kExpandedHeight);
    EXPECT_TRUE(console->GetOutputArea()->GetWin()->IsVisible());
}

TEST_F(DebugConsole, LinesRunThroughTheCheatSystemAndAreRecorded) {
    auto ok = AddCommand("ok");
    ShowConsole();
    // A contracted console hides after a line that succeeds, so it is expanded to take several
    // lines in a row.
    console->ToggleExpanded();
    Enter("ok");
    Enter("ok");
    Enter("history -unix -max 2");
    Enter("ok");
    Enter("ok");
    EXPECT_EQ(ok->runs, 4);
    // The last two "ok" lines push out everything older, the "history" line too. Both stay, though
    // they are equal, because "-unix" is in force by then.
    EXPECT_EQ(Entries(console->GetHistory()), (Lines{"ok", "ok"}));
    EXPECT_EQ(InputText(), "");
    // The echo of a line, with ">" before it, reaches the output area at a tick.
    console->OnTick(0);
    EXPECT_NE(OutputText().find(">history -unix -max 2\n"), std::string::npos) << OutputText();
}

TEST_F(DebugConsole, HistoryFileIsLoadedAndSavedAsEachLineRuns) {
    TempFolder folder;
    {
        std::ofstream file(folder.HostPath("h.txt"));
        // Ends in a bare "\n", so the "\r\n" read back later proves that the console rewrote the
        // file.
        file << "old\n";
    }
    AddCommand("ok");
    ShowConsole();
    console->ToggleExpanded();
    const std::string command = "history -file " + folder.HostPath("h.txt");
    Enter(command);
    // The command loads the file while it runs and is recorded afterwards, which puts it behind
    // "old".
    EXPECT_EQ(Entries(console->GetHistory()), (Lines{"old", command}));
    // Each line saves the history as it stood before that line.
    EXPECT_EQ(testsupport::ReadHostFile(folder.HostPath("h.txt")), "old\r\n");
    Enter("ok");
    EXPECT_EQ(testsupport::ReadHostFile(folder.HostPath("h.txt")), "old\r\n" + command + "\r\n");
    // Up (38) brings back "ok", which is in the history although the file does not hold it yet.
    Press(38);
    EXPECT_EQ(InputText(), "ok");
}

TEST_F(DebugConsole, ContractedConsoleHidesAfterSuccessAndExpandsAfterFailureOrHelp) {
    AddCommand("ok");
    struct Case {
        const char* line;
        bool expanded, visible;
    } const cases[] = {{"ok", false, false}, {"noSuchCommand", true, true}, {"HELPme", true, true}};
    for (const Case& c : cases) {
        // The case before may have left the console expanded, and each case has to start
        // contracted.
        if (console->IsExpanded()) console->ToggleExpanded();
        ShowConsole();
        Enter(c.line);
        console->OnTick(0);
        EXPECT_EQ(console->IsExpanded(), c.expanded) << c.line;
        EXPECT_EQ(console->IsVisible(), c.visible) << c.line;
    }
}

TEST_F(DebugConsole, TabAndShiftTabCycleThroughVisibleCommandNames) {
    for (const char* name : {"alpha", "alps", "beta"}) AddCommand(name);
    // "alhidden" also begins with "al", but its "*hidden" text keeps it out of the names that Tab
    // offers.
    AddCommand("alhidden", "*hidden");
    ShowConsole();
    Type("al");
    // The third Tab wraps round from the last match to the first; "beta" does not match "al".
    const Lines forward = {"alpha", "alps", "alpha"};
    for (const std::string& expected : forward) {
        Press(9);
        EXPECT_EQ(InputText(), expected);
    }
    // Another key ends the cycle; Shift starts a new one from the last name.
    Press(39);
    console->GetInputLine()->SetTextData("al", 0, false);
    const Lines backward = {"alps", "alpha", "alps"};
    for (const std::string& expected : backward) {
        Press(9, kKRWinModShift);
        EXPECT_EQ(InputText(), expected);
    }
}

TEST_F(DebugConsole, UpAndDownBrowseAndEveryInterruptionEndsBrowsing) {
    AddCommand("one");
    AddCommand("two");
    // Each interruption is run after browsing back to "one". The next Up must then start from the
    // newest entry.
    struct Case {
        const char* what;
        std::function<void()> interrupt;
    } const cases[] = {
        {"tab", [&] { Press(9); }},
        {"escape", [&] { Key(kKRWinCharacter, 27); }},
        {"backquote", [&] { Key(kKRWinCharacter, 96); }},
        {"typing", [&] { Type("z"); }},
    };
    for (const Case& c : cases) {
        ShowConsole();
        console->ToggleExpanded();  // expanded: lines leave the console shown
        console->GetInputLine()->SetTextData(nullptr, 0, false);
        Enter("one");
        Enter("two");
        Press(38);
        // The first Up shows "two" and the second "one"; Down (40) then steps forward to "two"
        // again.
        Press(38);
        EXPECT_EQ(InputText(), "one") << c.what;
        Press(40);
        EXPECT_EQ(InputText(), "two") << c.what;
        Press(38);
        c.interrupt();
        // A null text empties the input line, so whatever the interruption left there cannot pass
        // for a history entry.
        console->GetInputLine()->SetTextData(nullptr, 0, false);
        Press(38);
        EXPECT_EQ(InputText(), "two") << c.what << ": the newest entry again";
        // The backquote changes the expanded state itself, so the console is contracted only if it
        // is still expanded. The next case then toggles from a known state.
        if (console->IsExpanded()) console->ToggleExpanded();
    }
}

TEST_F(DebugConsole, EscapeAndBackquoteAreTakenNotTyped) {
    ShowConsole();
    // The backquote expands the console in the middle of the typing and leaves no character
    // behind, so "c" follows "b" directly.
    Type("ab`c");
    EXPECT_EQ(InputText(), "abc");
    EXPECT_TRUE(console->IsExpanded());
    Key(kKRWinCharacter, 27);
    // Escape leaves the typed text alone and hides the console at the next tick.
    EXPECT_EQ(InputText(), "abc");
    console->OnTick(0);
    EXPECT_FALSE(console->IsVisible());
}

TEST_F(DebugConsole, WritesBeforeTheWindowAreDroppedLaterOnesShownAfterATick) {
    // SetUp has already created the window, so the console is shut down and started again to get a
    // state without one.
    console->Shutdown();
    console->Init();
    console->WriteCString("early\n");
    PostCreateWindow();
    console->WriteCString("late ");
    console->WriteInt32(42);
    // Text written once the window exists waits for a tick, while "early" is gone for good.
    EXPECT_EQ(OutputText(), "");
    console->OnTick(0);
    EXPECT_EQ(OutputText(), "late 42");
}

TEST_F(DebugConsole, ConcurrentWritersLoseNothing) {
    // The reader below takes the writer's number from one digit, so kThreads must not go above 10.
    constexpr int kThreads = 4, kLines = 200;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([this, t] {
            for (int i = 0; i < kLines; ++i)
                console->WriteCString(("w" + std::to_string(t) + " " + std::to_string(i) + "\n").c_str());
        });
    // Ticks while the writers are still busy, so that showing text and writing it overlap.
    for (int pass = 0; pass < 20; ++pass) console->OnTick(0);
    for (auto& writer : writers) writer.join();
    // Shows what was written after the last of the ticks above; with the writers joined, nothing
    // more can arrive.
    console->OnTick(0);
    std::istringstream lines(OutputText());
    // Holds the number expected next from each writer. Lines of different writers may mix, but
    // each writer's own must run 0, 1, 2 and so on.
    std::vector<int> next(kThreads, 0);
    std::string word;
    int line = 0;
    for (int t, i; lines >> word >> i; ++line) {
        // Takes the writer from a word such as "w3", which gives 3. A line cut in two by another
        // thread would upset this parse or the order check.
        t = word[1] - '0';
        ASSERT_EQ(i, next[t]) << "writer " << t << " out of order";
        ++next[t];
    }
    EXPECT_EQ(line, kThreads * kLines);
}

}  // namespace
