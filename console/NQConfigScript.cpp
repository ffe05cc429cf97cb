/*
 * Runs the graphics rules script for one device record and lets it fill in that record.
 * NQRunConfigScript builds a parser, passes the record along as command context, registers
 * commands and functions, sets the variables the script can test, and parses the file. Commands
 * change the record directly: option blocks declare settings, vendor blocks identify the card, and
 * setOption picks values. The block commands keep their position in the record, in currentOption,
 * currentSetting and matchedVendor, so inner lines depend on the block line before them. Errors in
 * the script surface as exceptions that reach the caller.
 */
#include "console/NQConfigScript.h"

#include "console/NQCheatCommand.h"
#include "console/NQConfigDeviceRecord.h"
#include "console/NQPropertySetCommands.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRFrameWork.h"
#include "framework/files/KRFileSystem.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/script/KRCommandArgs.h"
#include "framework/script/KRCommandError.h"
#include "framework/script/KRCommandParser.h"
#include "framework/script/KRCommandSet.h"
#include "framework/script/KRExprFunction.h"
#include "framework/text/KRCommandLine.h"
#include "framework/text/KRNumberText.h"
#include "resdb/packagesets/INQDirectoryManager.h"

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

using nKRCommandParser::cError;

constexpr uint32_t kScriptDirectoryId = 0x4c9f74fe;  // "Graphics Rules.zgr" in each configuration folder

cNQConfigDeviceRecord& RecordOf(const sKRCommandContext* context) {
    // The context's owner is an untyped pointer, so the cast is right only because
    // NQRunConfigScript stores a cNQConfigDeviceRecord there. The next line dereferences context
    // and relies on RequirePointer not returning for a null one.
    nKRCommandParser::RequirePointer(context ? context->owner : nullptr, "no device record");
    return *static_cast<cNQConfigDeviceRecord*>(context->owner);
}

// Script variables hold text taken as it is (a card name may carry '$').
void SetVariable(cIKRCommandParser* parser, const char* name, const std::string& value) {
    // Literal assignment is a method of the concrete parser, hence the cast. Another parser gets
    // the expanding call, where a '$' in the text would be interpreted.
    if (auto* own = dynamic_cast<cKRCommandParser*>(parser)) {
        own->SetVariable(name, value.c_str());
    } else {
        parser->SetVariableExpanded(name, value.c_str());
    }
}

// An id of a "vendor" or "card" line: hexadecimal after "0x" or "0X", else decimal.
uint32_t ReadId(const char* text) {
    // "0x1A" and "26" both give 26, while "1A" is refused because decimal reading stops at the
    // 'A'.
    const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* digits = hex ? text + 2 : text;
    char* end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(digits, &end, hex ? 16 : 10);
    // A bare "0x" has no digits and leaves end at digits. The '-' needs its own test because
    // strtoul accepts a sign and wraps the result, and the UINT32_MAX test matters where unsigned
    // long has 64 bits.
    if (end == digits || *end != 0 || errno == ERANGE || value > UINT32_MAX || digits[0] == '-')
        throw cError("invalid id '%s'", text);
    return uint32_t(value);
}

// Base of the script's plain commands: the record arrives as the parser's context; no
// help text, and every switch of the line must be read.
class cScriptCommand : public cNQContextCommand {
public:
    bool WantsSwitchCheck() override { return true; }

protected:
    cNQConfigDeviceRecord& Record() const {
        // GetContext here gives the owner pointer itself, unlike in the block commands below,
        // where it gives the context. Wrapping it lets RecordOf apply the same null check to both.
        sKRCommandContext context{GetContext()};
        return RecordOf(&context);
    }
    ~cScriptCommand() override = default;
};

class cLogSystemInfo final : public cScriptCommand {
public:
    const char* GetName() override { return "logSystemInfo"; }
    int32_t Execute(cKRCommandArgs& args) override {
        // The collected lines come out at the top of the report that cNQConfigLogWriter::Write
        // makes.
        Record().logLines.emplace_back(args.GetArgs(1)[0]);
        return 0;
    }
};

