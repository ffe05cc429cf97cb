#include "framework/text/KRDisplayText.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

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

// The end of the ASCII bytes from at on, eight at a time while no high bit is set.
size_t AsciiRunEnd(std::string_view text, size_t at) {
    constexpr uint64_t kHighBits = 0x8080808080808080ull;
    for (uint64_t word = 0; text.size() - at >= sizeof word; at += sizeof word) {
        std::memcpy(&word, text.data() + at, sizeof word);
        if (word & kHighBits) break;
    }
    while (at < text.size() && uint8_t(text[at]) < 0x80u) ++at;
    return at;
}

}  // namespace

// Valid bytes are copied a run at a time, up to each invalid byte: names are mostly ASCII.
std::string KRDisplayText(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    size_t copied = 0;  // bytes before this are in text
    for (size_t at = AsciiRunEnd(bytes, 0); at < bytes.size(); at = AsciiRunEnd(bytes, at)) {
        const size_t length = ValidSequenceLength(bytes, at);
        if (length != 0) {
            at += length;
            continue;
        }
        text.append(bytes.substr(copied, at - copied));
        text += kReplacement;
        copied = ++at;
    }
    text.append(bytes.substr(copied));
    return text;
}
