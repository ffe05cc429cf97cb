// The built-in functions of the expression language.
#include "framework/script/KRExprEvaluator.h"

#include "framework/threads/KRRandom.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>

namespace {

// Taking the exact bit pattern keeps a constant independent of how a decimal literal is rounded.
constexpr float FloatBits(uint32_t bits) { return std::bit_cast<float>(bits); }

constexpr float kPi = FloatBits(0x40490FDB);
// A turn is a full circle: rad2turn(pi) gives about 0.5 and deg2turn(90) about 0.25.
constexpr float kRadiansToTurns = 1.0f / 6.2831855f;
constexpr float kDegreesToTurns = FloatBits(0x3B360B61);
constexpr float kRadiansToDegrees = FloatBits(0x42652EE0);
constexpr float kDegreesToRadians = FloatBits(0x3C8EFA35);

// A constant; reads nothing after its name.
class cConstant final : public cKRExprHandler {
public:
    cConstant(float value, bool allComponents) : mValue(value), mAll(allComponents) {}
    cKRExprValue& Evaluate(cKRExprValue& out, const char**, cKRExprEvaluator&) override {
        out = cKRExprValue();
        out.v[0] = mValue;
        // The count stays 1 even when all four components are filled, so pi passes as a scalar yet
        // scales a whole vector: pi * (1, 2, 3) gives (pi, 2pi, 3pi), because multiplication works
        // on all four slots.
        if (mAll) std::fill(std::begin(out.v), std::end(out.v), mValue);
        out.count = 1;
        return out;
    }

private:
    float mValue;
    bool mAll;
};

// Applies a function to every component below the argument's count; the count and the
// other components stay.
class cPerComponent final : public cKRExprHandler {
public:
    using tFunction = float (*)(float);
    explicit cPerComponent(tFunction function) : mFunction(function) {}
    cKRExprValue& Evaluate(cKRExprValue& out, const char** cursor, cKRExprEvaluator& evaluator) override {
        KRExprParseArgument(evaluator, out, cursor);
        // The argument was parsed straight into out, so its count carries over: sqrt(4, 9) gives
        // (2, 3).
        for (int32_t i = 0; i < out.count; ++i) out.v[i] = mFunction(out.v[i]);
        return out;
    }

private:
    tFunction mFunction;
};

// A function of the argument's first two components, giving one element.
class cBinary final : public cKRExprHandler {
public:
    using tFunction = float (*)(float, float);
    explicit cBinary(tFunction function) : mFunction(function) {}
    cKRExprValue& Evaluate(cKRExprValue& out, const char** cursor, cKRExprEvaluator& evaluator) override {
        cKRExprValue argument;
        KRExprParseArgument(evaluator, argument, cursor);
        out = cKRExprValue();
        // The comma between arguments is the ordinary sequence operator, so pow(2, 3) arrives as
        // one value with components 2 and 3 and gives 8. Components past the second play no part.
        out.v[0] = mFunction(argument.v[0], argument.v[1]);
        out.count = 1;
        return out;
    }

private:
    tFunction mFunction;
};

// strcmp("a", "b"): -1, 0 or 1 by unsigned byte order, the shorter text smaller.
class cStrcmp final : public cKRExprHandler {
public:
    cKRExprValue& Evaluate(cKRExprValue& out, const char** cursor, cKRExprEvaluator&) override {
        // The grammar has no text values, so this handler reads its own parentheses and quotes
        // instead of calling KRExprParseArgument.
        KRExprExpectChar(cursor, '(');
        std::string_view a = KRExprReadQuotedString(cursor);
        KRExprExpectChar(cursor, ',');
        std::string_view b = KRExprReadQuotedString(cursor);
        KRExprExpectChar(cursor, ')');
        // The common length is compared first and the sizes break a tie: "ab" against "abc"
        // matches over two bytes, then gives -1.
        int order = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
        if (order == 0) order = a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
        out = cKRExprValue();
        // memcmp promises only the sign of its result, so the value is brought to exactly -1, 0 or
        // 1.
        out.v[0] = order < 0 ? -1.0f : order > 0 ? 1.0f : 0.0f;
        out.count = 1;
        return out;
    }
};

// One generator for every rnd of every evaluator, seeded from the clock on first use.
float RandomUnit() {
    // The language constructs these locals once even when threads race on the first call; the lock
    // then keeps callers from advancing the generator at the same time.
    static std::mutex sLock;
    static cKRRandom sRandom(cKRRandom::kSeedFromClock);
    std::lock_guard<std::mutex> hold(sLock);
    return static_cast<float>(sRandom.NextUnit());
}

// The parameter type selects the double overload of std::exp and the others. The work is done in
// double and only the result is rounded to float.
float Runtime(double (*function)(double), float x) { return static_cast<float>(function(static_cast<double>(x))); }

// Evaluators keep plain pointers to these objects, so they must live as long as any evaluator that
// uses them.
cConstant kTrue(1.0f, false), kFalse(0.0f, false), kPiConstant(kPi, true);
cPerComponent kExp([](float x) { return Runtime(std::exp, x); });
cPerComponent kLog([](float x) { return Runtime(std::log, x); });
cPerComponent kAbs([](float x) { return Runtime(std::fabs, x); });
cPerComponent kSin([](float x) { return Runtime(std::sin, x); });
cPerComponent kCos([](float x) { return Runtime(std::cos, x); });
cPerComponent kTan([](float x) { return Runtime(std::tan, x); });
cPerComponent kSqrt([](float x) { return Runtime(std::sqrt, x); });
cPerComponent kCeil([](float x) { return Runtime(std::ceil, x); });
cPerComponent kAsin([](float x) { return Runtime(std::asin, x); });
cPerComponent kAcos([](float x) { return Runtime(std::acos, x); });
cPerComponent kAtan([](float x) { return Runtime(std::atan, x); });
cPerComponent kFloor([](float x) { return Runtime(std::floor, x); });
cPerComponent kSqr([](float x) { return x * x; });
cPerComponent kRadToTurn([](float x) { return x * kRadiansToTurns; });
cPerComponent kDegToTurn([](float x) { return x * kDegreesToTurns; });
cPerComponent kRadToDeg([](float x) { return x * kRadiansToDegrees; });
cPerComponent kDegToRad([](float x) { return x * kDegreesToRadians; });
cBinary kPow([](float a, float b) { return static_cast<float>(std::pow(double(a), double(b))); });
cBinary kAtan2([](float y, float x) { return static_cast<float>(std::atan2(double(y), double(x))); });
// The bounds may come in either order: with a draw of 0.25, rnd(10, 20) gives 12.5 and rnd(20, 10)
// gives 17.5.
cBinary kRnd([](float a, float b) { return a + RandomUnit() * (b - a); });
cStrcmp kStrcmp;

}  // namespace

