/*
 * Runs script lines: a line loses its comments, is offered to the innermost meta block, has its
 * variables expanded, is split into tokens and goes to the command its first token names. A
 * command may parse further lines while it runs, so every level has its own buffer and adds its
 * line to an error passing through. Init must set the case rule before commands are registered,
 * since their keys depend on it. The Eval methods turn expression texts into numbers, vectors and
 * colours and raise an error when the element count does not fit.
 */
#include "framework/script/KRCommandParser.h"

#include "framework/files/KRDebugStream.h"
#include "framework/log/BQDebugMessage.h"
#include "platform/AsciiCase.h"

#include <algorithm>
#include <bit>
#include <cstring>

using nKRCommandParser::cError;
using nKRCommandParser::Require;

namespace {

constexpr bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

constexpr const char* kWrapError = "%s\n      in command '%s'";
constexpr const char* kWrapForeign = "%s (unknown exception type)\n      in command '%s'";

// Adding 1.5 * 2^23 in single precision leaves the value rounded to the nearest integer
// (ties to even) in the low mantissa bits; exact from -4,194,304 up to 4,194,303.
uint32_t RoundToIntegerBits(float value) {
    // For 2.5 the sum 12582914.5 rounds to 12582914, whose bits are 0x4B400002, leaving 2. For -1
    // the bits are 0x4B3FFFFF, and the subtraction wraps to 0xFFFFFFFF, which is -1 when read as
    // signed.
    float shifted = value + 12582912.0f;
    return std::bit_cast<uint32_t>(shifted) - 0x4B400000u;
}

}  // namespace

cKRCommandParser::cKRCommandParser() {
    mOwnContext.owner = static_cast<cIKRCommandParser*>(this);
    // This base entry, like the global scope below, stays at the bottom of its stack: resets and
    // error recovery shrink to one entry, so RunLine can read back() without a test for empty.
    mConditionals.push_back({0, true, false});
    mScopes.push_back(&mGlobalScope);
    SetFileSource(nullptr);
}

cKRCommandParser::~cKRCommandParser() {
    // The evaluator keeps plain pointers to the functions' handlers.
    for (const auto& function : mFunctions) mEvaluator.RemoveFunction(function->GetName(), function->GetFunction());
}

cIKRUnknown* cKRCommandParser::Create() { return static_cast<cIKRCommandParser*>(new cKRCommandParser); }

bool cKRCommandParser::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRUnknown::kIID || iid == cIKRCommandParser::kIID)
        return KRAnswerInterface<cIKRCommandParser>(this, out);
    return false;
}

bool cKRCommandParser::Init(bool caseSensitive) {
    if (mInitialized) return false;
    mInitialized = true;
    Reset();
    mCaseSensitive = caseSensitive;
    // Set before RegisterBuiltins, because the map folds a name or not at the moment a command is
    // inserted.
    mCommands.SetCaseSensitive(caseSensitive);
    // Puts the debug stream in place, replacing a stream set before Init.
    SetTraceStream(nullptr);
    RegisterBuiltins();
    return true;
}

bool cKRCommandParser::Shutdown() {
    if (!mInitialized) return false;
    mInitialized = false;
    // This drops the map's references only. The commands in mAllCommands live on until the last
    // step, so they outlast the parse state and the functions.
    mCommands.Clear();
    ResetParseState();
    mTraceStream.Reset();
    // Unregistered first: the evaluator must never call a released function.
    for (const auto& function : mFunctions) mEvaluator.RemoveFunction(function->GetName(), function->GetFunction());
    mFunctions.clear();
    mAllCommands.clear();
    return true;
}

void cKRCommandParser::SetVersionRange(int32_t minimum, int32_t maximum) {
    mVersionMinimum = minimum;
    mVersionMaximum = maximum;
    mVersionCheck = true;
}

void cKRCommandParser::AddCommand(cIKRCommand* command) {
    KR_ASSERT(command != nullptr);
    // Insert comes first because it raises an error for a folded name that is too long; the
    // command is then neither listed nor given this parser.
    mCommands.Insert(command);
    // A command hidden by a later one of the same name stays listed here.
    mAllCommands.emplace_back(command);
    command->SetParser(this, mCommandContext ? mCommandContext : &mOwnContext);
}

bool cKRCommandParser::RemoveCommand(const char* name) {
    uint32_t length = static_cast<uint32_t>(std::strlen(name));
    // Command sets are not searched here, only the parser's own map. If two commands were added as
    // "foo", the later one is removed; the earlier stays in mAllCommands but is not put back under
    // its name.
    cIKRCommand* command = mCommands.Find(name, length);
    if (!command) return false;
    auto listed = std::find_if(mAllCommands.begin(), mAllCommands.end(),
                               [command](const cKRAutoRef<cIKRCommand>& entry) { return entry.Get() == command; });
    if (listed == mAllCommands.end()) return false;
    cKRAutoRef<cIKRCommand> keep(command);  // alive until both entries are gone
    mCommands.Erase(name, length);
    mAllCommands.erase(listed);
    return true;
}

