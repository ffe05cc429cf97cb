/*
 * Turns property values into other text forms: old blank-separated vectors become comma-separated,
 * and names gain a resource group or, with group 0, lose it.
 */
#include "materials/definitions/MaterialValueForms.h"

#include "framework/text/KRString.h"
#include "scenegraph/persist/SGResourceNames.h"

namespace {

constexpr size_t kMinBracketedBytes = 5;

bool IsOpening(char c) { return c == '(' || c == '['; }
bool IsClosing(char c) { return c == ')' || c == ']'; }

}  // namespace

std::string MaterialNormalizeValue(const std::string& value) {
    std::string out = value;
    if (out.size() >= kMinBracketedBytes && IsOpening(out.front()) && IsClosing(out.back()) &&
        out.find(',') == std::string::npos)
        out = out.substr(1, out.size() - 2);
    const size_t start = out.find_first_not_of(' ');
    if (start == std::string::npos) return out;
    // After the brackets go, "[ 0.5  1 ]" is " 0.5  1 " and ends as " 0.5, 1 ": leading and
    // trailing blanks stay, and a run's later blanks stay behind its comma.
    for (size_t i = start; i < out.size(); ++i) {
        if (out[i] != ' ') continue;
        size_t end = i;
        while (end < out.size() && out[end] == ' ') ++end;
        if (end < out.size()) out[i] = ',';
        i = end;
    }
    return out;
}

std::string MaterialQualifyValue(const char* value, uint32_t group) {
    cKRString out;
    SGResourceKeyToName(&out, value, group, nullptr);
    return std::string(out.Data(), out.Length());
}

std::string MaterialGroupFreeValue(const char* value) { return MaterialQualifyValue(value, 0); }
