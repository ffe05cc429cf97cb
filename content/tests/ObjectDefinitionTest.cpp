/*
 * Checks how cNQObjectDefinition moves between numbered fields and a little-endian record. Record
 * builds the input bytes, ReadFrom and Written pass them through a memory stream, and the tests
 * compare fields, names and output bytes. The record has 64 name bytes, a 32-bit version at offset
 * 64 and 16-bit fields from offset 68 on, starting with field 2, so field f lies at 68 + 2 * (f -
 * 2).
 */
#include "content/NQObjectDefinition.h"
#include "framework/com/KRAutoRef.h"
#include "framework/files/KRByteOrder.h"
#include "framework/files/KRMemoryStream.h"
#include "resdb/tests/MemoryTestRecord.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A record as the game stores it: 64 name bytes, the version, then the given fields.
std::vector<uint8_t> Record(const std::string& name, int32_t version, uint32_t fieldCount, int16_t base) {
    // Zero-filled, so a short name is padded with zeros, while a 64-byte name has no terminator at
    // all.
    std::vector<uint8_t> bytes(64 + 4 + 2 * size_t(fieldCount), 0);
    std::copy(name.begin(), name.begin() + std::min<size_t>(name.size(), 64), bytes.begin());
    KRWriteLE32(bytes.data() + 64, uint32_t(version));
    for (uint32_t i = 0; i < fieldCount; ++i) {
        const uint16_t value = uint16_t(base + int16_t(i));
        bytes[68 + 2 * i] = uint8_t(value);
        bytes[69 + 2 * i] = uint8_t(value >> 8);
    }
    return bytes;
}

cKRAutoRef<cNQObjectDefinition> Fresh() { return cKRAutoRef<cNQObjectDefinition>(new cNQObjectDefinition); }

// Memory streams in little-endian order, as package records are.
bool ReadFrom(cNQObjectDefinition* object, const std::vector<uint8_t>& bytes) {
    cKRMemoryStream stream;
    stream.WriteBytes(bytes.data(), uint32_t(bytes.size()));
    return object->Read(stream.GetIStream());
}

std::vector<uint8_t> Written(cNQObjectDefinition* object) {
    cKRMemoryStream stream;
    EXPECT_TRUE(object->Write(stream.GetOStream()));
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetSize());
}

}  // namespace

TEST(ObjectDefinition, ReadsEachFormatVersion) {
    struct sCase {
        int32_t version;
        uint32_t storedFields;
        int32_t field79, field80, field107, wide210;
    };
    // Field i+2 holds 1000+i in the record; fields not read keep 5 from before.
    const sCase cases[] = {
        {136, 78, 1077, 0, 0, 1},            {137, 106, 1077, 1078, 1105, 1},
        {139, 106, 1077, 1078, 1105, 1},     {140, 106, 1077, 1078, 1105, int32_t(1062u | (1063u << 16))},
        {141, 106, 5, 5, 5, int32_t(5u | (5u << 16))}, {0, 106, 5, 5, 5, 1},
    };
    for (const sCase& c : cases) {
        auto object = Fresh();
        for (uint32_t i = 2; i < 108; ++i) object->SetField(i, 5);
        ASSERT_TRUE(ReadFrom(object, Record("Chair", c.version, c.storedFields, 1000)));
        EXPECT_EQ(object->GetFieldValue(201), c.version) << c.version;
        EXPECT_EQ(object->GetFieldValue(79), c.field79) << c.version;
        EXPECT_EQ(object->GetFieldValue(80), c.field80) << c.version;
        EXPECT_EQ(object->GetFieldValue(107), c.field107) << c.version;
        EXPECT_EQ(object->GetFieldValue(210), c.wide210) << c.version;
    }
}

TEST(ObjectDefinition, NameStopsAtTheFieldEnd) {
    auto object = Fresh();
    ASSERT_TRUE(ReadFrom(object, Record(std::string(64, 'n'), 140, 106, 0)));
    cKRString name;
    object->GetName(&name);
    EXPECT_EQ(name.Length(), 63u);

    // Writing a 70-character name stores 64 bytes; reading it back keeps 63.
    cKRString longName(std::string(70, 'x').c_str());
    object->SetName(&longName);
    auto reread = Fresh();
    ASSERT_TRUE(ReadFrom(reread, Written(object)));
    reread->GetName(&name);
    EXPECT_EQ(name.View(), std::string(63, 'x'));
}