bool cKRCommandParser::RemoveCommandObject(cIKRCommand* command) {
    KR_ASSERT(command != nullptr);
    return RemoveCommand(command->GetName());
}

void cKRCommandParser::AddFunction(cIKRExprFunction* function) {
    KR_ASSERT(function != nullptr);
    // The function knows its parser and is held in mFunctions before the evaluator receives the
    // plain pointer to its handler.
    function->SetParser(this, mCommandContext ? mCommandContext : &mOwnContext);
    mFunctions.emplace_back(function);
    mEvaluator.AddFunction(function->GetName(), function->GetFunction());
}

cIKRCommand* cKRCommandParser::FindCommand(const char* name, uint32_t length) {
    // The set pushed last is asked first, so its commands hide those of earlier sets and of the
    // parser itself. The result carries no reference of its own.
    for (auto set = mCommandSets.rbegin(); set != mCommandSets.rend(); ++set)
        if (cIKRCommand* command = (*set)->FindCommand(name, length)) return command;
    return mCommands.Find(name, length);
}

// Returns to the state before the first line: definitions, global variables and open blocks go,
// while registered commands, functions and the file source stay.
void cKRCommandParser::ResetParseState() {
    mBlockCommentDepth = 0;
    mDefinitions.clear();
    mRecording.reset();
    mMetaBlocks.clear();
    mCommandSets.clear();
    mConditionals.resize(1);
    mInstantiations.clear();
    mGlobalScope.Clear();
    mNamespacePath.Clear();
    mNamespacePathLengths.clear();
    mScopes.assign(1, &mGlobalScope);
    mErrorText.Clear();
    mSourceName.Clear();
    mErrorReported = false;
    mIgnoreErrors = false;
    std::fill(std::begin(mDebug), std::end(mDebug), false);
    mLineNumber = 0;
    mScriptVersion = -1;
}

// Closes whatever blocks were open when a line failed, but keeps definitions and global variables.
// Every nesting level an error passes through calls it again; the later calls find the stacks
// already at their base and change nothing.
void cKRCommandParser::RecoverAfterError() {
    mMetaBlocks.clear();
    mCommandSets.clear();
    mRecording.reset();
    mConditionals.resize(1);
    mNamespacePath.Clear();
    mNamespacePathLengths.clear();
    while (mScopes.size() > 1) {
        // Scopes are left from the innermost outwards, each before its entry is dropped; the
        // global scope is not left.
        mScopes.back()->Leave();
        mScopes.pop_back();
    }
    mBlockCommentDepth = 0;
}

void cKRCommandParser::PushCommandSet(cIKRCommandSet* set) {
    KR_ASSERT(set != nullptr);
    mCommandSets.push_back(set);
}

void cKRCommandParser::SetFileSource(cIKRCommandFileSource* source) {
    if (source) {
        mFileSource = source;
        return;
    }
    // Null selects the standard source, so the parser still has one to read from.
    mFileSource = new cKRCommandFileSource;
}

void cKRCommandParser::PushMetaBlock(cIKRMetaCommand* command) {
    KR_ASSERT(command != nullptr);
    mMetaBlocks.push_back(command);
}

void cKRCommandParser::PopMetaBlock() {
    // An end without a matching begin raises an error instead of popping an empty vector. Recovery
    // after an error empties this stack too, so an end line that follows a failed block arrives
    // here.
    Require(!mMetaBlocks.empty(), "Not in a meta command parse block");
    mMetaBlocks.pop_back();
}

void cKRCommandParser::SetTraceStream(cIKROStream* stream) {
    if (stream) {
        mTraceStream = stream;
        return;
    }
    mTraceStream = new cKRDebugOStream;
}

