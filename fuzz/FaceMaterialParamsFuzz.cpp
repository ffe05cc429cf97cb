// Reads arbitrary texts as the parameters a face material records ("paramAge",
// "paramGender", "cafNumOverlays"; material definitions come from content packages): the
// codes taken must be an age code and a gender bit, a refusal must say why, the overlay
// count must stay within its cap, and every number must read as C's strtoll reads it
// wherever that does not overflow.
#include "FuzzOptions.h"
#include "characters/faces/NQFaceCodes.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// The reading a number text must give with the cap: strtoll's, or +-(cap + 1) past it.
void FaceMaterialParamsFuzzCheckNumber(const std::string& text, int64_t cap) {
    errno = 0;
    const long long expected = std::strtoll(text.c_str(), nullptr, 10);
    const int64_t read = NQFaceDecimal(text.c_str(), cap);
    if (errno == ERANGE || expected > cap || expected < -cap) {
        if (read != cap + 1 && read != -(cap + 1)) std::abort();
        return;
    }
    if (read != expected) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return KRFuzzDefaultMaxLen(argc, argv, 256); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The first byte picks the cap; the rest is three texts parted by NUL bytes.
    const uint32_t cap = data[0];
    std::string texts[3];
    size_t at = 0;
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == 0) {
            if (++at == 3) break;
            continue;
        }
        texts[at].push_back(char(data[i]));
    }
    int32_t age = -1, gender = -1;
    std::string reason;
    if (NQReadFaceMaterialCodes(texts[0].c_str(), texts[1].c_str(), &age, &gender, &reason)) {
        if (!((age >= 0 && age <= 5) || age == 7) || (gender != 0 && gender != 1)) std::abort();
    } else if (reason.empty()) {
        std::abort();
    }
    if (NQReadFaceOverlayCount(texts[2].c_str(), cap) > cap) std::abort();
    for (const std::string& text : texts) FaceMaterialParamsFuzzCheckNumber(text, INT32_MAX);
    FaceMaterialParamsFuzzCheckNumber(texts[2], cap);
    return 0;
}
