/*
 * Parses and computes an expression in one pass: no tree is built, and each level returns a value
 * of up to four floats while moving a shared cursor past the text it used. KRExprEvaluate enters
 * through KRExprParse, which descends from conditional through sequence, logic, comparison, sum
 * and product to unary, swizzle and operand. Parentheses and function arguments climb back to
 * KRExprParse. Names are looked up in the evaluator's sorted table, and the handler found there
 * reads its own arguments from the same cursor. Errors found here are thrown as cError, and a
 * depth count in the evaluator bounds the recursion.
 */
#include "framework/script/KRExprEvaluator.h"

#include "framework/script/KRCommandError.h"
#include "framework/text/KRNumberText.h"
#include "platform/AsciiCase.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using nKRCommandParser::cError;

namespace {

// Divisors this close to zero count as zero.
constexpr float kDivisionEpsilon = 1.1920929e-10f;

constexpr bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
constexpr bool IsLetter(char c) { return platform::IsAsciiLetter(c); }
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The terminating zero is not a blank, so the loop cannot run past the end of the text.
void SkipBlanks(const char** cursor) {
    while (IsBlank(**cursor)) ++*cursor;
}

cKRExprValue Scalar(float value) {
    cKRExprValue out;
    out.v[0] = value;
    out.count = 1;
    return out;
}

void RequireScalar(const cKRExprValue& value) {
    if (value.count != 1) throw cError("not a scalar expression");
}

// Consumes the keyword when it stands at the cursor and no letter or digit follows it.
bool TakeKeyword(const char** cursor, std::string_view keyword) {
    size_t length = keyword.size();
    // Compared byte by byte: the text's zero ends it before any byte past it is read.
    for (size_t i = 0; i < length; ++i)
        if ((*cursor)[i] != keyword[i]) return false;
    // The next character keeps "nothing" from being read as "not", while "not(1)" still is. On
    // failure the cursor stays put, so the caller can try another word.
    char after = (*cursor)[length];
    if (IsLetter(after) || IsDigit(after)) return false;
    *cursor += length;
    return true;
}

// -1, 0 or 1: components in order up to the shorter count (unordered pairs count as
// equal), then the value that ran out first is the smaller.
int32_t CompareValues(const cKRExprValue& a, const cKRExprValue& b) {
    // Examples: (1, 5) is below (2, 0) at the first component, and (1, 2) is below (1, 2, 0)
    // because it runs out first.
    int32_t shorter = std::min(a.count, b.count);
    for (int32_t i = 0; i < shorter; ++i) {
        if (a.v[i] < b.v[i]) return -1;
        if (a.v[i] > b.v[i]) return 1;
    }
    if (a.count < b.count) return -1;
    if (a.count > b.count) return 1;
    return 0;
}

cKRExprValue ParseConditional(cKRExprEvaluator& evaluator, const char** cursor);

// Up to nine digits fit a float's integer reading exactly as the number reader's double does.
constexpr int32_t kExprFastDigits = 9;

// An unsigned integer of at most nine digits that no point or exponent continues: the
// usual switch value, read without the general number reader (the same value).
bool ReadExprSmallInteger(const char* text, const char** end, uint32_t* value) {
    uint32_t number = 0;
    int32_t digits = 0;
    const char* at = text;
    for (; IsDigit(*at); ++at) {
        // Leading zeros count as digits too. Nine digits reach at most 999999999, so the 32-bit
        // number cannot overflow; longer runs go to the general reader.
        if (++digits > kExprFastDigits) return false;
        number = number * 10 + static_cast<uint32_t>(*at - '0');
    }
    // "12.5" and "1e3" are refused with the outputs untouched, so the caller can read the same
    // text again from its start.
    if (digits == 0 || *at == '.' || *at == 'e' || *at == 'E') return false;
    *end = at;
    *value = number;
    return true;
}

cKRExprValue ParseOperand(cKRExprEvaluator& evaluator, const char** cursor) {
    SkipBlanks(cursor);
    char c = **cursor;
    uint32_t integer = 0;
    if (const char* end = nullptr; ReadExprSmallInteger(*cursor, &end, &integer)) {
        *cursor = end;
        return Scalar(static_cast<float>(integer));
    }
    if (IsDigit(c) || c == '.') {
        const char* end = *cursor;
        double number = KRParseDouble(*cursor, &end);
        // The reader always takes at least the first digit or point, so the cursor moves.
        *cursor = end > *cursor ? end : *cursor + 1;
        return Scalar(static_cast<float>(number));
    }
    if (IsLetter(c)) {
        // Digits belong to a name once a letter has begun it, so "atan2" is read whole.
        std::string_view identifier = KRExprReadIdentifier(cursor);
        cKRExprHandler* handler = evaluator.FindFunction(identifier);
        if (!handler)
            throw cError("Unknown operand: %.*s", static_cast<int>(identifier.size()), identifier.data());
        // Held while the handler runs, so calls nested in its arguments add to the same depth.
        cKRExprEvaluator::cDepthGuard guard(evaluator);
        cKRExprValue out;
        return handler->Evaluate(out, cursor, evaluator);
    }
    cKRExprValue out;
    // Whatever is neither a number nor a name must be a parenthesised expression; a stray operator
    // here ends as "expected '('".
    KRExprParseArgument(evaluator, out, cursor);
    return out;
}

int32_t ChannelIndex(char c) {
    switch (c) {
        case 'x': return 0;
        case 'y': return 1;
        case 'z': return 2;
        case 'w': return 3;
        default: return -1;
    }
}

cKRExprValue ParsePostfix(cKRExprEvaluator& evaluator, const char** cursor) {
    cKRExprValue value = ParseOperand(evaluator, cursor);
    SkipBlanks(cursor);
    if (**cursor != '.') return value;
    ++*cursor;
    cKRExprValue swizzled;
    // Letters may repeat or change order: (1, 2, 3).zx gives (3, 1). The source count is not
    // consulted, so pi.xyz gives three times pi. The loop stops at the first character that is not
    // a channel letter.
    for (int32_t index; (index = ChannelIndex(**cursor)) >= 0; ++*cursor) {
        // Tested before the write, since a value has room for four components.
        if (swizzled.count == 4) throw cError("too many elements in sequence");
        swizzled.v[swizzled.count++] = value.v[index];
    }
    return swizzled;
}

cKRExprValue ParseUnary(cKRExprEvaluator& evaluator, const char** cursor) {
    // Each sign or "not" recurses without passing KRExprParse, so a long run such as "- - - 1" has
    // to be counted here.
    cKRExprEvaluator::cDepthGuard guard(evaluator);
    SkipBlanks(cursor);
    if (**cursor == '+') {
        ++*cursor;
        return ParseUnary(evaluator, cursor);
    }
    if (**cursor == '-') {
        ++*cursor;
        cKRExprValue value = ParseUnary(evaluator, cursor);
        // All four slots are negated, not just those below the count, so -pi still scales every
        // component of a vector.
        for (float& component : value.v) component = -component;
        return value;
    }
    // "not" binds tighter than any binary operator: "not 2 = 3" is (not 2) = 3, which gives 0.
    if (TakeKeyword(cursor, "not")) {
        cKRExprValue value = ParseUnary(evaluator, cursor);
        RequireScalar(value);
        return Scalar(KRExprIsTrue(value) ? 0.0f : 1.0f);
    }
    return ParsePostfix(evaluator, cursor);
}

cKRExprValue ParseMultiplicative(cKRExprEvaluator& evaluator, const char** cursor) {
    cKRExprValue left = ParseUnary(evaluator, cursor);
    for (;;) {
        SkipBlanks(cursor);
        char op = **cursor;
        if (op != '*' && op != '/' && op != '%') return left;
        ++*cursor;
        cKRExprValue right = ParseUnary(evaluator, cursor);
        if (op == '*') {
            // Components multiply pairwise: (1, 2) * (3, 4) gives (3, 8). A plain number sets only
            // its first slot and is not spread over a vector.
            for (int32_t i = 0; i < 4; ++i) left.v[i] *= right.v[i];
            left.count = std::max(left.count, right.count);
            continue;
        }
        // Both / and % stop here on a zero divisor, so 1 % 0 throws instead of giving NaN.
        for (int32_t i = 0; i < right.count; ++i)
            if (std::fabs(right.v[i]) <= kDivisionEpsilon) throw cError("division by zero");
        left.count = std::max(left.count, right.count);
        // fmod keeps the sign of the dividend, so -7 % 3 gives -1.
        for (int32_t i = 0; i < left.count; ++i)
            left.v[i] = op == '/' ? left.v[i] / right.v[i] : std::fmod(left.v[i], right.v[i]);
    }
}

cKRExprValue ParseAdditive(cKRExprEvaluator& evaluator, const char** cursor) {
    cKRExprValue left = ParseMultiplicative(evaluator, cursor);
    for (;;) {
        SkipBlanks(cursor);
        char op = **cursor;
        // Looping instead of recursing makes the level group from the left: 10 - 4 - 3 is 3.
        if (op != '+' && op != '-') return left;
        ++*cursor;
        cKRExprValue right = ParseMultiplicative(evaluator, cursor);
        for (int32_t i = 0; i < 4; ++i) left.v[i] = op == '+' ? left.v[i] + right.v[i] : left.v[i] - right.v[i];
        left.count = std::max(left.count, right.count);
    }
}

enum class eCompare { kNone, kEqual, kNotEqual, kLess, kLessEqual, kGreater, kGreaterEqual };

eCompare TakeComparison(const char** cursor) {
    const char* at = *cursor;
    eCompare op = eCompare::kNone;
    int32_t length = 1;
    switch (at[0]) {
        // Equality is a single '='. In "a == b" the second one is left for the right operand,
        // which then fails.
        case '=': op = eCompare::kEqual; break;
        case '!':
            // No other operator begins with '!', so anything but "!=" is an error at once.
            if (at[1] != '=') throw cError("expected '='");
            op = eCompare::kNotEqual;
            length = 2;
            break;
        case '<':
            op = at[1] == '=' ? eCompare::kLessEqual : eCompare::kLess;
            length = at[1] == '=' ? 2 : 1;
            break;
        case '>':
            op = at[1] == '=' ? eCompare::kGreaterEqual : eCompare::kGreater;
            length = at[1] == '=' ? 2 : 1;
            break;
        default: return eCompare::kNone;
    }
    *cursor += length;
    return op;
}

bool Holds(eCompare op, int32_t order) {
    switch (op) {
        case eCompare::kEqual: return order == 0;
        case eCompare::kNotEqual: return order != 0;
        case eCompare::kLess: return order < 0;
        case eCompare::kLessEqual: return order <= 0;
        case eCompare::kGreater: return order > 0;
        case eCompare::kGreaterEqual: return order >= 0;
        case eCompare::kNone: break;
    }
    return false;
}

cKRExprValue ParseComparison(cKRExprEvaluator& evaluator, const char** cursor) {
    cKRExprValue left = ParseAdditive(evaluator, cursor);
    for (;;) {
        SkipBlanks(cursor);
        eCompare op = TakeComparison(cursor);
        if (op == eCompare::kNone) return left;
        cKRExprValue right = ParseAdditive(evaluator, cursor);
        // The result becomes the next left side, so 3 > 2 > 1 compares 1 with 1 and gives 0.
        left = Scalar(Holds(op, CompareValues(left, right)) ? 1.0f : 0.0f);
    }
}

// 'and' and 'or' share one level, left to right; both sides are always evaluated.
cKRExprValue ParseLogic(cKRExprEvaluator& evaluator, const char** cursor) {
    cKRExprValue left = ParseComparison(evaluator, cursor);
    for (;;) {
        SkipBlanks(cursor);
        bool isAnd = TakeKeyword(cursor, "and");
        // With one shared level, "1 or 0 and 0" is (1 or 0) and 0, which gives 0. Without a
        // keyword the value passes through, vectors included.
        if (!isAnd && !TakeKeyword(cursor, "or")) return left;
        RequireScalar(left);
        cKRExprValue right = ParseComparison(evaluator, cursor);
        // Checked on its own because the C++ operators below may skip the right side: "0 and (1,
        // 2)" must still throw.
        RequireScalar(right);
        bool result = isAnd ? KRExprIsTrue(left) && KRExprIsTrue(right) : KRExprIsTrue(left) || KRExprIsTrue(right);
        left = Scalar(result ? 1.0f : 0.0f);
    }
}

cKRExprValue ParseSequence(cKRExprEvaluator& evaluator, const char** cursor) {
    cKRExprValue sequence = ParseLogic(evaluator, cursor);
    for (;;) {
        SkipBlanks(cursor);
        if (**cursor != ',') return sequence;
        ++*cursor;
        cKRExprValue next = ParseLogic(evaluator, cursor);
        // The parts may be vectors themselves: (1, 2), 3 makes three components. The sum is
        // checked before copying so that nothing is written past the fourth slot.
        if (sequence.count + next.count > 4) throw cError("too many elements in sequence");
        for (int32_t i = 0; i < next.count; ++i) sequence.v[sequence.count + i] = next.v[i];
        sequence.count += next.count;
    }
}

// Both branches are full expressions and both are evaluated; the condition selects.
cKRExprValue ParseConditional(cKRExprEvaluator& evaluator, const char** cursor) {
    // The condition takes in commas: "5, 1 ? 2 : 3" has the condition (5, 1) and throws as not
    // scalar.
    cKRExprValue condition = ParseSequence(evaluator, cursor);
    SkipBlanks(cursor);
    if (**cursor != '?') return condition;
    ++*cursor;
    cKRExprValue whenTrue, whenFalse;
    KRExprParse(evaluator, whenTrue, cursor);
    KRExprExpectChar(cursor, ':');
    // This branch takes everything it can, including commas and a further conditional, so "0 ? 1 :
    // 0 ? 2 : 3" gives 3.
    KRExprParse(evaluator, whenFalse, cursor);
    RequireScalar(condition);
    // The branch not chosen has already been computed, so "1 ? 2 : 1 / 0" throws.
    return KRExprIsTrue(condition) ? whenTrue : whenFalse;
}

}  // namespace

