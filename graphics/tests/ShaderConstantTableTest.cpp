/*
 * Builds shader token streams by hand and checks what the constant table reader makes of them. A
 * helper packs named constants into a table inside a comment token, and the tests pass its output,
 * intact or damaged, to the table class and the reader beneath it. A stream without a table must
 * give an empty result, while a broken table must be refused.
 */
#include "framework/com/KRAutoRef.h"
#include "graphics/base/KRGraphic4Error.h"
#include "graphics/shaders/KRGraphic4ShaderConstantTable.h"
#include "platform/d3d9/ShaderConstantTableReader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace nKRGraphic4;

struct sHandMade {
    const char* name;
    uint16_t set, index, count, cls, type, rows, columns;
};

// Version token, a "CTAB" comment holding the constants as a compiler lays them out, end.
std::vector<uint32_t> TokensWithTable(const std::vector<sHandMade>& constants, uint32_t claimedCount = 0) {
    // Offsets count from the start of the table, just after the CTAB tag: a 28-byte header, 20
    // bytes per constant, 16 per type, then the names. A single constant has its entry at 28, its
    // type at 48 and its name at 64.
    const uint32_t infoOffset = 28, typeOffset = infoOffset + 20 * uint32_t(constants.size());
    uint32_t nameOffset = typeOffset + 16 * uint32_t(constants.size());
    std::vector<uint8_t> bytes(nameOffset);
    // Both lambdas index bytes anew on each call, so they stay valid after the insert below moves
    // the vector's storage.
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&bytes[at], &v, 4); };
    auto put16 = [&](size_t at, uint16_t v) { std::memcpy(&bytes[at], &v, 2); };
    put32(0, 28);
    // A nonzero claimedCount replaces the true count, which lets a test build a header that lies.
    put32(12, claimedCount ? claimedCount : uint32_t(constants.size()));
    put32(16, infoOffset);
    for (size_t i = 0; i < constants.size(); ++i) {
        const sHandMade& c = constants[i];
        const size_t info = infoOffset + 20 * i, type = typeOffset + 16 * i;
        put32(info, nameOffset);
        put16(info + 4, c.set);
        put16(info + 6, c.index);
        put16(info + 8, c.count);
        put32(info + 12, uint32_t(type));
        put16(type, c.cls);
        put16(type + 2, c.type);
        put16(type + 4, c.rows);
        put16(type + 6, c.columns);
        put16(type + 8, 1);
        // The name goes in with its zero byte and nameOffset grows by the same length, so it again
        // equals bytes.size() for the next constant.
        bytes.insert(bytes.end(), c.name, c.name + std::strlen(c.name) + 1);
        nameOffset += uint32_t(std::strlen(c.name) + 1);
    }
    bytes.resize((bytes.size() + 3) / 4 * 4);
    // The upper half of the comment token is its length in dwords, counting the tag but not the
    // token itself. For one constant named "a", 66 bytes are padded to 68, which is 17 dwords, so
    // the length is 18.
    std::vector<uint32_t> tokens{0xFFFE0200, 0xFFFE | uint32_t(bytes.size() / 4 + 1) << 16, 0x42415443};
    const size_t at = tokens.size();
    tokens.resize(at + bytes.size() / 4);
    std::memcpy(&tokens[at], bytes.data(), bytes.size());
    tokens.push_back(0xFFFF);
    return tokens;
}

TEST(ShaderConstantTable, SortedByNameWithoutRowMatricesAndWithSamplers) {
    const auto tokens = TokensWithTable({{"zeta", 2, 4, 1, kKRClassVector, 3, 1, 4},
                                         {"rowmat", 2, 8, 4, kKRClassMatrixRows, 3, 4, 4},
                                         {"alpha", 2, 0, 4, kKRClassMatrixColumns, 3, 4, 3},
                                         {"texB", 3, 2, 1, kKRClassObject, 12, 1, 1},
                                         {"beta", 0, 1, 1, kKRClassScalar, 1, 1, 1},
                                         {"texA", 3, 5, 1, kKRClassObject, 14, 1, 1}});
    cKRAutoRef<cIShaderConstantTable> table;
    table.Adopt(cShaderConstantTable::Create(tokens.data(), tokens.size()));
    // Six entries go in: rowmat is dropped and the two kKRClassObject entries become samplers,
    // which leaves three.
    ASSERT_EQ(table->GetConstantCount(), 3u);
    sShaderConstant c;
    const char* order[] = {"alpha", "beta", "zeta"};
    for (uint32_t i = 0; i < 3; ++i) {
        table->GetConstant(&c, i);
        EXPECT_STREQ(c.name, order[i]);
    }
    table->FindConstant(&c, "alpha");
    EXPECT_EQ(c.kind, 2);
    EXPECT_EQ(c.matrixRows, 4);
    EXPECT_EQ(c.matrixColumns, 3);
    EXPECT_EQ(c.registerCount, 4);
    table->FindConstant(&c, "zeta");
    EXPECT_EQ(c.kind, 1);
    EXPECT_EQ(c.vectorColumns, 4);
    EXPECT_EQ(c.registerIndex, 4);
    table->FindConstant(&c, "rowmat");
    EXPECT_EQ(c.name, nullptr);
    EXPECT_EQ(c.registerCount, 0);
    table->GetConstant(&c, 3);
    EXPECT_EQ(c.name, nullptr);

    ASSERT_EQ(table->GetSamplerCount(), 2u);
    sShaderSampler s;
    table->GetSampler(&s, 0);
    EXPECT_STREQ(s.name, "texA");
    table->FindSampler(&s, "texB");
    ASSERT_EQ(s.count, 1);
    EXPECT_EQ(s.registers[0], 2);
    table->FindSampler(&s, "none");
    EXPECT_EQ(s.name, nullptr);
    EXPECT_EQ(s.count, 0);
}

TEST(ShaderConstantTable, TokensWithoutATableGiveAnEmptyOne) {
    // The comment token announces one dword that is not the CTAB tag, so it has to be skipped as
    // an ordinary comment.
    const uint32_t tokens[] = {0xFFFE0101, 0x0001FFFE, 0x12345678, 0xFFFF};
    cKRAutoRef<cIShaderConstantTable> table;
    table.Adopt(cShaderConstantTable::Create(tokens, std::size(tokens)));
    EXPECT_EQ(table->GetConstantCount(), 0u);
}

TEST(ShaderConstantTable, MalformedTablesAreRefused) {
    // At 20 bytes each the claimed entries need 0x140000000 bytes, which does not fit in 32 bits,
    // so a size check must not wrap.
    auto tooMany = TokensWithTable({{"a", 2, 0, 1, 0, 3, 1, 1}}, 0x10000000);
    auto badName = TokensWithTable({{"a", 2, 0, 1, 0, 3, 1, 1}});
    // Three tokens precede the table and its dword 7 is byte 28. The offset is so near the 32-bit
    // limit that adding 16 to it would wrap to 0.
    badName[3 + 7] = 0xFFFFFFF0;  // the first constant's name offset
    auto cut = TokensWithTable({{"a", 2, 0, 1, 0, 3, 1, 1}});
    cut.resize(5);  // the comment claims more tokens than remain
    for (const auto* tokens : {&tooMany, &badName, &cut}) {
        std::vector<sKRShaderConstantDesc> out;
        std::string error;
        EXPECT_FALSE(KRReadShaderConstantTable(tokens->data(), tokens->size(), &out, &error));
        EXPECT_FALSE(error.empty());
        EXPECT_THROW(cShaderConstantTable::Create(tokens->data(), tokens->size()), nBQGraphic4::cD3DException);
    }
}

}  // namespace
