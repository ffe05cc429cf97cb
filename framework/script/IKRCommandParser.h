#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/script/KRCommand.h"

#include <cstdint>

class cIKROStream;
class cIKRExprFunction;
class cIKRCommandFileSource;
class cKRString;
class cKRExprEvaluator;

// Runs command scripts: each line names a registered command followed by its arguments.
// Every script error is thrown as nKRCommandParser::cError; ParseLine wraps it with the
// line that failed.
class cIKRCommandParser : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x095035f4;

    // False when already initialised; otherwise resets the parse state and takes the case
    // rule for command names and switches.
    virtual bool Init(bool caseSensitive) = 0;
    // False when not initialised; otherwise drops every command and function.
    virtual bool Shutdown() = 0;
    // Switches the script-version window on.
    virtual void SetVersionRange(int32_t minimum, int32_t maximum) = 0;
    // The context handed to commands registered from now on (null: the parser's own).
    virtual void SetCommandContext(const sKRCommandContext* context) = 0;
    // Registers a command under its name; a later command of the same name hides it.
    virtual void AddCommand(cIKRCommand* command) = 0;
    virtual bool RemoveCommand(const char* name) = 0;
    virtual bool RemoveCommandObject(cIKRCommand* command) = 0;
    // Registers an expression function with the parser's evaluator.
    virtual void AddFunction(cIKRExprFunction* function) = 0;
    virtual void Reset() = 0;
    // A fresh start: open blocks, errors and counters go; the registry stays.
    virtual void ResetParseState() = 0;
    // After an error in a line: open blocks go, so the next line starts clean.
    virtual void RecoverAfterError() = 0;
    // Called by the owner after a set of scripts; nothing here.
    virtual void Finish() = 0;
    // Flags of ParseFile and ParseFiles.
    static constexpr uint32_t kFileResolve = 1;      // relative to the script being parsed
    static constexpr uint32_t kFileOptional = 2;     // a missing file is not an error
    static constexpr uint32_t kFileSubfolders = 4;   // ParseFiles: search below the folder too
    virtual void ParseFile(const char* path, uint32_t flags) = 0;
    // Every file matching a wild-card path; errors are collected and raised once at the end.
    virtual void ParseFiles(const char* pattern, uint32_t flags) = 0;
    // text ends with a zero byte; its line breaks are overwritten with zero bytes.
    virtual void ParseBuffer(char* text, uint32_t length, const char* sourceName) = 0;
    // Parses and runs one line.
    virtual void ParseLine(const char* line) = 0;
    // Sets whose commands are found first while their block is open (top first).
    virtual void PushCommandSet(cIKRCommandSet* set) = 0;
    // The top meta command sees each line before it runs.
    virtual void PushMetaBlock(cIKRMetaCommand* command) = 0;
    virtual void PopMetaBlock() = 0;
    // The value's variable references are expanded (without parentheses) first.
    virtual void SetVariableExpanded(const char* name, const char* value) = 0;
    virtual void EnterNamespace(const char* name) = 0;
    virtual void LeaveNamespace() = 0;
    // path starts at the global scope; an entered scope is emptied, never deleted.
    virtual void PurgeNamespace(const char* path) = 0;
    virtual cKRExprEvaluator& GetEvaluator() = 0;
    // Held with a reference; null installs a text stream to the debugger output.
    virtual void SetTraceStream(cIKROStream* stream) = 0;
    virtual void SetSecondaryStream(cIKROStream* stream) = 0;
    // Held with a reference; null installs the default source (the file system).
    virtual void SetFileSource(cIKRCommandFileSource* source) = 0;
    // The value text, valid until the variable is set again or its scope purged; or null.
    virtual const char* GetVariable(const char* name) = 0;
    // The entered namespaces, each followed by ':'.
    virtual const char* GetNamespace() = 0;
    // Replaces $name and ${name} references in place; parenthesize wraps unbraced values.
    virtual void ExpandVariables(cKRString& text, bool parenthesize) = 0;

    // Typed evaluation of expression texts.
    virtual bool EvalBool(const char* expression) = 0;
    virtual float EvalFloat(const char* expression) = 0;
    // Rounded to the nearest integer, ties to even (exact from -4,194,304 to 4,194,303).
    virtual int32_t EvalInt(const char* expression) = 0;
    virtual uint32_t EvalUint(const char* expression) = 0;
    // From minimum up to 2, 3 or 4 elements.
    virtual void EvalVector2(float* out, const char* expression, uint32_t minimum) = 0;
    virtual void EvalVector3(float* out, const char* expression, uint32_t minimum) = 0;
    virtual void EvalVector4(float* out, const char* expression, uint32_t minimum) = 0;
    // Red, green, blue, alpha from 3 or 4 elements (alpha 1 when 3).
    virtual void EvalColor(float* out, const char* expression) = 0;
    // Alpha, red, green, blue.
    virtual void EvalColorARGB(float* out, const char* expression) = 0;
    virtual void EvalColor3(float* out, const char* expression) = 0;

    virtual int32_t GetCommandCount() = 0;
    // index below GetCommandCount().
    virtual cIKRCommand* GetCommand(int32_t index) = 0;
    virtual bool IsInitialized() = 0;
    virtual bool IsCaseSensitive() = 0;
    virtual const char* GetErrorText() = 0;
    virtual int32_t GetScriptVersion() = 0;
    // The buffer or file being parsed, or null outside one.
    virtual const char* GetSourceName() = 0;
    virtual int32_t GetLineNumber() = 0;
    virtual bool DefinitionExists(const char* name) = 0;
    // Any registered command of that name, ignoring ASCII case whatever the case rule.
    virtual bool CommandExists(const char* name) = 0;
    virtual cIKRCommandFileSource* GetFileSource() = 0;
};
