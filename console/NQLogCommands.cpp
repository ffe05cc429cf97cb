/*
 * Turns console commands into calls on the log service: adding reporters, filters, formatters and
 * presets, setting levels and dumping the configuration. NQRegisterLogCommands puts the context
 * record on the parser, adds the commands and takes the record off again; when run, a command
 * reaches the log service through that record. Each command asks for its arguments first, then
 * returns 0 without effect when there is no log service. Commands that map to a single call share
 * one table-driven class, while those with switches or extra steps have their own.
 */
#include "console/NQCheatCommand.h"
#include "console/NQLogSettings.h"

#include "framework/com/KRAutoRef.h"
#include "framework/files/KRFileStream.h"
#include "framework/files/KRPath.h"
#include "framework/log/IKRLogWindowService.h"
#include "framework/log/KRLog.h"
#include "framework/log/KRLogReporter.h"
#include "framework/script/IKRCommandParser.h"
#include "framework/script/KRCommandArgs.h"
#include "framework/script/KRCommandError.h"
#include "platform/Drives.h"

#include <string>

namespace {

using nKRCommandParser::cError;

// Base of the log commands: the context record arrives with SetParser.
class cLogCommand : public cNQContextCommand {
protected:
    // Dereferences the context unchecked, so callers test GetContext or Log for null first.
    sNQLogSettingsContext& Context() const { return *static_cast<sNQLogSettingsContext*>(GetContext()); }
    cIKRLogService* Log() const { return GetContext() ? Context().log : nullptr; }
    // The level a name gives, or the error "unknown log level %s".
    int32_t Level(const char* name) const {
        // A negative level means an unknown name. The throw leaves Execute before the setting is
        // changed, because callers resolve the level ahead of the log call.
        const int32_t level = Log() ? Log()->GetLevelFromName(name) : KRLogLevelFromName(name);
        if (level < 0) throw cError("unknown log level %s", name);
        return level;
    }
    // The one argument of a switch, or null when the switch is absent.
    static const char* SwitchValue(cKRCommandArgs& args, const char* name) {
        const char** value = args.GetSwitchArgs(name, 1);
        return value ? value[0] : nullptr;
    }
    // A host absolute path in its drive form; another path that is not full goes inside
    // the logs folder (plain concatenation).
    cKRString InLogsFolder(const char* name) const {
        cKRString path(name);
        // Converted before the full-path test, which has to judge the drive form. A relative
        // "debug.txt" with the folder "Logs\" becomes "Logs\debug.txt"; the folder text must bring
        // its own separator.
        if (name[0] == '/') path = cKRString(platform::ProgramPathFromHostPath(name));
        if (KRIsFullPath(path)) return path;
        cKRString joined(Context().logsFolder);
        joined += path;
        return joined;
    }
    ~cLogCommand() override = default;
};

class cLogFile final : public cLogCommand {
public:
    const char* GetName() override { return "logFile"; }
    const char* GetHelp(int32_t) override {
        return "*reporterName filename [-timestampFilename bool] [-append bool] [-openOnFirstEntry bool] - Creates a "
               "log file";
    }
    int32_t Execute(cKRCommandArgs& args) override {
        const char** given = args.GetArgs(2);
        cIKRLogService* log = Log();
        if (!log) return 0;
        cKRAutoRef<cIKRLogReporter> existing;
        // A reporter name already in use is left alone: a second run keeps the first reporter and
        // its file, and does not evaluate the switches.
        if (log->GetReporter(given[0], existing.Receive())) return 0;
        cIKRCommandParser* parser = GetParser();
        const char* timestamp = SwitchValue(args, "timestamp");
        const char* append = SwitchValue(args, "append");
        const char* openOnFirst = SwitchValue(args, "openOnFirstEntry");
        cKRString name(given[1]);
        // The timestamp goes on the name as typed, before the logs folder is put in front.
        if (timestamp && parser->EvalBool(timestamp)) log->MakeTimestampedFileName(name);
        const cKRString path = InLogsFolder(name.CStr());
        // An absent switch counts as false, and the null test keeps it away from EvalBool.
        log->AddFileReporter(given[0], path.CStr(), append && parser->EvalBool(append),
                             openOnFirst && parser->EvalBool(openOnFirst));
        return 0;
    }
};

// Commands whose effect is one log-service call on the plain arguments.
enum class eSimple { Filter, FilterLevel, Formatter, FormatterPreset, Preset, ServiceLevel, ReporterLevel };

// One row per command. The arguments count is what Execute asks of GetArgs, so it limits the
// indexes its case may use: 3 allows a[0] to a[2]. A new kind needs both a row and a case.
struct sSimpleCommand {
    eSimple kind;
    const char* name;
    uint32_t arguments;
    const char* help;
};

const sSimpleCommand kSimpleCommands[] = {
    {eSimple::Filter, "logFilter", 1, "*filterName - Create New Log filter"},
    {eSimple::FilterLevel, "logFilterLevel", 3, "*filterName groupString level - add a group string to the filter"},
    {eSimple::Formatter, "logFormatter", 1, "*formatterName - create a log formatter"},
    {eSimple::FormatterPreset, "logFormatterPreset", 3,
     "*formatterName presetName level - set the preset for a formatter level"},
    {eSimple::Preset, "logPreset", 2, "*presetName presetTokens - set the preset for a formatter level"},
    {eSimple::ServiceLevel, "logServiceLevel", 1,
     "*level - global logging level, defaults to all, affects all reporters"},
    {eSimple::ReporterLevel, "logReporterLevel", 3,
     "*reporterName groupString level - add a group string to filter of a reporter"},
};

class cLogSimple final : public cLogCommand {
public:
    explicit cLogSimple(const sSimpleCommand& spec) : mSpec(spec) {}
    const char* GetName() override { return mSpec.name; }
    const char* GetHelp(int32_t) override { return mSpec.help; }
    int32_t Execute(cKRCommandArgs& args) override {
        const char** a = args.GetArgs(mSpec.arguments);
        cIKRLogService* log = Log();
        if (!log) return 0;
        switch (mSpec.kind) {
            case eSimple::Filter: log->AddFilter(a[0]); break;
            case eSimple::FilterLevel: {
                const int32_t level = Level(a[2]);
                log->SetFilterGroupLevel(a[0], a[1], level);
                break;
            }
            case eSimple::Formatter: log->AddFormatter(a[0]); break;
            case eSimple::FormatterPreset: {
                const int32_t level = Level(a[2]);
                // The command line gives the preset before the level, but the service takes the
                // level first, so a[2] goes ahead of a[1].
                log->SetFormatterPreset(a[0], level, a[1]);
                break;
            }
            case eSimple::Preset: log->AddPreset(a[0], a[1]); break;
            case eSimple::ServiceLevel: log->SetLevel(Level(a[0])); break;
            case eSimple::ReporterLevel: {
                const int32_t level = Level(a[2]);
                log->SetReporterGroupLevel(a[0], a[1], level);
                break;
            }
        }
        return 0;
    }

private:
    // Refers to a row of kSimpleCommands, which lives as long as the program; a temporary row
    // would leave this dangling.
    const sSimpleCommand& mSpec;
};

class cLogReporterProp final : public cLogCommand {
public:
    const char* GetName() override { return "logReporterProp"; }
    const char* GetHelp(int32_t) override {
        return "*reporterName [-enabled bool] [-filter name] [-formatter name] [-flush interval] [-synch bool]- set "
               "reporter props";
    }
    // A property is set only when its switch is present, so the others keep their values. Without
    // "enabled" the reporter is neither stopped nor started around the changes.
    int32_t Execute(cKRCommandArgs& args) override {
        const char* name = args.GetArgs(1)[0];
        cIKRLogService* log = Log();
        if (!log) return 0;
        cIKRCommandParser* parser = GetParser();
        const char* enabledText = SwitchValue(args, "enabled");
        const bool hasEnabled = enabledText != nullptr;
        // Evaluated before anything is set, because the answer decides whether the enabling call
        // comes first (false) or last (true).
        const bool enabled = hasEnabled && parser->EvalBool(enabledText);
        // Switched off first and on last, so a reporter never runs half configured.
        if (hasEnabled && !enabled) log->SetReporterEnabled(name, false);
        if (const char* filter = SwitchValue(args, "filter")) log->SetReporterFilter(name, filter);
        if (const char* formatter = SwitchValue(args, "formatter")) log->SetReporterFormatter(name, formatter);
        if (const char* flush = SwitchValue(args, "flush")) log->SetReporterFlushInterval(name, parser->EvalInt(flush));
        if (const char* synch = SwitchValue(args, "synch")) log->SetReporterSynch(name, parser->EvalBool(synch));
        if (hasEnabled && enabled) log->SetReporterEnabled(name, true);
        return 0;
    }
};

class cLogSettingsDump final : public cLogCommand {
public:
    const char* GetName() override { return "logSettings"; }
    const char* GetHelp(int32_t) override { return "*filename - dump a list of the log configuration to the file."; }
    int32_t Execute(cKRCommandArgs& args) override {
        const char* name = args.GetArgs(1)[0];
        cIKRLogService* log = Log();
        if (!log) return 0;
        // InLogsFolder places a plain file name beside the logs. The reference keeps the stream
        // alive through the write and the explicit Close.
        cKRAutoRef<cKRFileOStream> stream(new cKRFileOStream(InLogsFolder(name)));
        log->WriteConfig(stream.Get());
        stream->Close();
        return 0;
    }
};

class cLogWindow final : public cLogCommand {
public:
    const char* GetName() override { return "logWindow"; }
    const char* GetHelp(int32_t) override { return "*reporterName - Create new log reporter window"; }
    int32_t Execute(cKRCommandArgs& args) override {
        const char* name = args.GetArgs(1)[0];
        cIKRLogService* log = Log();
        cIKRLogWindowService* windows = GetContext() ? Context().logWindow : nullptr;
        // Both services are checked before the removal below, so a missing window service does not
        // cost the existing reporter.
        if (!log || !windows) return 0;
        // Where logFile keeps a reporter of the same name, this replaces it. Removal comes first,
        // so if the window cannot be created the name is left without a reporter.
        log->RemoveReporter(name);
        cKRAutoRef<cIKRLogReporter> reporter;
        if (windows->CreateReporter(name, reporter.Receive())) log->AddReporter(name, reporter.Get());
        return 0;
    }
};

void Add(cIKRCommandParser& parser, cIKRCommand* command) {
    // Holds the command across AddCommand and lets go afterwards, so that the parser's own
    // reference is what keeps it alive.
    cKRAutoRef<cIKRCommand> held(command);
    parser.AddCommand(held.Get());
}

}  // namespace

void NQRegisterLogCommands(cIKRCommandParser* parser, sNQLogSettingsContext* context) {
    if (!parser) return;
    // This wrapper lives on the stack, so the parser must not still point to it on return; that is
    // why the context is set to null at the end. The record it carries is used whenever a command
    // runs and must outlive the commands.
    sKRCommandContext carried{context};
    parser->SetCommandContext(&carried);
    Add(*parser, new cLogFile);
    // The loop takes each row by reference because cLogSimple keeps a reference to it; a copy
    // would die at the end of the pass.
    for (const sSimpleCommand& spec : kSimpleCommands) Add(*parser, new cLogSimple(spec));
    Add(*parser, new cLogReporterProp);
    Add(*parser, new cLogSettingsDump);
    Add(*parser, new cLogWindow);
    parser->SetCommandContext(nullptr);
}