class cSetOption final : public cScriptCommand {
public:
    const char* GetName() override { return "setOption"; }
    int32_t Execute(cKRCommandArgs& args) override {
        const char** given = args.GetArgs(2);
        const int32_t value = GetParser()->EvalInt(given[1]);
        // The option must have been declared by an earlier "option" block. An unknown name stops
        // the script with an error, whereas a bad value is only logged and keeps the old one: with
        // three settings, 0 to 2 are taken, and 3 or -1 is ignored.
        sNQConfigOption* option = Record().FindOption(given[0]);
        if (!option) throw cError("Unknown option: '%s'", given[0]);
        // A value that indexes no setting would select nothing later: it is refused here.
        if (value < 0 || uint32_t(value) >= option->settings.size()) {
            cBQDebugMessage(8, "NQConfigScript", __LINE__)
                .Log("ConfigurationManager", 2, "setOption %s %d ignored: the option has %u settings", given[0],
                     value, unsigned(option->settings.size()));
            return 0;
        }
        option->value = uint32_t(value);
        return 0;
    }
};

// "setting" inside an "option" block.
class cSettingCommand final : public cScriptCommand {
public:
    const char* GetName() override { return "setting"; }
    int32_t Execute(cKRCommandArgs& args) override {
        const int32_t number = GetParser()->EvalInt(args.GetArgs(1)[0]);
        cNQConfigDeviceRecord& record = Record();
        if (record.currentOption < 0) throw cError("no option command specified");
        // The upper limit also bounds the resize below, so a mistyped number can't allocate a huge
        // vector.
        if (number < 0 || number > kNQMaxConfigSetting)
            throw cError("setting number %d outside 0 to %d", number, kNQMaxConfigSetting);
        sNQConfigOption& option = record.options[size_t(record.currentOption)];
        // "setting 2" in a fresh option creates settings 0, 1 and 2, the first two empty. The
        // vector never shrinks here, so naming an earlier number again goes back to that setting
        // and later assignments are appended to it.
        if (option.settings.size() <= size_t(number)) option.settings.resize(size_t(number) + 1);
        record.currentSetting = number;
        return 0;
    }
};

enum class eSettingKind { Bool, Uint, Sint, Float };

// "boolProp", "uintProp", "intProp", "sintProp", "floatProp" inside an "option" block: an
// assignment added to the current setting.
class cSettingProperty final : public cScriptCommand {
public:
    // Only the pointer to the name is kept, so the text must outlive the command; cOptionCommand
    // passes string literals.
    cSettingProperty(const char* name, eSettingKind kind) : mName(name), mKind(kind) {}
    const char* GetName() override { return mName; }
    int32_t Execute(cKRCommandArgs& args) override {
        const char** given = args.GetArgs(2);
        cNQConfigDeviceRecord& record = Record();
        // This test also guards the two index expressions below, which would turn -1 into a huge
        // size_t.
        if (record.currentOption < 0 || record.currentSetting < 0) throw cError("no setting command specified");
        sNQConfigSetting& setting =
            record.options[size_t(record.currentOption)].settings[size_t(record.currentSetting)];
        cIKRCommandParser* parser = GetParser();
        switch (mKind) {
            case eSettingKind::Bool: setting.bools.emplace_back(given[0], parser->EvalBool(given[1])); break;
            // The expression is evaluated as a signed integer and then converted, so -1 is stored
            // as 4294967295.
            case eSettingKind::Uint: setting.uints.emplace_back(given[0], uint32_t(parser->EvalInt(given[1]))); break;
            case eSettingKind::Sint: setting.sints.emplace_back(given[0], parser->EvalInt(given[1])); break;
            case eSettingKind::Float: setting.floats.emplace_back(given[0], parser->EvalFloat(given[1])); break;
        }
        return 0;
    }

private:
    const char* mName;
    eSettingKind mKind;
};

