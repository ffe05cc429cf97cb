#pragma once
#include <string>

class cIKRCommandParser;

// One value text of a layout condition evaluated as a single number, without side effects:
// the parser's variables are read (never set) into the text, then the expression language's
// numbers, operators and built-in functions evaluate it. No command runs and no function a
// component registered with the parser is called. False, with the reason, when the text is
// not exactly one scalar; no error escapes.
bool NQEvaluateConditionScalar(cIKRCommandParser* variables, const std::string& text, float* out,
                               std::string* reason);

// The scalar as the comparisons need it: rounded to the nearest integer (ties to even);
// false when it lies outside the type's range or is not a number.
bool NQScalarToSint32(float value, int32_t* out);
bool NQScalarToUint32(float value, uint32_t* out);
