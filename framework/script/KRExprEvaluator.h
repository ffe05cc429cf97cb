#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

class cKRExprEvaluator;

// The value of an expression: up to four floats and the count of those that are meaningful.
// Components from count on still travel with the value (what the producing operation left
// there: 0 for numbers and comparisons, pi for pi).
struct cKRExprValue {
    float v[4] = {0, 0, 0, 0};
    int32_t count = 0;
};
static_assert(sizeof(cKRExprValue) == 20, "four floats and a count");

// A function of the expression language. Evaluate is called with the cursor just after the
// function's name; it reads whatever follows (usually a parenthesised argument), advances
// the cursor past it and fills out.
class cKRExprHandler {
public:
    virtual cKRExprValue& Evaluate(cKRExprValue& out, const char** cursor, cKRExprEvaluator& evaluator) = 0;
    virtual ~cKRExprHandler() = default;
};

// Evaluates expression texts by recursive descent straight over the text. Knows the
// built-in functions and those registered by its parser; it owns neither names nor handlers.
class cKRExprEvaluator {
public:
    // Parentheses, signs and function arguments nest at most this deep; deeper text is an
    // error, never a stack overflow.
    static constexpr int32_t kMaxDepth = 200;

    // Fills the table with the built-in functions.
    cKRExprEvaluator();
    cKRExprEvaluator(const cKRExprEvaluator&) = delete;
    cKRExprEvaluator& operator=(const cKRExprEvaluator&) = delete;

    // A name registered again is found before the older entry and hides it. The name and
    // handler must outlive their registration.
    void AddFunction(const char* name, cKRExprHandler* handler);
    // Removes the newest entry of that name with that handler; false when absent.
    bool RemoveFunction(const char* name, cKRExprHandler* handler);
    // The first function whose name begins with the identifier (the exact name wins over
    // longer ones), or null.
    cKRExprHandler* FindFunction(std::string_view identifier) const;

    // Nesting guard of one level; raises an error beyond kMaxDepth.
    class cDepthGuard {
    public:
        explicit cDepthGuard(cKRExprEvaluator& evaluator);
        ~cDepthGuard() { --mEvaluator.mDepth; }
        cDepthGuard(const cDepthGuard&) = delete;
        cDepthGuard& operator=(const cDepthGuard&) = delete;

    private:
        cKRExprEvaluator& mEvaluator;
    };

private:
    struct sEntry {
        const char* name;
        cKRExprHandler* handler;
    };
    std::vector<sEntry> mTable;  // sorted by name in byte order
    int32_t mDepth = 0;
};

// Parses one expression from the start of text; anything but trailing blanks after it
// raises "garbage at end of expression". The value is copied to out.
cKRExprValue& KRExprEvaluate(cKRExprEvaluator& evaluator, cKRExprValue& out, const char* text);
// Parses one expression at the cursor and advances it.
cKRExprValue& KRExprParse(cKRExprEvaluator& evaluator, cKRExprValue& out, const char** cursor);
// '(' expression ')': the usual argument of a function.
cKRExprValue& KRExprParseArgument(cKRExprEvaluator& evaluator, cKRExprValue& out, const char** cursor);
// Skips blanks and consumes c, or raises "expected 'c'".
void KRExprExpectChar(const char** cursor, char c);
// Skips blanks and takes the longest run of letters and digits (possibly empty).
std::string_view KRExprReadIdentifier(const char** cursor);
// A double-quoted text without escapes; the cursor ends after the closing quote.
std::string_view KRExprReadQuotedString(const char** cursor);
// The truth of a one-element value (a NaN is true); other counts raise an error.
bool KRExprIsTrue(const cKRExprValue& value);
