#pragma once
#include "animation/resources/IAnimResource.h"

#include <cstdint>

// Where the animation compiler sends its messages: one line of text each.
class cIAnimCompileMessages {
public:
    virtual void Message(const char* text) = 0;

protected:
    ~cIAnimCompileMessages() = default;
};

// The packed read-only animation: one byte blob holding targets, channels with packed
// keys, IK chains, event keys and names.
class cIAnimResourceConst : public cIAnimResource {
public:
    static constexpr uint32_t kIID = 0x7b007917;
    static constexpr uint32_t kSizeStatisticCount = 19;

    // Builds this object's blob (format 6) from an editable animation; keepDetail keeps the
    // detail channels. False, with a message, when a value overflows its field (the object
    // then holds no blob); messages may be null.
    virtual bool Compile(cIAnimResource* source, bool keepDetail, cIAnimCompileMessages* messages) = 0;
    // Frees a blob read from a record (the object is then empty); a compiled blob stays.
    virtual void ReleaseData() = 0;
    // The blob's bytes as a write lays them out; 0 without a blob or for formats before 6.
    // (The scene-graph resource's GetStoredSize is the size of the stored record.)
    virtual uint32_t GetBlobStoredSize() const = 0;
    // Byte counts by section for memory reports; all 0 without a format-6 blob.
    virtual void GetSizeStatistics(uint32_t (&counters)[kSizeStatisticCount]) const = 0;
};
