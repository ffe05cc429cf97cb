#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknown.h"
#include "framework/com/KRUnknownCounted.h"
#include "framework/files/KRStream.h"
#include "framework/script/IKRCommandParser.h"
#include "framework/script/KRCommand.h"
#include "framework/script/KRCommandArgs.h"
#include "framework/script/KRCommandDefinition.h"
#include "framework/script/KRCommandFileSource.h"
#include "framework/script/KRCommandScope.h"
#include "framework/script/KRCommandError.h"
#include "framework/script/KRCommandNameMap.h"
#include "framework/script/KRExprEvaluator.h"
#include "framework/script/KRExprFunction.h"
#include "framework/text/KRString.h"

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

// The command parser component. Derived parsers call the base Init first and then add
// their own commands; they may add to Init, Shutdown, ResetParseState, RecoverAfterError
// and ParseLine.
class cKRCommandParser : public cKRUnknownOf<cIKRCommandParser> {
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
    void ParseFile(const char* path, uint32_t flags) override;
    void ParseFiles(const char* pattern, uint32_t flags) override;
    void ParseBuffer(char* text, uint32_t length, const char* sourceName) override;
    void ParseLine(const char* line) override;
    void PushCommandSet(cIKRCommandSet* set) override;
    void PushMetaBlock(cIKRMetaCommand* command) override;
    void PopMetaBlock() override;
    void SetVariableExpanded(const char* name, const char* value) override;
    void EnterNamespace(const char* name) override;
    void LeaveNamespace() override;
    void PurgeNamespace(const char* path) override;
    cKRExprEvaluator& GetEvaluator() override { return mEvaluator; }
    void SetTraceStream(cIKROStream* stream) override;
    void SetSecondaryStream(cIKROStream* stream) override { mSecondaryStream = stream; }
    void SetFileSource(cIKRCommandFileSource* source) override;
    const char* GetVariable(const char* name) override;
    const char* GetNamespace() override { return mNamespacePath.CStr(); }
    void ExpandVariables(cKRString& text, bool parenthesize) override;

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
    bool DefinitionExists(const char* name) override;
    bool CommandExists(const char* name) override;
    cIKRCommandFileSource* GetFileSource() override { return mFileSource; }

    // Creates or replaces a variable; parts of the name before ':' name (and create) child
    // scopes of the current scope.
    virtual void SetVariable(const char* name, const char* value);

    // Trace switches set by the "debug" command.
    enum eDebugSwitch : int32_t {
        kDebugScope,
        kDebugVarAssignment,
        kDebugVarLookup,
        kDebugConditionals,
        kDebugDefinitions,
        kDebugInstantiations,
        kDebugSwitchCount
    };
    void SetDebugSwitch(eDebugSwitch which, bool on) { mDebug[which] = on; }
    void SetIgnoreErrors(bool ignore) { mIgnoreErrors = ignore; }
    // The "version" command: stores the value and checks it against the window.
    void SetScriptVersion(int32_t version);
    int32_t GetVersionMinimum() const { return mVersionMinimum; }
    int32_t GetVersionMaximum() const { return mVersionMaximum; }
    // Writes text to the trace stream.
    void Trace(const char* text, size_t length);
    void Trace(const char* text);

    // The "end" command: closes the innermost command-set block.
    void EndCommandSet();

    // Steps of the conditional-block commands; meta is the "if" command itself.
    void OpenIf(cIKRMetaCommand* meta, cKRCommandArgs& args);
    void ElseIf(cKRCommandArgs& args);
    void Else(cKRCommandArgs& args);
    void EndIf(cKRCommandArgs& args);
    // Pop count of the innermost conditional entry (0 outside any block).
    int32_t GetTopPopCount() const { return mConditionals.back().popCount; }
    // Whether the line's first word is a conditional command, matched byte for byte.
    bool FilterInactiveLine(const cKRString& line, bool active);

    // Steps of the macro commands; meta is the "define" command itself.
    void Define(cIKRMetaCommand* meta, cKRCommandArgs& args);
    bool RecordLine(const cKRString& line, bool active);
    void EndDefine(cKRCommandArgs& args);
    void Undefine(cKRCommandArgs& args);
    void Create(cKRCommandArgs& args);
    void ArrayCreate(cKRCommandArgs& args);
    // The "dump" command's output.
    void DumpVariables();
    void DumpDefinitions();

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
    // '&' parameter references of the running instantiation, replaced in place.
    void SubstituteParameters(cKRString& line);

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
    bool mIgnoreErrors = false;
    bool mErrorReported = false;
    bool mDebug[kDebugSwitchCount] = {};
    cKRCommandScope mGlobalScope;
    std::vector<cKRCommandScope*> mScopes;         // bottom first: the global scope
    cKRString mNamespacePath;
    std::vector<uint32_t> mNamespacePathLengths;
    cKRAutoRef<cIKRCommandFileSource> mFileSource;
    // Sorted by KRDefinitionNameLess.
    std::vector<std::shared_ptr<cKRCommandDefinition>> mDefinitions;
    std::shared_ptr<cKRCommandDefinition> mRecording;
    struct sInstantiation {
        std::shared_ptr<cKRCommandDefinition> definition;
        cKRCommandArgs values;
    };
    std::vector<sInstantiation> mInstantiations;

private:
    // The parse of one line; the caller wraps its errors.
    void RunLine(const char* line, sLineBuffer& buffer);
    // Evaluates an expression into count elements.
    cKRExprValue Evaluate(const char* expression);
    void EvalVector(float* out, const char* expression, uint32_t minimum, uint32_t maximum);
    // Adds the file-and-line prefix, logs once and rethrows unless errors are ignored.
    void ReportBufferError(const char* sourceName, int32_t line);
    void TraceConditional(const char* what, bool active, size_t skipped);
    cKRCommandScope* ResolveScope(cKRCommandScope* from, std::string_view& name, bool create);
    std::vector<std::shared_ptr<cKRCommandDefinition>>::iterator FindDefinition(const std::string& name);
    void RunInstantiation(cKRCommandDefinition& definition, size_t startDepth);
    void RegisterBuiltins();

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
