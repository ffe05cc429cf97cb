/*
 * Checks the numerical expression evaluator by its results, its error texts and the helpers that
 * function handlers build on. Most cases go through one function that evaluates a text with a
 * fresh evaluator and returns either the value or the message, so table entries do not affect one
 * another. A value has four stored components and a count of meaningful ones, and several tests
 * pin down what happens to those beyond the count. The handler tests keep one evaluator instead,
 * because registration and removal build on each other.
 */
#include "framework/script/KRCommandError.h"
#include "framework/script/KRExprEvaluator.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using nKRCommandParser::cError;

namespace {

// An empty error means success; after an error the value is not to be relied on.
struct Evaluated {
    cKRExprValue value;
    std::string error;
};

Evaluated EvaluateText(const char* text) {
    cKRExprEvaluator evaluator;
    Evaluated result;
    try {
        KRExprEvaluate(evaluator, result.value, text);
    } catch (const cError& e) {
        result.error = e.GetMessage();
    }
    return result;
}

constexpr float kPi = 3.14159265f;
const float kInf = std::numeric_limits<float>::infinity();

// The number of components is also the expected count, so {} stands for a value with none. With a
// tolerance of 0 the result must be exact.
struct ValueCase {
    const char* text;
    std::vector<float> components;  // the meaningful ones; count = size
    float tolerance = 0;
};

TEST(ExprEvaluator, ComputesValues) {
    // The shorter side of an operation joins in with its stored components: "(1, 2, 3) * 2" gives
    // 2, 0, 0, while pi, stored in all four, adds to both parts of "(1, 2) + pi". Comparison goes
    // component by component, and a shorter value that matches so far is the smaller one. strcmp
    // compares bytes as unsigned, so 0xE9 comes after 'a'.
    const ValueCase cases[] = {
        // precedence and associativity
        {"1 + 2 * 3", {7}}, {"(1 + 2) * 3", {9}}, {"-2 * 3", {-6}}, {"2 - 3 - 4", {-5}},
        {"8 / 4 / 2", {1}}, {"7 % 4", {3}}, {"--3", {3}}, {"+ 4", {4}}, {".5 + 1e1", {10.5f}},
        // sequences, component-wise arithmetic without scalar broadcast
        {"(1, 2, 3) * 2", {2, 0, 0}}, {"(1, 2) + pi", {1 + kPi, 2 + kPi}}, {"1, 2, 3, 4", {1, 2, 3, 4}},
        {"-(1, 2)", {-1, -2}}, {"(4, 6) / 2", {2, kInf}},
        // swizzles
        {"(1, 2, 3).zyx", {3, 2, 1}}, {"(1, 2).z", {0}}, {"(1, 2, 3, 4).wwxx", {4, 4, 1, 1}},
        {"pi.y", {kPi}}, {"(1, 2).", {}},
        // comparisons
        {"1 = 1", {1}}, {"1 != 1", {0}}, {"2 < 3", {1}}, {"3 <= 3", {1}}, {"3 > 3", {0}}, {"3 >= 3", {1}},
        {"(1, 2) < (1, 3)", {1}}, {"(1, 2) < (1, 2, 0)", {1}}, {"(1, 2) = (1, 2)", {1}},
        {"1 + 1 = 2", {1}},
        // logic and the conditional
        {"1 and 0", {0}}, {"0 or 2", {1}}, {"not 0", {1}}, {"not 3", {0}}, {"1 and 1 or 0", {1}},
        {"1 ? 2 : 3", {2}}, {"0 ? 2 : 3", {3}}, {"0 ? 1 : 0 ? 2 : 3", {3}}, {"1 ? (1, 2) : 3", {1, 2}},
        // built-in functions
        {"true", {1}}, {"on", {1}}, {"false", {0}}, {"off", {0}}, {"pi", {kPi}},
        {"sq(2)", {4}}, {"s(0)", {0}}, {"sqr(3, 4)", {9, 16}}, {"sqrt(16)", {4}}, {"abs(-2, 3)", {2, 3}},
        {"exp(0)", {1}}, {"log(1)", {0}}, {"sin(0)", {0}}, {"cos(0)", {1}}, {"tan(0)", {0}},
        {"ceil(1.2)", {2}}, {"floor(-1.2)", {-2}}, {"asin(1)", {kPi / 2}, 1e-6f}, {"acos(1)", {0}},
        {"atan(1)", {kPi / 4}, 1e-6f}, {"pow(2, 10)", {1024}}, {"atan2(1, 0)", {kPi / 2}, 1e-6f},
        {"strcmp(\"ab\", \"abc\")", {-1}}, {"strcmp(\"b\", \"a\")", {1}}, {"strcmp(\"x\", \"x\")", {0}},
        {"strcmp(\"\xe9\", \"a\")", {1}},
        {"rad2deg(pi)", {180}, 1e-4f}, {"deg2turn(90)", {0.25f}}, {"deg2rad(180)", {kPi}, 1e-6f},
        {"rad2turn(pi)", {0.5f}, 1e-7f}, {"sqr(2) + 1", {5}},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.text);
        Evaluated result = EvaluateText(c.text);
        ASSERT_EQ(result.error, "");
        // Stops the test on a wrong count, since the loop below would otherwise compare components
        // that do not belong to the result.
        ASSERT_EQ(result.value.count, static_cast<int32_t>(c.components.size()));
        for (size_t i = 0; i < c.components.size(); ++i) {
            // Infinity needs its own test: the difference of two infinities is NaN, which no
            // tolerance accepts.
            if (std::isinf(c.components[i]))
                EXPECT_TRUE(std::isinf(result.value.v[i]));
            else
                EXPECT_NEAR(result.value.v[i], c.components[i], c.tolerance) << "component " << i;
        }
    }
}