// Copies the parts of a line outside comments. Block comments nest, and their depth carries over
// to the next line. "a #< b #< c #> d #> e" keeps "a " at the first marker, goes to depth 2 and
// back to 0, and then adds " e". The result is false when nothing is left to run.
bool cKRCommandParser::StripComments(const char* line, cKRString& out) {
    const char* begin = line;
    const char* end = line + std::strlen(line);
    out.Clear();
    // A line that starts inside a block comment keeps its white space.
    if (mBlockCommentDepth == 0) {
        while (begin < end && IsWhiteSpace(*begin)) ++begin;
        while (end > begin && IsWhiteSpace(end[-1])) --end;
    }
    const char* kept = begin;
    const char* keptEnd = end;
    for (const char* at = begin; at < end;) {
        const char* hash = static_cast<const char*>(std::memchr(at, '#', static_cast<size_t>(end - at)));
        if (!hash) break;
        char next = hash + 1 < end ? hash[1] : 0;
        if (next == '<') {
            // Only the outermost marker ends a kept part; at a greater depth the text before it is
            // already comment.
            if (mBlockCommentDepth == 0) out.AppendChars(kept, static_cast<uint32_t>(hash - kept));
            ++mBlockCommentDepth;
        } else if (next == '>') {
            if (mBlockCommentDepth == 0) throw cError("'#>' without matching '#<'");
            // Text counts again just behind the marker that closes the outermost comment.
            if (--mBlockCommentDepth == 0) kept = hash + 2;
        } else {
            keptEnd = hash;  // a line comment runs to the end of the line
            break;
        }
        // Steps over both characters of the marker, so its second one is not examined again.
        at = hash + 2;
    }
    if (mBlockCommentDepth == 0 && keptEnd > kept) out.AppendChars(kept, static_cast<uint32_t>(keptEnd - kept));
    return !out.IsEmpty();
}

void cKRCommandParser::ParseLine(const char* line) {
    KR_ASSERT(line != nullptr);
    mIndentLevel = -1;
    // Each line, nested ones included, takes its own recycled buffer.
    if (mLinesFree.empty()) mLinesFree.emplace_front();
    // Splicing moves the list node without copying, so the iterator stays valid and the buffer
    // keeps its memory for later lines. A command that calls ParseLine gets another node, and the
    // arguments it is still reading are not overwritten.
    mLinesInUse.splice(mLinesInUse.begin(), mLinesFree, mLinesFree.begin());
    auto buffer = mLinesInUse.begin();
    ++mNesting;
    auto giveBack = [&] {
        --mNesting;
        mLinesFree.splice(mLinesFree.begin(), mLinesInUse, buffer);
    };
    // Each level appends its own line below the message: an unknown command "x" called from "y"
    // reads "Unknown command", then "in command 'x'", then "in command 'y'". The innermost cause
    // stands first, so cutting at 2047 bytes drops the outermost lines.
    auto wrap = [&](const char* format, const char* message) {
        giveBack();
        RecoverAfterError();
        mErrorText.Sprintf(format, message, line);
        if (mErrorText.Length() > cError::kMaxMessage) mErrorText.Resize(cError::kMaxMessage);
        // The composed text contains script lines that may hold '%', so it must not pass through
        // the formatting constructor.
        return cError::FromText(mErrorText.CStr());
    };
    try {
        RunLine(line, *buffer);
    } catch (const cError& error) {
        throw wrap(kWrapError, error.GetMessage());
    } catch (const cIKRExceptionBase& error) {
        throw wrap(kWrapForeign, error.GetMessage());
    } catch (...) {
        // Exceptions from outside the framework pass on unchanged; only the nesting count and the
        // buffer are put back.
        giveBack();
        throw;
    }
    giveBack();
}

void cKRCommandParser::RunLine(const char* line, sLineBuffer& buffer) {
    // ParseLine has already counted this line, so kMaxNesting levels are allowed and the next one
    // fails. The check stops a script that keeps calling itself before the stack runs out.
    if (mNesting > kMaxNesting) throw cError("Lines nested too deeply (limit %u)", static_cast<unsigned>(kMaxNesting));
    size_t length = std::strlen(line);
    if (length > kMaxLineLength)
        throw cError("Line too long: %zu bytes, limit %u", length, static_cast<unsigned>(kMaxLineLength));
    // Definition lines lost their comments when they were recorded.
    if (mInstantiations.empty()) {
        if (!StripComments(line, buffer.text)) return;
    } else {
        buffer.text.AssignChars(line, static_cast<uint32_t>(length));
        if (buffer.text.IsEmpty()) return;
    }
    // Only the innermost meta block sees the line, without comments but with variables still
    // unexpanded. When FilterLine returns false the line is not run as a command.
    if (!mMetaBlocks.empty() && !mMetaBlocks.back()->FilterLine(buffer.text, mConditionals.back().active)) return;
    // Expanded before the split into tokens, so a variable may supply the command's name or
    // several arguments at once.
    ExpandVariables(buffer.text, true);
    buffer.args.Parse(buffer.text.CStr(), true, mCaseSensitive);
    if (buffer.args.GetTokenCount() == 0) return;
    cIKRCommand* found = FindCommand(buffer.args.GetToken(0), static_cast<uint32_t>(buffer.args.GetTokenLength(0)));
    nKRCommandParser::RequirePointer(found, "Unknown command");
    // Held while it runs: a command may unregister itself.
    cKRAutoRef<cIKRCommand> command(found);
    // Worked out before Execute, which may itself change the conditionals. With only the base
    // entry open, a command whose depth change is 0 gets level 1.
    mIndentLevel = command->GetBlockDepthChange() + static_cast<int32_t>(mConditionals.size());
    command->Execute(buffer.args);
    // Comes after Execute, so the command has had its chance to take its switches; an error raised
    // here arrives when its work is already done.
    if (command->WantsSwitchCheck()) buffer.args.CheckUnhandledSwitches();
}

