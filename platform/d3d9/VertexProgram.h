#pragma once
#include "platform/d3d9/RasterVertex.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// A vertex shader program of versions 1.0 and 1.1 decoded once from its tokens and run
// per vertex: the arithmetic, matrix and address-register instructions of that version.
class cKRVertexProgram {
public:
    static constexpr uint32_t kInputRegisters = 16;
    static constexpr uint32_t kConstantRegisters = 256;

    // Input register v# bound by a declaration to a vertex element.
    struct sInput {
        uint32_t reg;
        uint8_t usage;
        uint8_t usageIndex;
    };

    // False with the reason for tokens that are not such a program or hold an
    // instruction the interpreter does not know.
    bool Decode(const std::vector<uint32_t>& tokens, std::string* error);
    const std::vector<sInput>& Inputs() const { return mInputs; }

    // Runs the program: inputs by register number, the float constants (the program's
    // own definitions override them); writes the outputs it sets into out.
    void Run(const std::array<tKRVec4, kInputRegisters>& inputs, const float* constants, sKRRasterVertex* out) const;

private:
    struct sDest {
        uint32_t type = 0, index = 0, mask = 0xF;
        bool saturate = false;
    };
    struct sSource {
        uint32_t type = 0, index = 0;
        uint8_t swizzle[4] = {0, 1, 2, 3};
        uint32_t modifier = 0;
        bool relative = false;
    };
    struct sInstruction {
        uint32_t opcode = 0;
        sDest dest;
        sSource source[3];
    };
    struct sDefinition {
        uint32_t index;
        tKRVec4 value;
    };

    std::vector<sInstruction> mCode;
    std::vector<sInput> mInputs;
    std::vector<sDefinition> mDefinitions;
};
