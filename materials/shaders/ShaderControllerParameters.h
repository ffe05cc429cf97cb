#pragma once
#include "math/KRHash.h"
#include "materials/shaders/ShaderControllerBase.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

// Where a controller takes a value from: the material-attribute data at the byte offset
// when the offset is 0 or more and the entry has data, else the constant.
struct sShaderScalarSource {
    int32_t offset = -1;
    float value = 0.0f;
    float Read(const uint8_t* data) const {
        if (offset < 0 || data == nullptr) return value;
        float out;
        std::memcpy(&out, data + offset, sizeof out);
        return out;
    }
};
struct sShaderColorSource {
    int32_t offset = -1;
    float rgb[3] = {0.0f, 0.0f, 0.0f};
    void Read(float out[3], const uint8_t* data) const {
        if (offset < 0 || data == nullptr) {
            std::memcpy(out, rgb, sizeof rgb);
            return;
        }
        std::memcpy(out, data + offset, 3 * sizeof(float));
    }
};

// The parameter block of the classes without parameters: any two are equal.
struct sShaderNoParameters {
    uint32_t none = 0;
};

// The material-attribute data of the entry being drawn. The display-list entry does not
// carry a pointer to it yet, so every source reads its constant.
inline const uint8_t* ShaderControllerAttributeData(const cKRDisplayListEntry*) { return nullptr; }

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