// "option" name: a block declaring one option and its settings.
class cOptionCommand final : public cKRCommandSet {
public:
    const char* GetName() override { return "option"; }
    bool WantsSwitchCheck() override { return true; }
    int32_t SetParser(cIKRCommandParser* parser, const sKRCommandContext* context) override {
        const int32_t result = cKRCommandSet::SetParser(parser, context);
        Add(new cSettingCommand);
        Add(new cSettingProperty("boolProp", eSettingKind::Bool));
        Add(new cSettingProperty("uintProp", eSettingKind::Uint));
        // "intProp" is stored as unsigned, just like "uintProp"; only "sintProp" fills the signed
        // list.
        Add(new cSettingProperty("intProp", eSettingKind::Uint));
        Add(new cSettingProperty("sintProp", eSettingKind::Sint));
        Add(new cSettingProperty("floatProp", eSettingKind::Float));
        return result;
    }
    int32_t Execute(cKRCommandArgs& args) override {
        const char* name = args.GetArgs(1)[0];
        cNQConfigDeviceRecord& record = RecordOf(GetContext());
        record.options.emplace_back();
        record.options.back().name = name;
        // The position is kept as an index, since a pointer into options would dangle when a later
        // emplace_back moves the vector.
        record.currentOption = int32_t(record.options.size() - 1);
        // No setting is current yet, so a property line that comes before the first "setting" is
        // an error and can't land in the previous option.
        record.currentSetting = -1;
        // From here on the lines of the block are looked up in this command's own set, until the
        // block ends and EndBlock clears the position.
        GetParser()->PushCommandSet(this);
        return 0;
    }
    void EndBlock() override {
        cNQConfigDeviceRecord& record = RecordOf(GetContext());
        record.currentOption = -1;
        record.currentSetting = -1;
    }

private:
    ~cOptionCommand() override = default;
    void Add(cIKRCommand* command) {
        // The holder keeps the new command alive during AddCommand and then drops its reference,
        // leaving the set's own to keep the command.
        cKRAutoRef<cIKRCommand> held(command);
        AddCommand(command);
    }
};

// "card" id name inside a "vendor" block.
class cCardCommand final : public cScriptCommand {
public:
    const char* GetName() override { return "card"; }
    int32_t Execute(cKRCommandArgs& args) override {
        const char** given = args.GetArgs(2);
        // The id is parsed before the other tests, so a malformed one raises an error even under a
        // vendor that doesn't match.
        const uint32_t id = ReadId(given[0]);
        cNQConfigDeviceRecord& record = Record();
        // Only the first matching card counts: once cardFound is set, later lines change nothing.
        if (record.matchedVendor.empty() || record.cardFound || id != record.deviceId) return 0;
        record.cardFound = true;
        record.cardName = given[1];
        // The variables are updated along with the record, so script lines after the block can
        // already test the result.
        SetVariable(GetParser(), "isCardFound", "1");
        SetVariable(GetParser(), "cardName", record.cardName);
        return 0;
    }
};

// "vendor" name id...: a block of the vendor's cards.
class cVendorCommand final : public cKRCommandSet {
public:
    const char* GetName() override { return "vendor"; }
    bool WantsSwitchCheck() override { return true; }
    int32_t SetParser(cIKRCommandParser* parser, const sKRCommandContext* context) override {
        const int32_t result = cKRCommandSet::SetParser(parser, context);
        cKRAutoRef<cIKRCommand> card(new cCardCommand);
        AddCommand(card.Get());
        return result;
    }
    int32_t Execute(cKRCommandArgs& args) override {
        uint32_t count = 0;
        const char** given = args.GetArgs(&count, 2, UINT32_MAX);
        cNQConfigDeviceRecord& record = RecordOf(GetContext());
        // Clearing the match keeps the cards of this block from being compared on the strength of
        // the previous vendor. cardVendor is left alone, so a vendor recognized earlier remains
        // known even when none of its cards matched.
        record.matchedVendor.clear();
        // The block opens in every case, so its "end" always has one to close.
        GetParser()->PushCommandSet(this);
        // With the card already found, matchedVendor stays empty and the cards of this block are
        // passed over.
        if (record.cardFound) return 0;
        // given[0] is the vendor's name, so the ids start at 1. The loop doesn't stop at a match,
        // so the remaining ids are still checked for their form.
        for (uint32_t i = 1; i < count; ++i) {
            if (ReadId(given[i]) != record.vendorId) continue;
            record.matchedVendor = given[0];
            record.cardVendor = given[0];
            SetVariable(GetParser(), "cardVendor", record.cardVendor);
        }
        return 0;
    }

private:
    ~cVendorCommand() override = default;
};

