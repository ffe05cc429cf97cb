#pragma once
// Bytes from the hex text the Python encoders print, shared by the scene-graph test helpers.
#include <cstdint>
#include <string>
#include <vector>

namespace sgtest {

using Bytes = std::vector<uint8_t>;

inline Bytes FromHex(const std::string& hex) {
    Bytes bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

}  // namespace sgtest
