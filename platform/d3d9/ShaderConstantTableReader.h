#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The constant table a compiler embeds in shader tokens: a comment block tagged "CTAB"
// among the comments that follow the version token. Tokens come from game files: every
// offset, count and name is checked against the block before it is read.

// The result of a table that is present but malformed.
inline constexpr int32_t kKRD3DXErrInvalidData = static_cast<int32_t>(0x88760B59u);

// Register sets, parameter classes and types as the table stores them.
enum : uint32_t { kKRRegisterSetBool = 0, kKRRegisterSetInt4 = 1, kKRRegisterSetFloat4 = 2, kKRRegisterSetSampler = 3 };
enum : uint32_t {
    kKRClassScalar = 0, kKRClassVector = 1, kKRClassMatrixRows = 2, kKRClassMatrixColumns = 3, kKRClassObject = 4,
    kKRClassStruct = 5,
};
enum : uint32_t { kKRTypeSampler = 10, kKRTypeSamplerCube = 14 };

struct sKRShaderConstantDesc {
    std::string name;
    uint32_t registerSet = 0;
    uint32_t registerIndex = 0;
    uint32_t registerCount = 0;
    uint32_t parameterClass = 0;
    uint32_t parameterType = 0;
    uint32_t rows = 0;
    uint32_t columns = 0;
    uint32_t elements = 0;
    uint32_t structMembers = 0;
};

// The constants in table order. count is the number of tokens available. Tokens without
// a table give an empty list; a malformed table gives false with the reason.
bool KRReadShaderConstantTable(const uint32_t* tokens, size_t count, std::vector<sKRShaderConstantDesc>* out,
                               std::string* error);
