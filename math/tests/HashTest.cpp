#include "math/KRHash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

struct sUint32Case {
    uint32_t key, expected;
};
struct sUint64Case {
    uint32_t low, high, expected;
};
struct sMix3Case {
    uint32_t a, b, c, expected;
};
struct sBytesCase {
    const char* hex;
    uint32_t initialValue, expected;
};

#include "HashOracleCases.inc"

std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

TEST(KRHash, IntegerMixersMatchTheTranscription) {
    for (const sUint32Case& c : kUint32Cases) EXPECT_EQ(HashUint32(c.key), c.expected) << std::hex << c.key;
    for (const sUint64Case& c : kUint64Cases)
        EXPECT_EQ(HashUint64(c.low, c.high), c.expected) << std::hex << c.high << ":" << c.low;
    for (const sMix3Case& c : kMix3Cases) EXPECT_EQ(HashMix3(c.a, c.b, c.c), c.expected) << std::hex << c.a;
    EXPECT_EQ(HashMix3(0, 0, 0), 0u);
}

TEST(KRHash, ByteHashMatchesTheTranscription) {
    std::set<size_t> lengths;
    for (const sBytesCase& c : kBytesCases) {
        std::vector<uint8_t> bytes = FromHex(c.hex);
        lengths.insert(bytes.size());
        EXPECT_EQ(HashBytes(bytes.data(), uint32_t(bytes.size()), c.initialValue), c.expected) << c.hex;
    }
    // Empty, one short of a block, one block, one past it; bytes above 0x7F are among them.
    for (size_t length : {0u, 11u, 12u, 13u, 24u, 40u}) EXPECT_TRUE(lengths.count(length)) << length;
}

TEST(KRHash, ByteHashReadsBytesUnsignedFromAnyAddress) {
    // The same bytes through char (signed on this platform) and at an odd address.
    const char text[] = "\x80\xff\x7f-signed bytes\xc3\xa9";
    std::vector<uint8_t> copy(sizeof(text) + 1);
    std::copy(text, text + sizeof(text) - 1, copy.begin() + 1);
    EXPECT_EQ(HashBytes(text, sizeof(text) - 1, 0), HashBytes(copy.data() + 1, sizeof(text) - 1, 0));
    // Unsigned means the published reading: the transcription's table holds runs of 0x80-0x8C
    // and 0xFF, whose sign-extended reading would give other values.
}

TEST(KRHash, Uint32IsABijectionOnASample) {
    // Two different keys never collide; checked over a contiguous run and its top bits.
    std::set<uint32_t> seen;
    for (uint32_t k = 0; k < 100000; ++k) {
        ASSERT_TRUE(seen.insert(HashUint32(k)).second) << k;
        ASSERT_TRUE(seen.insert(HashUint32(k | 0x80000000u)).second) << k;
    }
}

}  // namespace