cKRExprEvaluator::cDepthGuard::cDepthGuard(cKRExprEvaluator& evaluator) : mEvaluator(evaluator) {
    // The test comes before the increment because a constructor that throws gets no destructor
    // call; the count must be unchanged at that point.
    if (mEvaluator.mDepth >= kMaxDepth) throw cError("expression nested too deeply (limit %d)", kMaxDepth);
    ++mEvaluator.mDepth;
}

void cKRExprEvaluator::AddFunction(const char* name, cKRExprHandler* handler) {
    auto at = std::lower_bound(mTable.begin(), mTable.end(), name,
                               [](const sEntry& entry, const char* key) { return std::strcmp(entry.name, key) < 0; });
    // An equal name goes in front of the existing one, so the newest handler is found first and
    // hides the older. The table keeps the pointers, so name and handler must outlive the entry.
    mTable.insert(at, {name, handler});
}

bool cKRExprEvaluator::RemoveFunction(const char* name, cKRExprHandler* handler) {
    auto found = std::find_if(mTable.begin(), mTable.end(), [&](const sEntry& entry) {
        // Both must match, so removing one handler leaves others of the same name in place, and a
        // hidden one becomes reachable again.
        return entry.handler == handler && std::strcmp(entry.name, name) == 0;
    });
    if (found == mTable.end()) return false;
    mTable.erase(found);
    return true;
}