// The text between '(' and ')': a quoted text, or the bare characters up to ')'.
std::string ReadParenthesizedText(const char** cursor) {
    // The cursor moves past the closing ')', where the evaluator continues. "( 6.1.4.5420 )" gives
    // "6.1.4.5420" without the blanks; a text that itself contains ')' has to be quoted.
    KRExprExpectChar(cursor, '(');
    while (**cursor == ' ' || **cursor == '\t') ++*cursor;
    std::string text;
    if (**cursor == '"') {
        text = std::string(KRExprReadQuotedString(cursor));
    } else {
        const char* start = *cursor;
        while (**cursor && **cursor != ')') ++*cursor;
        text.assign(start, size_t(*cursor - start));
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    }
    KRExprExpectChar(cursor, ')');
    return text;
}

cKRExprValue& Scalar(cKRExprValue& out, float value) {
    // The whole value is reset first, so nothing of an earlier result remains beside the single
    // component.
    out = cKRExprValue();
    out.v[0] = value;
    out.count = 1;
    return out;
}

class cCompareDriverBuild final : public cKRExprFunction {
public:
    int32_t SetParser(cIKRCommandParser*, const sKRCommandContext* context) override {
        mRecord = &RecordOf(context);
        return 0;
    }
    const char* GetName() override { return "compareDriverBuild"; }
    const char* GetHelp(int32_t) override {
        return "Compare a driver build string (ex. 6.1.4.5420) to the driver build.  Returns -1 if string less, 0 "
               "if equal, 1 if greater.";
    }
    cKRExprValue& Evaluate(cKRExprValue& out, const char** cursor, cKRExprEvaluator&) override {
        const std::string given = ReadParenthesizedText(cursor);
        int32_t theirs[4], ours[4];
        // Both texts have to parse, so an unreadable driver version in the record raises this
        // error too, even when the script's text is well formed.
        if (!NQReadDriverVersion(given.c_str(), theirs) || !NQReadDriverVersion(mRecord->driverVersionText.c_str(), ours))
            throw cError("invalid driver format - must be of form 6.1.2.4520");
        for (int i = 0; i < 4; ++i)
            if (theirs[i] != ours[i]) return Scalar(out, theirs[i] < ours[i] ? -1.0f : 1.0f);
        return Scalar(out, 0.0f);
    }

private:
    ~cCompareDriverBuild() override = default;
    cNQConfigDeviceRecord* mRecord = nullptr;
};

class cGetOption final : public cKRExprFunction {
public:
    int32_t SetParser(cIKRCommandParser*, const sKRCommandContext* context) override {
        mRecord = &RecordOf(context);
        return 0;
    }
    const char* GetName() override { return "getOption"; }
    cKRExprValue& Evaluate(cKRExprValue& out, const char** cursor, cKRExprEvaluator&) override {
        const std::string name = ReadParenthesizedText(cursor);
        const sNQConfigOption* option = mRecord->FindOption(name);
        // An undeclared option reads as 0, the same as an option whose value is 0, so a script
        // can't tell the two apart here.
        return Scalar(out, option ? float(option->value) : 0.0f);
    }

private:
    ~cGetOption() override = default;
    cNQConfigDeviceRecord* mRecord = nullptr;
};

template <class T>
void AddCommand(cIKRCommandParser& parser, T* command) {
    cKRAutoRef<T> held(command);
    parser.AddCommand(held.Get());
}
template <class T>
void AddFunction(cIKRCommandParser& parser, T* function) {
    cKRAutoRef<T> held(function);
    parser.AddFunction(held.Get());
}

