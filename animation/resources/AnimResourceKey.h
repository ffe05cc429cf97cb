#pragma once
#include <cstddef>
#include <cstdint>

// What identifies an animation resource to the animation cache and the prediction map:
// the instance and instance-high words of its resource key.
struct sAnimResourceKey {
    uint32_t instance = 0;
    uint32_t instanceHigh = 0;

    bool operator==(const sAnimResourceKey&) const = default;
    // An unused successor slot is all zero.
    bool IsEmpty() const { return instance == 0 && instanceHigh == 0; }
};

// The hash both maps of the animation service use: the sum of the two words.
struct sAnimResourceKeyHash {
    size_t operator()(const sAnimResourceKey& key) const { return uint32_t(key.instance + key.instanceHigh); }
};
