#pragma once
#include <cstdint>
#include <string>
#include <vector>

class cIKRIStream;
class cIKROStream;

// The saved table of a node's effects: version 1 (uint16), the entry count (uint32), then
// per entry the effect name and the bone name (stream strings) and the id and tag
// (uint32). The reader only decodes; the extension decides what to make of the entries.
struct sNQEffectsRecordEntry {
    std::string effectName;
    std::string boneName;
    uint32_t id = 0;
    uint32_t tag = 0;
    bool operator==(const sNQEffectsRecordEntry&) const = default;
};

enum class eNQEffectsRecordStatus {
    Complete,      // every entry the count announced was read
    WrongVersion,  // nothing read after the version
    BadCount,      // 0, or kNQMaxEffectsRecordCount or more: nothing read after the count
    Truncated,     // the stream ended inside an entry: the entries before it were read
};

// Saved counts at or above this are refused as damaged.
inline constexpr uint32_t kNQMaxEffectsRecordCount = 1000;
inline constexpr uint16_t kNQEffectsRecordVersion = 1;

struct sNQEffectsRecord {
    eNQEffectsRecordStatus status = eNQEffectsRecordStatus::WrongVersion;
    uint16_t version = 0;
    uint32_t count = 0;  // as stored
    std::vector<sNQEffectsRecordEntry> entries;
};

// Reads one table. Each string's length is checked against the bytes the stream holds,
// so n bytes never cost more than about n bytes of memory.
sNQEffectsRecord NQReadEffectsRecord(cIKRIStream* stream);
// Writes the version, the count and the entries; false when the stream refused a value.
bool NQWriteEffectsRecord(cIKROStream* stream, const std::vector<sNQEffectsRecordEntry>& entries);