std::string FormatNumber(float value) {
    char text[64];
    KRFormatDouble(double(value), text, int32_t(sizeof text), 6);
    return text;
}

void SetVariables(cKRCommandParser& parser, const cNQConfigDeviceRecord& record, const sNQConfigScriptInputs& inputs) {
    parser.SetVariable("cardConfig", inputs.cardConfig.c_str());
    parser.SetVariable("isNewDevice", inputs.isLastUsed ? "0" : "1");
    parser.SetVariable("isCardFound", record.cardFound ? "1" : "0");
    parser.SetVariable("cardName", record.cardName.c_str());
    parser.SetVariable("cardVendor", record.cardVendor.c_str());
    parser.SetVariable("configParserErrorCode", "1");
    // Bit n belongs to the name at index n: capabilityBits of 5, binary 0101, sets the names at 0
    // and 2 to "1" and the other two to "0".
    for (uint32_t bit = 0; bit < 4; ++bit)
        parser.SetVariable(kNQConfigCapabilityNames[bit], (record.capabilityBits >> bit) & 1 ? "1" : "0");
    for (int32_t i = 0; i < kNQConfigNumberCount; ++i)
        parser.SetVariable(kNQConfigNumberNames[i], FormatNumber(record.numbers[size_t(i)]).c_str());
    for (int32_t i = 0; i < kNQConfigTextCount; ++i)
        parser.SetVariable(kNQConfigTextNames[i], record.texts[size_t(i)].c_str());
}

cKRCommandLine* CommandLine() {
    cIKRFrameWork* framework = KRGetFrameWork();
    return framework ? framework->GetCommandLine() : nullptr;
}

}  // namespace

std::string NQCardConfigVariable() {
    std::string variable = "0";
    cKRCommandLine* line = CommandLine();
    if (!line) return variable;
    cKRString value;
    if (line->GetSwitchValue("cardConfig", value, true)) variable = value.ToStdString();
    // Tested last, so "softwareRendering" overrides whatever value "cardConfig" gave.
    if (line->HasSwitch("softwareRendering")) variable = "1";
    return variable;
}

cKRString NQFindConfigScript() {
    tNQPathList paths;
    NQGetDirectoryPathList(kScriptDirectoryId, &paths);
    // The order of the path list sets the priority: the first file that exists is used. If none
    // does, the empty result makes NQRunConfigScript throw.
    for (const cKRString& path : paths)
        if (KRFileExists(path)) return path;
    return cKRString();
}

void NQRunConfigScript(cNQConfigDeviceRecord& record, const char* path, const sNQConfigScriptInputs& inputs) {
    if (!path || !*path) throw cError("configuration script could not be found");
    cKRAutoRef<cKRCommandParser> parser;
    parser.Adopt(static_cast<cKRCommandParser*>(cKRCommandParser::Create()));
    parser->AddRef();
    parser->Init(true);
    // The context and the record it points to must stay alive as long as the parser uses them, so
    // both ways out of this function shut the parser down first.
    const sKRCommandContext context{&record};
    // The context is set before anything is registered, because the two expression functions take
    // their record from it in SetParser and keep the pointer.
    parser->SetCommandContext(&context);
    AddCommand(*parser, new cLogSystemInfo);
    AddCommand(*parser, new cSetOption);
    AddCommand(*parser, new cOptionCommand);
    AddCommand(*parser, new cVendorCommand);
    AddFunction(*parser, new cCompareDriverBuild);
    AddFunction(*parser, new cGetOption);
    NQRegisterPropertySetCommands(parser.Get(), record.deviceProperties.Get());
    NQRegisterDeviceCapFunctions(parser.Get(), record.device);
    // The variables have to be in place before ParseFile, since the script's conditions read them
    // while it is being parsed.
    SetVariables(*parser, record, inputs);
    try {
        parser->ParseFile(path, 0);
    } catch (...) {
        parser->Shutdown();
        // The error goes on to the caller once the parser is shut down. What the script had
        // already changed in the record is not undone.
        throw;
    }
    parser->Shutdown();
}