cKRExprValue cKRCommandParser::Evaluate(const char* expression) {
    cKRExprValue value;
    KRExprEvaluate(mEvaluator, value, expression);
    return value;
}

namespace {
// Returns its own argument. The callers pass a temporary, which lives until the end of the full
// expression, so v[0] must be read there and the reference not kept.
const cKRExprValue& RequireScalar(const cKRExprValue& value) {
    Require(value.count == 1, "not a scalar expression");
    return value;
}
}  // namespace

// Nothing is rounded: 0.25 is true here, although EvalInt makes 0 of it.
bool cKRCommandParser::EvalBool(const char* expression) { return RequireScalar(Evaluate(expression)).v[0] != 0.0f; }

float cKRCommandParser::EvalFloat(const char* expression) { return RequireScalar(Evaluate(expression)).v[0]; }

int32_t cKRCommandParser::EvalInt(const char* expression) {
    // Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    return static_cast<int32_t>(RoundToIntegerBits(RequireScalar(Evaluate(expression)).v[0]));
}

uint32_t cKRCommandParser::EvalUint(const char* expression) {
    // A negative result wraps: -1 becomes 4294967295.
    return RoundToIntegerBits(RequireScalar(Evaluate(expression)).v[0]);
}

void cKRCommandParser::EvalVector(float* out, const char* expression, uint32_t minimum, uint32_t maximum) {
    cKRExprValue value = Evaluate(expression);
    uint32_t count = static_cast<uint32_t>(value.count);
    Require(count <= maximum, "too many elements in expression");
    Require(count >= minimum, "too few elements in expression");
    // Copies maximum elements whatever the count, so out needs room for all of them even when
    // minimum is smaller. Both checks come first, so a failing expression leaves out untouched.
    std::copy(value.v, value.v + maximum, out);
}

void cKRCommandParser::EvalVector2(float* out, const char* expression, uint32_t minimum) {
    EvalVector(out, expression, minimum, 2);
}

void cKRCommandParser::EvalVector3(float* out, const char* expression, uint32_t minimum) {
    EvalVector(out, expression, minimum, 3);
}

void cKRCommandParser::EvalVector4(float* out, const char* expression, uint32_t minimum) {
    EvalVector(out, expression, minimum, 4);
}

void cKRCommandParser::EvalColor(float* out, const char* expression) {
    cKRExprValue value = Evaluate(expression);
    Require(value.count == 3 || value.count == 4, "not a 3 or 4 element float expression");
    std::copy(value.v, value.v + 3, out);
    // Three elements mean an opaque colour: (1, 0.5, 0) becomes 1, 0.5, 0, 1.
    out[3] = value.count == 4 ? value.v[3] : 1.0f;
}

void cKRCommandParser::EvalColorARGB(float* out, const char* expression) {
    float rgba[4];
    EvalColor(rgba, expression);
    // Alpha moves to the front: (1, 0.5, 0) becomes 1, 1, 0.5, 0.
    out[0] = rgba[3];
    std::copy(rgba, rgba + 3, out + 1);
}

void cKRCommandParser::EvalColor3(float* out, const char* expression) {
    cKRExprValue value = Evaluate(expression);
    Require(value.count == 3 || value.count == 4, "not a 3 or 4 element float expression");
    // A fourth element is accepted and dropped.
    std::copy(value.v, value.v + 3, out);
}

cIKRCommand* cKRCommandParser::GetCommand(int32_t index) {
    KR_ASSERT(index >= 0 && index < GetCommandCount());
    // Indexes follow the order of adding and include commands hidden by a later one of the same
    // name; removing a command shifts those behind it.
    return mAllCommands[static_cast<size_t>(index)];
}

const char* cKRCommandParser::GetSourceName() {
    // Null unless both a source name and a line number are set, so callers must be ready for it.
    return mSourceName.IsEmpty() || mLineNumber == 0 ? nullptr : mSourceName.CStr();
}

bool cKRCommandParser::CommandExists(const char* name) {
    // Compares without regard to case even in a case-sensitive parser and looks through
    // mAllCommands, not the command sets. A true result therefore does not promise that
    // FindCommand finds the same spelling.
    return std::any_of(mAllCommands.begin(), mAllCommands.end(), [name](const cKRAutoRef<cIKRCommand>& command) {
        return platform::EqualsNoCase(command->GetName(), name);
    });
}