cKRExprHandler* cKRExprEvaluator::FindFunction(std::string_view identifier) const {
    // Entries are compared on the identifier's length only, so every name that begins with
    // it compares equal and the halving search lands on the first of them.
    auto prefixLess = [identifier](const sEntry& entry, std::string_view key) {
        return std::strncmp(entry.name, key.data(), key.size()) < 0;
    };
    auto at = std::lower_bound(mTable.begin(), mTable.end(), identifier, prefixLess);
    // The search gives only a position, so the name there must be checked. Prefixes pass: with the
    // built-ins alone, "sq" finds sqr.
    if (at == mTable.end() || std::strncmp(at->name, identifier.data(), identifier.size()) != 0) return nullptr;
    return at->handler;
}

cKRExprValue& KRExprEvaluate(cKRExprEvaluator& evaluator, cKRExprValue& out, const char* text) {
    const char* cursor = text;
    // A lone small integer needs none of the operator levels.
    SkipBlanks(&cursor);
    uint32_t integer = 0;
    if (const char* end = nullptr; ReadExprSmallInteger(cursor, &end, &integer)) {
        SkipBlanks(&end);
        // For "12 + 3" the text does not end here, and the full parse starts over from the cursor,
        // which has not moved past the 12.
        if (*end == 0) {
            out = Scalar(static_cast<float>(integer));
            return out;
        }
    }
    // Parsing into a local leaves the caller's out unchanged when an error is thrown.
    cKRExprValue value;
    KRExprParse(evaluator, value, &cursor);
    SkipBlanks(&cursor);
    // "2 3" ends here: the parse stops after the 2 and the rest is reported.
    if (*cursor != 0) throw cError("garbage at end of expression:'%s'", cursor);
    out = value;
    return out;
}

