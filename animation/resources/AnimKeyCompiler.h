#pragma once
#include <cstdint>
#include <vector>

// The steps that turn one component's keys into its packed key array: the value encoding
// chosen from the attribute and the range, rotation angles unwrapped into that encoding's
// range, tangents turned into slopes (and the discontinuous mode chosen where the two
// sides differ), constant components reduced to one key, duplicate keys merged, and the
// records written.
struct sAnimCompileKey {
    float time;
    float value;
    float in;
    float out;
};

class cAnimKeyCompiler {
public:
    cAnimKeyCompiler(std::vector<sAnimCompileKey> keys, uint32_t tangentMode, uint32_t attributeId)
        : mKeys(std::move(keys)), mMode(tangentMode), mAttribute(attributeId) {}

    // Runs every step; channelConstant: the channel's constant flag (then no reduction).
    void Compile(bool channelConstant);

    const std::vector<sAnimCompileKey>& Keys() const { return mKeys; }
    uint32_t TangentMode() const { return mMode; }
    uint32_t Encoding() const { return mEncoding; }
    uint32_t ComponentType() const;
    // The key records of the component type, in order.
    std::vector<uint8_t> Records() const;

    // Each step alone, in the order Compile runs them.
    void ChooseEncoding();
    void UnwrapAngles();
    void MakeSlopes();
    void RemoveConstantKeys();
    void MergeDuplicateKeys();

private:
    // The value as the component type stores it: the raw fixed-point number, or the
    // float's bits.
    int64_t StoredValue(float value) const;

    std::vector<sAnimCompileKey> mKeys;
    uint32_t mMode;
    uint32_t mAttribute;
    uint32_t mEncoding = 0;
};
