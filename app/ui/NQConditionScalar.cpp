/*
 * Turns a condition's value text into one float, and such a float into a 32-bit integer for
 * comparison. Variables are expanded first, then a fresh evaluator works on the result; framework
 * exceptions become a false return with a reason.
 */
#include "app/ui/NQConditionScalar.h"

#include "framework/com/KRExceptionBase.h"
#include "framework/script/IKRCommandParser.h"
#include "framework/script/KRExprEvaluator.h"
#include "framework/text/KRString.h"

#include <cmath>
#include <cstdint>

bool NQEvaluateConditionScalar(cIKRCommandParser* variables, const std::string& text, float* out,
                               std::string* reason) {
    if (!out) return false;
    try {
        cKRString expanded{std::string_view(text)};
        if (variables) variables->ExpandVariables(expanded, true);
        // An evaluator of its own knows only the language's built-in functions.
        cKRExprEvaluator evaluator;
        cKRExprValue value;
        KRExprEvaluate(evaluator, value, expanded.CStr());
        // A result with several numbers is refused, so its first one is not taken for the whole.
        if (value.count != 1) {
            if (reason) *reason = "\"" + text + "\" is not a scalar expression";
            return false;
        }
        *out = value.v[0];
        return true;
    } catch (const cIKRExceptionBase& error) {
        if (reason) *reason = "\"" + text + "\": " + error.GetMessage();
        return false;
    }
}

namespace {

// The limits are compared as doubles, which hold them exactly; as a float, 4294967295 would become
// 4294967296 and let a value through that the cast cannot hold. With ties to even, 2.5 gives 2 and
// 3.5 gives 4, and -0.4 gives zero, which still fits the unsigned range.
bool RoundWithin(float value, double low, double high, double* out) {
    if (!std::isfinite(value)) return false;
    const double rounded = std::nearbyint(double(value));
    if (rounded < low || rounded > high) return false;
    *out = rounded;
    return true;
}

}  // namespace

bool NQScalarToSint32(float value, int32_t* out) {
    double rounded = 0;
    if (!out || !RoundWithin(value, double(INT32_MIN), double(INT32_MAX), &rounded)) return false;
    *out = int32_t(rounded);
    return true;
}

bool NQScalarToUint32(float value, uint32_t* out) {
    double rounded = 0;
    if (!out || !RoundWithin(value, 0.0, double(UINT32_MAX), &rounded)) return false;
    *out = uint32_t(rounded);
    return true;
}