cKRExprValue& KRExprParse(cKRExprEvaluator& evaluator, cKRExprValue& out, const char** cursor) {
    cKRExprEvaluator::cDepthGuard guard(evaluator);
    SkipBlanks(cursor);
    char c = **cursor;
    // Checking the first character catches empty text, empty parentheses and missing branches
    // before any level runs, and the message can show the remaining text.
    if (c == 0 || !(IsLetter(c) || IsDigit(c) || c == '.' || c == '-' || c == '+' || c == '('))
        throw cError("bad numerical expression '%s'", *cursor);
    out = ParseConditional(evaluator, cursor);
    return out;
}

cKRExprValue& KRExprParseArgument(cKRExprEvaluator& evaluator, cKRExprValue& out, const char** cursor) {
    // Grouping and function arguments share this path, so a list in parentheses reaches a handler
    // as one value.
    KRExprExpectChar(cursor, '(');
    KRExprParse(evaluator, out, cursor);
    KRExprExpectChar(cursor, ')');
    return out;
}

void KRExprExpectChar(const char** cursor, char c) {
    SkipBlanks(cursor);
    if (**cursor != c) throw cError("expected '%c'", c);
    ++*cursor;
}

std::string_view KRExprReadIdentifier(const char** cursor) {
    SkipBlanks(cursor);
    const char* start = *cursor;
    while (IsLetter(**cursor) || IsDigit(**cursor)) ++*cursor;
    // The view points into the expression text and is valid only as long as that text. It is empty
    // when no letter or digit stands at the cursor.
    return std::string_view(start, static_cast<size_t>(*cursor - start));
}

std::string_view KRExprReadQuotedString(const char** cursor) {
    KRExprExpectChar(cursor, '"');
    const char* start = *cursor;
    // There are no escapes: the next quote ends the string, and blanks inside it are kept.
    const char* close = std::strchr(start, '"');
    if (!close) throw cError("missing '\"'");
    *cursor = close + 1;
    return std::string_view(start, static_cast<size_t>(close - start));
}

bool KRExprIsTrue(const cKRExprValue& value) {
    RequireScalar(value);
    // Negative numbers are true as well; a value without exactly one component has already thrown.
    return value.v[0] != 0.0f;
}
