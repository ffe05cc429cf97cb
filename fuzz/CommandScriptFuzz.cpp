// Feeds arbitrary text to the command language: as one expression, as one command line
// for the argument splitter, line by line through a parser whose commands evaluate
// their arguments, take switches and run nested lines, and as one script buffer with the
// built-ins (scopes, conditionals, macros). Includes are refused, so no file is read. Every input must end in a value or
// a script error, never a crash, a hang or unbounded memory.
#include "framework/com/KRAutoRef.h"
#include "framework/script/KRCommandParser.h"
#include "framework/files/KRNullStream.h"
#include "framework/script/KRCommandSet.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using nKRCommandParser::cError;

namespace {

// Runs a lambda as a command.
template <class Run>
class cFuzzCommand final : public cKRCommand {
public:
    cFuzzCommand(const char* name, Run run) : mName(name), mRun(run) {}
    int32_t Execute(cKRCommandArgs& args) override {
        mRun(args);
        return 0;
    }
    const char* GetName() override { return mName; }

private:
    const char* mName;
    Run mRun;
};

template <class Run>
void AddCommand(cKRCommandParser* parser, const char* name, Run run) {
    parser->AddCommand(new cFuzzCommand<Run>(name, run));
}

// A set that opens its block when run; "end" closes it.
class cFuzzBlock final : public cKRCommandSet {
public:
    int32_t Execute(cKRCommandArgs& args) override {
        args.CheckUnhandledSwitches();
        GetParser()->PushCommandSet(this);
        return 0;
    }
    const char* GetName() override { return "block"; }
};

// Refuses every path: the fuzzer must not read the machine's files.
class cNoFiles final : public cIKRCommandFileSource {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    bool IsPathSupported(const char*) override { return false; }
    bool Exists(const char*) override { return false; }
    bool ReadFile(const char*, std::vector<char>&) override { return false; }
    void ResolvePath(const char* path, const char*, cKRString& out) override { out.AssignCString(path); }
    bool MapName(const char* name, cKRString& out) override {
        out.AssignCString(name);
        return true;
    }
};

cKRCommandParser* MakeScriptParser() {
    static cNoFiles sNoFiles;
    cKRCommandParser* parser = new cKRCommandParser;
    parser->AddRef();
    parser->Init(false);
    parser->SetFileSource(&sNoFiles);
    parser->SetTraceStream(new cKRNullOStream);
    return parser;
}

cKRCommandParser* MakeParser() {
    cKRCommandParser* parser = new cKRCommandParser;
    parser->AddRef();
    parser->Init(false);
    AddCommand(parser, "eval", [parser](cKRCommandArgs& args) { parser->ParseLine(args.GetArgs(1)[0]); });
    AddCommand(parser, "num", [parser](cKRCommandArgs& args) {
        uint32_t count = 0;
        const char** values = args.GetArgs(&count, 1, 4);
        float out[4];
        for (uint32_t i = 0; i < count; ++i) {
            switch (i) {
                case 0: parser->EvalFloat(values[i]); break;
                case 1: parser->EvalInt(values[i]); break;
                case 2: parser->EvalVector4(out, values[i], 1); break;
                default: parser->EvalColor(out, values[i]); break;
            }
        }
    });
    AddCommand(parser, "sw", [](cKRCommandArgs& args) {
        uint32_t count = 0;
        args.TakeSwitch("a");
        args.GetSwitchArgs("b", &count, 0, 3);
        args.HasSwitch("c");
        cKRCommandArgs copy(args);
        copy.CheckUnhandledSwitches();
        args.GetArgs(&count, 0, 8);
    });
    cFuzzBlock* block = new cFuzzBlock;
    parser->AddCommand(block);
    AddCommand(parser, "end", [parser](cKRCommandArgs& args) {
        args.GetArgs(0);
        parser->RecoverAfterError();
    });
    block->AddCommand(new cFuzzCommand("inner", [](cKRCommandArgs& args) { args.GetArgs(nullptr, 0, 2); }));
    return parser;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static cKRCommandParser* const sParser = MakeParser();
    static cKRCommandParser* const sScript = MakeScriptParser();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* textZ = text.c_str();  // stops at the first zero byte, as callers' texts do

    cKRExprEvaluator evaluator;
    cKRExprValue value;
    try {
        KRExprEvaluate(evaluator, value, textZ);
        if (value.count < 0 || value.count > 4) std::abort();
    } catch (const cError& error) {
        if (std::string(error.GetMessage()).size() > cError::kMaxMessage) std::abort();
    }

    cKRCommandArgs args;
    try {
        args.Parse(textZ, true, false);
        if (args.GetTokenCount() < args.GetArgCount()) std::abort();
    } catch (const cError&) {
    }

    sParser->ResetParseState();
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        try {
            sParser->ParseLine(line.c_str());
        } catch (const cError&) {
        }
        start = end + 1;
    }

    sScript->ResetParseState();
    std::vector<char> buffer(textZ, textZ + std::strlen(textZ) + 1);
    try {
        sScript->ParseBuffer(buffer.data(), static_cast<uint32_t>(buffer.size() - 1), "fuzz");
    } catch (const cError& error) {
        if (std::string(error.GetMessage()).size() > cError::kMaxMessage) std::abort();
    }
    return 0;
}