// Small integers have a short road; what continues a number (point, exponent, more
// digits) and what follows an expression must take the usual one.
TEST(ExprEvaluator, IntegerLiteralsReadAsTheNumberReaderReadsThem) {
    // The large results are the nearest floats. Around 1234567890 floats lie 128 apart, which
    // gives 1234567936; around 12345678901 they lie 1024 apart, which gives 12345678848. In "12e"
    // the exponent without digits is read as part of the number and changes nothing.
    const std::pair<const char*, float> cases[] = {
        {"0", 0.0f},           {"7", 7.0f},           {"  42 \t", 42.0f},     {"007", 7.0f},
        {"999999999", 1e9f},   {"1234567890", 1234567936.0f},                 {"12.5", 12.5f},
        {"12.", 12.0f},        {"12e2", 1200.0f},     {"12E1", 120.0f},        {"12e", 12.0f},
        {"12345678901", 12345678848.0f},
        {"3+4", 7.0f},         {"10 / 4", 2.5f},      {"-3", -3.0f},           {"2 ? 5 : 6", 5.0f},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        Evaluated result = EvaluateText(text);
        ASSERT_EQ(result.error, "");
        ASSERT_EQ(result.value.count, 1);
        EXPECT_EQ(result.value.v[0], expected);
    }
    // 4000000000 is beyond the signed 32-bit range, so it must not pass through such an integer on
    // its way to a float.
    const Evaluated sequence = EvaluateText("(31, 32, 4000000000)");
    ASSERT_EQ(sequence.value.count, 3);
    EXPECT_EQ(sequence.value.v[2], 4e9f);
    EXPECT_EQ(EvaluateText("5x").error, "garbage at end of expression:'x'");
}

TEST(ExprEvaluator, RaisesItsMessages) {
    // Some messages follow from how the text is read. Equality is a single '=', so in "1 == 1" the
    // second one stands where an operand should begin. Both branches of a conditional are
    // evaluated, so "1 ? 2 : 1/0" fails although the first is chosen. A divisor very close to zero
    // counts as zero.
    const std::pair<const char*, const char*> cases[] = {
        {"", "bad numerical expression ''"},
        {"  *2", "bad numerical expression '*2'"},
        {"1 2", "garbage at end of expression:'2'"},
        {"1 == 1", "expected '('"},
        {"1 ! 2", "expected '='"},
        {"(1, 2).xxxxx", "too many elements in sequence"},
        {"(1, 2, 3), (4, 5)", "too many elements in sequence"},
        {"(1, 2) and 1", "not a scalar expression"},
        {"1 or (1, 2)", "not a scalar expression"},
        {"not (1, 2)", "not a scalar expression"},
        {"(1, 2) ? 1 : 0", "not a scalar expression"},
        {"1 ? 2 : 1/0", "division by zero"},
        {"1 / 0", "division by zero"},
        {"1 % 0.0000000001", "division by zero"},
        {"(1, 2) / (1, 0)", "division by zero"},
        {"foo(1)", "Unknown operand: foo"},
        {"nothing", "Unknown operand: nothing"},
        {"(1", "expected ')'"},
        {"1 ? 2", "expected ':'"},
        {"sin 1", "expected '('"},
        {"strcmp(\"a\", \"b)", "missing '\"'"},
        {"strcmp(a, \"b\")", "expected '\"'"},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(EvaluateText(text).error, message);
    }
}

TEST(ExprEvaluator, OperationsCarryTheComponentsBeyondTheCount) {
    Evaluated pi = EvaluateText("pi");
    // Compares bit patterns: 0x40490FDB is the float nearest to pi, and all four components must
    // hold it, not just the counted one.
    for (float component : pi.value.v) EXPECT_EQ(std::bit_cast<uint32_t>(component), 0x40490FDBu);
    // A longer value divided by a shorter one divides by the stored zero.
    Evaluated divided = EvaluateText("(1, 2) / 4");
    EXPECT_EQ(divided.value.count, 2);
    EXPECT_EQ(divided.value.v[0], 0.25f);
    // 4 is stored as 4, 0, 0, 0, so the second division is 2 / 0. It gives infinity and no error
    // because the divisor's count covers only its first component.
    EXPECT_TRUE(std::isinf(divided.value.v[1]));
    // sin keeps the components beyond the count of its argument.
    Evaluated sine = EvaluateText("sin(pi)");
    EXPECT_EQ(sine.value.count, 1);
    EXPECT_EQ(sine.value.v[3], pi.value.v[3]);
}