cKRExprEvaluator::cKRExprEvaluator() {
    // The handlers hold no state of an evaluation, so every evaluator shares them.
    const sEntry builtins[] = {
        {"true", &kTrue},   {"on", &kTrue},
        {"false", &kFalse}, {"off", &kFalse},
        {"pi", &kPiConstant},
        {"rnd", &kRnd},         {"exp", &kExp},     {"log", &kLog},     {"abs", &kAbs},
        {"sin", &kSin},         {"cos", &kCos},     {"tan", &kTan},     {"sqrt", &kSqrt},
        {"ceil", &kCeil},       {"asin", &kAsin},   {"acos", &kAcos},   {"atan", &kAtan},
        {"floor", &kFloor},     {"sqr", &kSqr},     {"pow", &kPow},     {"atan2", &kAtan2},
        {"strcmp", &kStrcmp},   {"rad2turn", &kRadToTurn}, {"deg2turn", &kDegToTurn},
        {"rad2deg", &kRadToDeg}, {"deg2rad", &kDegToRad},
    };
    static_assert(sizeof(builtins) / sizeof(builtins[0]) == 26);
    mTable.assign(std::begin(builtins), std::end(builtins));
    // FindFunction and AddFunction search by halving, so the table must stay in strcmp order. That
    // order also puts a name before its longer relatives, atan before atan2 and sqr before sqrt,
    // which lets the exact name win a lookup that compares prefixes.
    std::stable_sort(mTable.begin(), mTable.end(),
                     [](const sEntry& a, const sEntry& b) { return std::strcmp(a.name, b.name) < 0; });
}
