#include "framework/text/KRDisplayText.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

bool IsContinuation(uint8_t byte) { return (byte & 0xC0u) == 0x80u; }

// The length of the valid sequence at text[at], 0 when the byte there starts none. The
// second byte's range rules out overlong forms, surrogates and code points past U+10FFFF.
size_t ValidSequenceLength(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return uint8_t(text[at + i]); };
    const uint8_t lead = byte(0);
    if (lead < 0x80u) return 1;
    size_t length = 0;
    uint8_t low = 0x80u, high = 0xBFu;
    if (lead >= 0xC2u && lead <= 0xDFu) {
        length = 2;
    } else if (lead >= 0xE0u && lead <= 0xEFu) {
        length = 3;
        if (lead == 0xE0u) low = 0xA0u;   // overlong below U+0800
        if (lead == 0xEDu) high = 0x9Fu;  // surrogates U+D800-U+DFFF
    } else if (lead >= 0xF0u && lead <= 0xF4u) {
        length = 4;
        if (lead == 0xF0u) low = 0x90u;   // overlong below U+10000
        if (lead == 0xF4u) high = 0x8Fu;  // past U+10FFFF
    } else {
        return 0;
    }
    if (text.size() - at < length) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (size_t i = 2; i < length; ++i)
        if (!IsContinuation(byte(i))) return 0;
    return length;
}

}  // namespace

std::string KRDisplayText(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (size_t at = 0; at < bytes.size();) {
        const size_t length = ValidSequenceLength(bytes, at);
        if (length == 0) {
            text += kReplacement;
            ++at;
        } else {
            text.append(bytes.substr(at, length));
            at += length;
        }
    }
    return text;
}
