#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknown.h"
#include "framework/files/KRStream.h"
#include "framework/script/IKRCommandParser.h"
#include "framework/script/KRCommand.h"
#include "framework/script/KRCommandArgs.h"
#include "framework/script/KRCommandError.h"
#include "framework/script/KRCommandNameMap.h"
#include "framework/script/KRExprEvaluator.h"
#include "framework/script/KRExprFunction.h"
#include "framework/text/KRString.h"

#include <cstdint>
#include <list>
#include <vector>

// The command parser component. Derived parsers call the base Init first and then add
// their own commands; they may add to Init, Shutdown, ResetParseState, RecoverAfterError
// and ParseLine.
class cKRCommandParser : public cIKRCommandParser {
public:
    static constexpr uint32_t kCLSID = 0xeaaad987;
    // Longest line ParseLine takes (the same bound as a command line's).
    static constexpr uint32_t kMaxLineLength = cKRCommandArgs::kMaxLength;
    // Lines that run lines (eval, includes, macros) nest at most this deep, so a script
    // that runs itself fails with a message instead of exhausting the stack.
    static constexpr uint32_t kMaxNesting = 256;

    cKRCommandParser();
    cKRCommandParser(const cKRCommandParser&) = delete;
    cKRCommandParser& operator=(const cKRCommandParser&) = delete;
    // Class factory: a new parser through interface 1, count 0.
    static cIKRUnknown* Create();

    // Answers 1 and cIKRCommandParser.
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return static_cast<uint32_t>(++mRefCount); }
    uint32_t Release() override;

    bool Init(bool caseSensitive) override;
    bool Shutdown() override;
    void SetVersionRange(int32_t minimum, int32_t maximum) override;
    void SetCommandContext(const sKRCommandContext* context) override { mCommandContext = context; }
    void AddCommand(cIKRCommand* command) override;
    bool RemoveCommand(const char* name) override;
    bool RemoveCommandObject(cIKRCommand* command) override;
    void AddFunction(cIKRExprFunction* function) override;
    void Reset() override { ResetParseState(); }
    void ResetParseState() override;
    void RecoverAfterError() override;
    void Finish() override {}
    void ParseLine(const char* line) override;
    void PushCommandSet(cIKRCommandSet* set) override;
    void PushMetaBlock(cIKRMetaCommand* command) override;
    void PopMetaBlock() override;
    cKRExprEvaluator& GetEvaluator() override { return mEvaluator; }
    void SetTraceStream(cIKROStream* stream) override;
    void SetSecondaryStream(cIKROStream* stream) override { mSecondaryStream = stream; }

    bool EvalBool(const char* expression) override;
    float EvalFloat(const char* expression) override;
    int32_t EvalInt(const char* expression) override;
    uint32_t EvalUint(const char* expression) override;
    void EvalVector2(float* out, const char* expression, uint32_t minimum) override;
    void EvalVector3(float* out, const char* expression, uint32_t minimum) override;
    void EvalVector4(float* out, const char* expression, uint32_t minimum) override;
    void EvalColor(float* out, const char* expression) override;
    void EvalColorARGB(float* out, const char* expression) override;
    void EvalColor3(float* out, const char* expression) override;

    int32_t GetCommandCount() override { return static_cast<int32_t>(mAllCommands.size()); }
    cIKRCommand* GetCommand(int32_t index) override;
    bool IsInitialized() override { return mInitialized; }
    bool IsCaseSensitive() override { return mCaseSensitive; }
    const char* GetErrorText() override { return mErrorText.CStr(); }
    int32_t GetScriptVersion() override { return mScriptVersion; }
    const char* GetSourceName() override;
    int32_t GetLineNumber() override { return mLineNumber; }
    bool CommandExists(const char* name) override;

    // The command a line's first token names: open command sets first, top down, then the
    // registry. Null when none.
    cIKRCommand* FindCommand(const char* name, uint32_t length);
    // Indent of the line being run: conditional depth plus the command's block-depth
    // change, -1 until a command is found.
    int32_t GetIndentLevel() const { return mIndentLevel; }
    cIKROStream* GetTraceStream() const { return mTraceStream; }
    cIKROStream* GetSecondaryStream() const { return mSecondaryStream; }

protected:
    virtual ~cKRCommandParser();

    // One entry of the conditional stack; the base entry {0, true, false} is never removed.
    struct sConditional {
        int32_t popCount;
        bool active;
        bool elseSeen;
    };
    // A line being parsed: its text and its arguments, recycled between lines.
    struct sLineBuffer {
        cKRString text;
        cKRCommandArgs args;
    };

    // Copies the line without comments and surrounding white space; false when nothing is
    // left. '#' starts a line comment, "#<" ... "#>" a block comment that nests and may span
    // lines.
    bool StripComments(const char* line, cKRString& out);

    int32_t mVersionMinimum = -1;
    int32_t mVersionMaximum = -1;
    bool mVersionCheck = false;
    int32_t mScriptVersion = -1;
    cKRString mSourceName;
    int32_t mLineNumber = 0;
    int32_t mIndentLevel = -1;
    int32_t mBlockCommentDepth = 0;
    cKRString mErrorText;
    std::vector<cIKRMetaCommand*> mMetaBlocks;    // not referenced by the stack
    std::vector<cIKRCommandSet*> mCommandSets;    // not referenced by the stack
    std::vector<sConditional> mConditionals;

private:
    // The parse of one line; the caller wraps its errors.
    void RunLine(const char* line, sLineBuffer& buffer);
    // Evaluates an expression into count elements.
    cKRExprValue Evaluate(const char* expression);
    void EvalVector(float* out, const char* expression, uint32_t minimum, uint32_t maximum);

    int32_t mRefCount = 0;
    bool mInitialized = false;
    bool mCaseSensitive = false;
    sKRCommandContext mOwnContext;
    const sKRCommandContext* mCommandContext = nullptr;
    cKRAutoRef<cIKROStream> mTraceStream;
    cKRAutoRef<cIKROStream> mSecondaryStream;
    cKRExprEvaluator mEvaluator;
    cKRCommandNameMap mCommands;
    std::vector<cKRAutoRef<cIKRCommand>> mAllCommands;
    std::vector<cKRAutoRef<cIKRExprFunction>> mFunctions;
    std::list<sLineBuffer> mLinesInUse;
    uint32_t mNesting = 0;  // lines being parsed, the outermost included
    std::list<sLineBuffer> mLinesFree;
};