TEST(ObjectDefinition, WritesTheNewestFormatWhateverWasRead) {
    auto object = Fresh();
    ASSERT_TRUE(ReadFrom(object, Record("Lamp", 136, 78, 300)));
    const std::vector<uint8_t> out = Written(object);
    // 280 is 68 bytes of name and version plus 106 fields of two bytes.
    ASSERT_GE(out.size(), 280u);
    EXPECT_EQ(KRReadLE32(out.data() + 64), 140u);
    EXPECT_EQ(KRReadLE16(out.data() + 68), 300u);         // field 2
    EXPECT_EQ(KRReadLE16(out.data() + 68 + 2 * 78), 0u);  // field 80, absent in format 136
    // The input held 300 + 62 = 362 here, but reading format 136 replaced it.
    EXPECT_EQ(KRReadLE16(out.data() + 68 + 2 * 62), 1u);  // field 64: wide field 210 = 1
}

TEST(ObjectDefinition, WideFieldsOverlayTheirPairs) {
    auto object = Fresh();
    EXPECT_TRUE(object->SetField(210, 0x00020001));
    EXPECT_EQ(object->GetFieldValue(64), 1);
    EXPECT_EQ(object->GetFieldValue(65), 2);
    // A number with no field of the requested kind answers -1, and GetField also puts -1 in its
    // output when it returns false.
    EXPECT_EQ(object->GetShortField(205), -1);
    EXPECT_EQ(object->GetFieldValue(108), -1);
    int32_t out = 0;
    EXPECT_FALSE(object->GetField(200, out));
    EXPECT_EQ(out, -1);
    EXPECT_FALSE(object->SetField(211, 1));
    // Asking for the second half of a pair can give the address of its first half, as with 14 and
    // 15, but 64 and 65 keep separate addresses although field 210 covers both.
    EXPECT_EQ(object->GetFieldAddress(15), object->GetFieldAddress(14));
    EXPECT_EQ(object->GetFieldAddress(202), object->GetFieldAddress(14));
    EXPECT_NE(object->GetFieldAddress(65), object->GetFieldAddress(64));
    EXPECT_EQ(object->GetFieldAddress(108), nullptr);
    object->SetField(11, -1);
    EXPECT_TRUE(object->IsField10Zero());
    // Field 11 is -1 already, but the answer stays false while field 10 is 0.
    EXPECT_FALSE(object->IsField11MinusOne());
    object->SetField(10, 3);
    EXPECT_TRUE(object->IsField11MinusOne());
    // Only the low 16 bits, 0xAB12, are kept. The high byte is signed, so 0xAB gives 171 - 256 =
    // -85.
    object->SetField(11, int32_t(0xFFFFAB12));
    int32_t high = 0, low = 0;
    object->SplitField11(high, low);
    EXPECT_EQ(high, -85);
    EXPECT_EQ(low, 0x12);
    EXPECT_EQ(object->ComposeByte(0x7, 0x1234), 0x0734);
}

TEST(ObjectDefinition, ShortRecordKeepsTheFieldsItDelivered) {
    auto object = Fresh();
    // Ten values from 50 fill fields 2 to 11, so field 11 holds 50 + 9 = 59. The record ends early
    // for format 140, yet Read returns true.
    auto bytes = Record("Cut", 140, 10, 50);
    ASSERT_TRUE(ReadFrom(object, bytes));
    EXPECT_EQ(object->GetFieldValue(11), 59);
    EXPECT_EQ(object->GetFieldValue(12), 0);
}

// A memory stream's field list is read in one piece, a record's field by field: both give
// the same fields for every format, whole or cut anywhere in the fields.
TEST(ObjectDefinition, MemoryAndRecordStreamsReadTheSameFields) {
    for (int32_t version : {136, 137, 140, 141}) {
        const std::vector<uint8_t> whole = Record("Lamp", version, 106, 300);
        // The cuts leave no field (68), half a field (69), 41 whole fields (150), exactly the 78
        // fields of format 136 (224), one byte more, and one byte less than the whole 280.
        for (size_t length : {whole.size(), size_t(68), size_t(69), size_t(70 + 2 * 40), size_t(68 + 2 * 78),
                              size_t(68 + 2 * 78 + 1), whole.size() - 1}) {
            const std::vector<uint8_t> bytes(whole.begin(), whole.begin() + long(length));
            auto fromMemory = Fresh();
            ASSERT_TRUE(ReadFrom(fromMemory, bytes));
            auto fromRecord = Fresh();
            cKRAutoRef<cMemoryTestRecord> record;
            record.Adopt(new cMemoryTestRecord(1, bytes));
            ASSERT_TRUE(fromRecord->Read(record->GetIStream()));
            for (uint32_t field = 0; field < 212; ++field)
                ASSERT_EQ(fromMemory->GetFieldValue(field), fromRecord->GetFieldValue(field))
                    << "version " << version << " length " << length << " field " << field;
        }
    }
}
