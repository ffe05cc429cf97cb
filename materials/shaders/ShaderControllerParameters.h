#pragma once
#include "math/KRHash.h"
#include "materials/shaders/ShaderControllerBase.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

// The material-attribute data of the entry being drawn: its part's slice of the drawing
// node's material data (empty when it has none). The slice was laid out when the node last
// rebuilt its block, so an offset of the material as it is now need not lie inside it.
struct sShaderAttributeData {
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
    // The first read that did not fit, kept for the controller to report (offset -1: none).
    mutable int32_t refusedOffset = -1;
    mutable uint32_t refusedBytes = 0;

    // The count floats at the byte offset; null when there are no data or the offset is
    // negative (the constant stands), and when they would end past the data (recorded).
    const uint8_t* Floats(int32_t offset, uint32_t count) const {
        if (offset < 0 || bytes == nullptr) return nullptr;
        const uint64_t end = uint64_t(offset) + uint64_t(count) * sizeof(float);
        if (end <= size) return bytes + offset;
        if (refusedOffset < 0) {
            refusedOffset = offset;
            refusedBytes = count * uint32_t(sizeof(float));
        }
        return nullptr;
    }
};

// Where a controller takes a value from: the material-attribute data at the byte offset
// when the offset is 0 or more and the entry's data hold it, else the constant.
struct sShaderScalarSource {
    int32_t offset = -1;
    float value = 0.0f;
    float Read(const sShaderAttributeData& data) const {
        const uint8_t* at = data.Floats(offset, 1);
        if (at == nullptr) return value;
        float out;
        std::memcpy(&out, at, sizeof out);
        return out;
    }
};
struct sShaderColorSource {
    int32_t offset = -1;
    float rgb[3] = {0.0f, 0.0f, 0.0f};
    void Read(float out[3], const sShaderAttributeData& data) const {
        const uint8_t* at = data.Floats(offset, 3);
        std::memcpy(out, at != nullptr ? static_cast<const void*>(at) : rgb, sizeof rgb);
    }
};

// The parameter block of the classes without parameters: any two are equal.
struct sShaderNoParameters {
    uint32_t none = 0;
};

// The material-attribute data the display list handed with the entry.
sShaderAttributeData ShaderControllerAttributeData(const cKRDisplayListEntry* entry);
// Logs the data's refused read (offset, bytes read, bytes held) unless *reported, then sets
// it: once per controller, since a node whose block is older than its material's attribute
// table would otherwise log on every draw. controller names the class (its parameter id).
void ShaderControllerReportRefusedRead(const sShaderAttributeData& data, uint32_t controller, bool* reported);

// Colour records (alpha, red, green, blue) as the node colour and the texture-light colour
// queries fill them, starting from white.
inline constexpr uint32_t kShaderColorRecordCount = 4;
// The node colour of the index (attribute 0x8c798726) of the entry's node; white when the
// entry has no node or the node no such colour.
void ShaderEntryNodeColor(const cKRDisplayListEntry* entry, int32_t index, float out[kShaderColorRecordCount]);

// The texture-factor byte of a colour component: c × 256 to the nearest integer, clamped.
uint32_t ShaderColorByte(float component);
// A × 2^24 | R × 2^16 | G × 2^8 | B from components in 0..1.
uint32_t ShaderPackARGB(float alpha, float red, float green, float blue);
// The wave of a type at frequency, phase and time: sawtooth 0, triangular 1, sine 2; 0 for
// another type.
float ShaderWave(int32_t type, float frequency, float phase, float time);

// A controller class whose parameters are one plain block: hashed with HashBytes and
// compared byte for byte. tInterface is the class's parameter interface.
template <class tParameters, class tInterface>
class cShaderControllerOf : public cShaderControllerBase, public tInterface {
    // Blocks of 32-bit fields only: no padding bytes reach the hash.
    static_assert(std::is_trivially_copyable_v<tParameters> && sizeof(tParameters) % 4 == 0 &&
                      alignof(tParameters) == 4,
                  "the parameter block is hashed and compared as bytes");

public:
    cShaderControllerOf() : cShaderControllerBase(tInterface::kIID, static_cast<tInterface*>(this)) {}

    bool QueryInterface(uint32_t iid, void** out) override { return cShaderControllerBase::QueryInterface(iid, out); }
    uint32_t AddRef() override { return cShaderControllerBase::AddRef(); }
    uint32_t Release() override { return cShaderControllerBase::Release(); }
    const tParameters& Parameters() const { return mParameters; }

protected:
    ~cShaderControllerOf() override = default;
    uint32_t HashParameters() override { return HashBytes(&mParameters, sizeof mParameters, 0); }
    bool HasEqualParameters(cShaderControllerBase* other) override {
        return std::memcmp(&static_cast<cShaderControllerOf*>(other)->mParameters, &mParameters, sizeof mParameters) ==
               0;
    }

    tParameters mParameters;
};
