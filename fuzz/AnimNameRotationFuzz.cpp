// Names and rotation values as content records bring them: the bytes up to the first zero
// are a bone or channel name, the bytes after it a Euler order code, a slerp factor and
// quaternions and a matrix of any bit patterns. Name ids ignore ASCII case, mirroring twice
// gives the name back, and every conversion answers its order code without reading or
// writing out of bounds.
#include "animation/common/NameId.h"
#include "animation/common/RotationFunctions.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr size_t kFloatCount = 1 + 4 + 4 + 9 + 3;

void CheckName(const std::string& name) {
    std::string upper = name;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (NameToIdNoCase(name.c_str()) != NameToIdNoCase(upper.c_str())) std::abort();
    if (name.empty() && NameToIdNoCase(name.c_str()) != 0) std::abort();
    std::string mirrored, back;
    MirrorSideName(name.c_str(), mirrored);
    MirrorSideName(mirrored.c_str(), back);
    if (back != name || mirrored.size() != name.size()) std::abort();
}

uint32_t CodeOf(const float* euler) {
    uint32_t code = 0;
    std::memcpy(&code, &euler[3], sizeof code);
    return code;
}

void CheckRotations(const uint8_t* data, size_t size) {
    uint32_t code = 0;
    float values[kFloatCount] = {};
    const size_t codeBytes = std::min(size, sizeof code);
    std::memcpy(&code, data, codeBytes);
    std::memcpy(values, data + codeBytes, std::min(size - codeBytes, sizeof values));
    const float t = values[0];
    const float* a = &values[1];
    const float* b = &values[5];
    const float* m = &values[9];
    const float* axis = &values[18];
    float out[4], euler[4], matrix[9];
    QuatSlerp(out, t, a, b);
    QuatMultiply(out, a, b);
    QuatInverse(out, a);
    QuatFromAngleAxis(out, axis, 1, t);
    QuatToMatrix(matrix, 3, a);
    QuatToEuler(euler, a, code);
    if (CodeOf(euler) != code) std::abort();
    MatrixToEuler(euler, m, code);
    if (CodeOf(euler) != code) std::abort();
    Matrix3Multiply(matrix, m, matrix);
    GetFloatTolerance(code);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint8_t* end = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    const size_t nameLength = end ? size_t(end - data) : size;
    CheckName(std::string(reinterpret_cast<const char*>(data), nameLength));
    const size_t rest = end ? nameLength + 1 : size;
    CheckRotations(data + rest, size - rest);
    return 0;
}
