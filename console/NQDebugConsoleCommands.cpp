/*
 * Provides the console's own commands as thin objects that pass their work to cINQDebugConsole.
 * Execute returns 0 when the console call succeeds and 1 when it fails; bad arguments to "history"
 * are reported by throwing instead. The factory at the end builds one object of each, and the
 * console registers them with the cheat system.
 */
#include "console/NQDebugConsoleCommands.h"

#include "console/INQDebugConsole.h"
#include "console/NQCheatCommand.h"
#include "framework/script/IKRCommandParser.h"
#include "framework/script/KRCommandArgs.h"
#include "framework/script/KRCommandError.h"
#include "platform/Drives.h"

#include <string>

namespace {

using nKRCommandParser::cError;

class cConsoleCommand : public cNQCheatCommand {
public:
    explicit cConsoleCommand(cINQDebugConsole* console) : mConsole(console) {}

protected:
    ~cConsoleCommand() override = default;
    cINQDebugConsole* Console() const { return mConsole; }

private:
    // Not counted: the console holds references to its commands, and a counted reference back
    // would keep both alive for good.
    cINQDebugConsole* mConsole;
};

class cClear final : public cConsoleCommand {
public:
    using cConsoleCommand::cConsoleCommand;
    const char* GetName() override { return "clear"; }
    const char* GetHelpText() override { return "*Clears the text in the cheat window."; }
    int32_t Execute(cKRCommandArgs&) override { return Console()->ClearOutput() ? 0 : 1; }
};

class cHide final : public cConsoleCommand {
public:
    using cConsoleCommand::cConsoleCommand;
    const char* GetName() override { return "hide"; }
    const char* GetHelpText() override { return "*Hides the cheat window."; }
    // This only leaves a request; the window disappears on a later tick.
    int32_t Execute(cKRCommandArgs&) override { return Console()->Show(false) ? 0 : 1; }
};

class cExpand final : public cConsoleCommand {
public:
    using cConsoleCommand::cConsoleCommand;
    const char* GetName() override { return "expand"; }
    const char* GetHelpText() override { return "Expands or contracts the output portion of the cheat console."; }
    // Takes effect at once, so RunLine sees the new state after the command and leaves a console
    // that was just expanded open.
    int32_t Execute(cKRCommandArgs&) override { return Console()->ToggleExpanded() ? 0 : 1; }
};

class cHistory final : public cConsoleCommand {
public:
    using cConsoleCommand::cConsoleCommand;
    const char* GetName() override { return "history"; }
    const char* GetHelpText() override {
        return "*Lists history, -file:<filename> loads/saves command history, or -max:<int> sets max history, or "
               "-unix|-dos sets history style, or ";
    }
    int32_t Execute(cKRCommandArgs& args) override {
        args.GetArgs(nullptr, 0, 0);
        // Without switches the command only lists; with any switch it only changes settings.
        if (args.GetSwitchCount() == 0) {
            Console()->ListHistory();
            return 0;
        }
        if (const char** value = args.GetSwitchArgs("max", 1)) {
            const int32_t maximum = GetParser()->EvalInt(value[0]);
            // Checked before the cast, which would turn -1 into 4294967295.
            if (maximum < 0) throw cError("history maximum must not be negative: %d", maximum);
            Console()->SetHistoryMax(uint32_t(maximum));
        }
        // Both switches are taken before they are tested, since a short-circuit would leave "dos"
        // untaken after "unix". If both are given, unix wins.
        const bool unixStyle = args.TakeSwitch("unix");
        const bool dosStyle = args.TakeSwitch("dos");
        if (unixStyle || dosStyle) Console()->SetHistoryStyle(unixStyle);
        if (const char** value = args.GetSwitchArgs("file", 1)) {
            // A host path typed on this system is taken in the program's drive form.
            const std::string path =
                value[0][0] == '/' ? std::string(platform::ProgramPathFromHostPath(value[0])) : std::string(value[0]);
            // Comes after the maximum and the style, so both are already set when the file is
            // loaded. The same path is used for later saves.
            Console()->SetHistoryFile(path.c_str());
        }
        // Must follow the handling of every known switch. Settings made above stay in force even
        // if this check fails.
        args.CheckUnhandledSwitches();
        return 0;
    }
};

template <class T>
cKRAutoRef<cIKRCommand> Make(cINQDebugConsole* console) {
    return cKRAutoRef<cIKRCommand>(new T(console));
}

}  // namespace

std::vector<cKRAutoRef<cIKRCommand>> NQMakeDebugConsoleCommands(cINQDebugConsole* console) {
    // A command added here is also registered and removed, because the console walks the whole
    // vector for both.
    return {Make<cClear>(console), Make<cHide>(console), Make<cExpand>(console), Make<cHistory>(console)};
}