TEST(ExprEvaluator, NaNIsTrueAndComparesEqual) {
    cKRExprValue nan;
    nan.v[0] = std::numeric_limits<float>::quiet_NaN();
    nan.count = 1;
    EXPECT_TRUE(KRExprIsTrue(nan));
    // The square root of -1 is NaN, which is neither less nor greater than 5, so the equality test
    // comes out as 1.
    EXPECT_EQ(EvaluateText("sqrt(-1) = 5").value.v[0], 1.0f);  // unordered pairs count as equal
}

TEST(ExprEvaluator, RandomStaysInItsRange) {
    // The values are random, so the test can check the bounds and the count but no particular
    // number; both ends are allowed.
    for (int i = 0; i < 50; ++i) {
        Evaluated r = EvaluateText("rnd(2, 3)");
        ASSERT_EQ(r.value.count, 1);
        EXPECT_GE(r.value.v[0], 2.0f);
        EXPECT_LE(r.value.v[0], 3.0f);
    }
}

// Scales the first component by a factor that can be changed, so two objects of one class can be
// told apart by their results.
class Twice final : public cKRExprHandler {
public:
    cKRExprValue& Evaluate(cKRExprValue& out, const char** cursor, cKRExprEvaluator& evaluator) override {
        // out first receives the argument and then carries the result. Reading the argument also
        // moves the cursor past the closing parenthesis.
        KRExprParseArgument(evaluator, out, cursor);
        out.v[0] *= factor;
        return out;
    }
    float factor = 2;
};

TEST(ExprEvaluator, RegisteredFunctionsHideOlderOnes) {
    cKRExprEvaluator evaluator;
    // The evaluator is given the addresses of these locals, so they have to exist for as long as
    // they are registered and called.
    Twice twice, thrice;
    thrice.factor = 3;
    cKRExprValue value;
    evaluator.AddFunction("sin", &twice);  // hides the built-in
    EXPECT_EQ(KRExprEvaluate(evaluator, value, "sin(2)").v[0], 4.0f);
    evaluator.AddFunction("sin", &thrice);
    // The latest registration answers: 2 * 3 = 6. Taking it off by name and handler leaves the
    // older one in place.
    EXPECT_EQ(KRExprEvaluate(evaluator, value, "sin(2)").v[0], 6.0f);
    EXPECT_TRUE(evaluator.RemoveFunction("sin", &thrice));
    EXPECT_TRUE(evaluator.RemoveFunction("sin", &twice));
    // This handler has already been taken off; the built-in of the same name is not affected and
    // answers the next call.
    EXPECT_FALSE(evaluator.RemoveFunction("sin", &twice));
    EXPECT_EQ(KRExprEvaluate(evaluator, value, "sin(0)").v[0], 0.0f);
}

TEST(ExprEvaluator, DeepNestingFailsWithAMessage) {
    // Parentheses, signs and function arguments nest in different ways, and all three have to
    // respect the limit. The parentheses are never closed, but the depth error comes first.
    for (const char* unit : {"(", "-", "sqr("}) {
        std::string text;
        for (int i = 0; i < 1000; ++i) text += unit;
        text += "1";
        Evaluated result = EvaluateText(text.c_str());
        EXPECT_EQ(result.error, "expression nested too deeply (limit 200)") << unit;
    }
    // Moderate nesting still works.
    std::string text(40, '(');
    text += "1";
    text += std::string(40, ')');
    EXPECT_EQ(EvaluateText(text.c_str()).value.v[0], 1.0f);
}

TEST(ExprEvaluator, CursorFunctionsForHandlers) {
    const char* cursor = "  abc12_x";
    // Leading blanks are skipped and letters and digits taken; the underscore ends the name, and
    // the cursor stays on it.
    EXPECT_EQ(KRExprReadIdentifier(&cursor), "abc12");
    EXPECT_STREQ(cursor, "_x");
    cursor = " \"q\" rest";
    // The quotes are dropped, and the cursor ends just behind the closing one, with the blank
    // still to be read.
    EXPECT_EQ(KRExprReadQuotedString(&cursor), "q");
    EXPECT_STREQ(cursor, " rest");
    cKRExprValue pair;
    pair.count = 2;
    // Truth is defined for a single component; a pair raises an error rather than being judged by
    // its first part.
    EXPECT_THROW(KRExprIsTrue(pair), cError);
}

}  // namespace
