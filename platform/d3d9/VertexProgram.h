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

    using tInputs = std::array<tKRVec4, kInputRegisters>;
    // Runs the program: inputs by register number, the float constants (the program's
    // own definitions override them); writes the outputs it sets into out.
    void Run(const tInputs& inputs, const float* constants, sKRRasterVertex* out) const { Run(&inputs, 1, constants, out); }
    // Runs the program for count vertices at once, vertex i from inputs[i] into out[i]:
    // each instruction goes over a batch of vertices before the next.
    void Run(const tInputs* inputs, uint32_t count, const float* constants, sKRRasterVertex* out) const;

private:
    // The run's own registers: the temporaries and the address register. The outputs are
    // written straight into the vertices (a program cannot read them back).
    static constexpr uint32_t kTemps = 12, kOwnAddress = 12, kOwnCount = 13;
    static constexpr uint32_t kBatch = 32;
    // The vertex members the outputs go to, in the order they lie, as one bit each for
    // mVertexStart: position, diffuse and specular colours, texture coordinate sets.
    static constexpr uint32_t kMembers = 3 + kKRRasterTexCoordSets;
    static constexpr uint32_t kMemberPosition = 0, kMemberDiffuse = 1, kMemberSpecular = 2, kMemberTexture = 3;

    void RunBatch(const tInputs* inputs, uint32_t count, const float* constants, sKRRasterVertex* out) const;
    // The members the program does not begin by writing whole, set to where they start.
    void StartVertices(uint32_t count, sKRRasterVertex* out) const;
    // Where a source reads, resolved once at decoding: the run's own registers, the inputs,
    // the constants, the program's definitions, zeros (registers out of range), or a
    // constant addressed through the address register, found as the program runs.
    enum eFile : uint8_t { kFileOwn, kFileInput, kFileConstant, kFileDefined, kFileZero, kFileRelative };

    struct sDest {
        int32_t reg = -1;  // own register, or member of the vertex when toVertex; -1 writes nowhere
        bool toVertex = false;
        uint32_t mask = 0xF;
        int32_t keep[4] = {};  // per component: -1 where the mask keeps the old value
        bool saturate = false;
    };
    struct sSource {
        uint8_t file = kFileZero;
        uint32_t index = 0;  // register of its file; for kFileRelative the constant before the address
        uint8_t swizzle[4] = {0, 1, 2, 3};
        bool inOrder = true;  // the swizzle keeps every component in place
        bool inPlace = false;  // read where it lies: in order, no sign, no address
        bool negate = false;
    };
    struct sInstruction {
        uint32_t opcode = 0;
        sDest dest;
        sSource source[3];
        sSource rows[4];  // the matrix instructions' second source, row by row
        uint8_t sources = 0, matrixRows = 0;
    };
    // The token's register (plus offset registers on) as a source.
    sSource Resolve(uint32_t type, uint32_t index, uint32_t offset, bool relative) const;
    const float* RelativeConstant(uint32_t index, float address, const float* constants) const;

    std::vector<sInstruction> mCode;
    std::vector<sInput> mInputs;
    // The program's definitions in their order: register numbers and values.
    std::vector<uint32_t> mDefinedIndices;
    std::vector<tKRVec4> mDefinedValues;
    uint32_t mOwnCleared = 0;   // own registers that start at zero, one bit each
    uint32_t mVertexStart = 0;  // vertex members some vertex must start with, one bit each
    tKRVec4 mMemberStart[kMembers] = {};  // and what they start at
};
