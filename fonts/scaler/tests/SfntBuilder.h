#pragma once
// Builds small font files for the scaler's tests: big-endian byte writers and an sfnt
// assembler from (tag, table bytes) pairs.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace scalertest {

using Bytes = std::vector<uint8_t>;

struct BigEndianWriter {
    Bytes bytes;
    BigEndianWriter& U8(uint32_t v) {
        bytes.push_back(uint8_t(v));
        return *this;
    }
    BigEndianWriter& U16(uint32_t v) { return U8(v >> 8).U8(v); }
    BigEndianWriter& U32(uint32_t v) { return U16(v >> 16).U16(v); }
    BigEndianWriter& Raw(const Bytes& b) {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    BigEndianWriter& Text(const std::string& s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
};

// Tables in the order given (the directory keeps that order); each starts 4-byte aligned.
inline Bytes BuildSfnt(const std::vector<std::pair<std::string, Bytes>>& tables,
                       uint32_t version = 0x00010000, uint32_t baseOffset = 0) {
    BigEndianWriter out;
    out.U32(version).U16(uint32_t(tables.size())).U16(0).U16(0).U16(0);
    uint32_t offset = baseOffset + 12 + 16 * uint32_t(tables.size());
    std::vector<uint32_t> offsets;
    for (const auto& [tag, data] : tables) {
        out.Text(tag.substr(0, 4)).U32(0).U32(offset).U32(uint32_t(data.size()));
        offsets.push_back(offset);
        offset += (uint32_t(data.size()) + 3) & ~3u;
    }
    for (const auto& [tag, data] : tables) {
        out.Raw(data);
        while (out.bytes.size() % 4) out.U8(0);
    }
    return out.bytes;
}

}  // namespace scalertest
