/*
 * Checks a 128-bit checksum register in four ways: against fixed values, against its
 * multiplication table, against the slower bytewise form and against itself when the input is
 * split. A register has to be filled before use, by a reset or by hand, then takes any number of
 * updates, and is read out as words and text. The helpers wrap that order so that tests can
 * compare plain strings.
 */
#include "content/NQContentChecksum.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// Four 32-bit words give 32 hex digits, so the buffer's 33rd character holds the closing null.
std::string Text(const sNQChecksumRegister& reg) {
    uint32_t words[4];
    char text[33];
    NQChecksumToWords(reg, words);
    NQChecksumWordsToText(words, text);
    return text;
}

std::string ChecksumOf(const std::string& data) {
    sNQChecksumRegister reg;
    NQChecksumReset(reg);
    NQChecksumUpdate(reg, reinterpret_cast<const uint8_t*>(data.data()), data.size());
    return Text(reg);
}

}  // namespace

// Values from content/tests/checksum.py, a bit-at-a-time model with Python's big integers.
TEST(ContentChecksum, MatchesTheIndependentModel) {
    EXPECT_EQ(ChecksumOf(""), "ffffffffffffffffffffffffffffffff");
    EXPECT_EQ(ChecksumOf("123456789"), "ffffffffffff9a0e870396109919b452");
    EXPECT_EQ(ChecksumOf("The Zums 2"), "ffffffffffa9992babccbdfcbbc9f9e3");
}

TEST(ContentChecksum, TableIsTheGeneratorTimesEachByte) {
    const sNQChecksumRegister* table = NQChecksumTable();
    sNQChecksumRegister zero = {};
    EXPECT_EQ(std::memcmp(table[0].bytes, zero.bytes, kNQChecksumBytes), 0);
    EXPECT_EQ(std::memcmp(table[1].bytes, kNQChecksumGenerator, kNQChecksumBytes), 0);
    // x^128 * x = the generator's low part shifted once: 0x87 << 1 = 0x10e.
    EXPECT_EQ(table[2].bytes[14], 0x01);
    // Byte 15 is the least significant, so 0x10e is split into 0x01 in byte 14 and 0x0e here.
    EXPECT_EQ(table[2].bytes[15], 0x0e);
}

// Both 16-byte forms (with the processor's carry-less multiply where it has one, and with
// shifts only) agree with the table form for every length and alignment.
TEST(ContentChecksum, FastPathEqualsTheTableForm) {
    // The fixed seed repeats the same data and registers in every run, so a failing length can be
    // reproduced.
    std::mt19937 random(7);
    std::vector<uint8_t> data(1 << 20);
    for (auto& b : data) b = uint8_t(random());
    using tUpdate = void (*)(sNQChecksumRegister&, const uint8_t*, size_t);
    const std::pair<const char*, tUpdate> kForms[] = {{"production", NQChecksumUpdate},
                                                      {"shifts", NQChecksumUpdateByShifts}};
    for (const auto& [name, update] : kForms) {
        auto check = [&](size_t offset, size_t length) {
            sNQChecksumRegister fast, slow;
            // Both registers start from the same random state, so the forms must agree from there
            // and not just after a reset.
            for (size_t i = 0; i < kNQChecksumBytes; ++i) fast.bytes[i] = slow.bytes[i] = uint8_t(random());
            update(fast, data.data() + offset, length);
            NQChecksumUpdateBytewise(slow, data.data() + offset, length);
            ASSERT_EQ(Text(fast), Text(slow)) << name << " offset " << offset << " length " << length;
        };
        for (size_t length = 0; length <= 300; ++length) check(length % 7, length);
        // Offset 3 with size minus 3 ends exactly at the buffer's last byte.
        for (size_t length : {size_t(4096), size_t(65537), data.size() - 3}) check(3, length);
    }
}

TEST(ContentChecksum, FeedingInPiecesEqualsFeedingAtOnce) {
    std::string data(1000, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 37);
    sNQChecksumRegister pieces;
    NQChecksumReset(pieces);
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
    NQChecksumUpdate(pieces, bytes, 5);
    // Starting 5 bytes in puts this piece off the 16-byte grid of a single pass.
    NQChecksumUpdate(pieces, bytes + 5, 600);
    NQChecksumUpdate(pieces, bytes + 605, data.size() - 605);
    EXPECT_EQ(Text(pieces), ChecksumOf(data));
}

TEST(ContentChecksum, WordsAndTextReadTheRegisterMostSignificantFirst) {
    sNQChecksumRegister reg;
    for (size_t i = 0; i < kNQChecksumBytes; ++i) reg.bytes[i] = uint8_t(i == 0 ? 0x0A : i);
    uint32_t words[4];
    NQChecksumToWords(reg, words);
    EXPECT_EQ(words[0], 0x0A010203u);
    EXPECT_EQ(words[3], 0x0C0D0E0Fu);
    EXPECT_EQ(Text(reg), "0a0102030405060708090a0b0c0d0e0f");
}
