/*
 * Holds 108 signed 16-bit fields and a name, with the wide indexes 201-210 laid over pairs of
 * those fields as 32-bit values. The field getters and setters share one array, so writing a wide
 * field also changes two short ones. Read and Write move fields 2-107 as a list, while fields 0
 * and 1 receive the format version on reading.
 */
#pragma once
#include "content/INQObjectDefinition.h"
#include "framework/com/KRUnknownCounted.h"
#include "framework/text/KRString.h"

#include <array>
#include <atomic>

// An object definition record in memory. Reads formats 136-140 (older layouts are
// upgraded in memory) and always writes format 140.
class cNQObjectDefinition final : public cKRUnknownOfMT<cINQObjectDefinition> {
public:
    static constexpr uint32_t kFieldCount = 108;
    static constexpr uint32_t kNameBytes = 64;
    static constexpr int32_t kWrittenVersion = 140;
    static constexpr uint32_t kFirstWideField = 201;
    static constexpr uint32_t kLastWideField = 210;

    cNQObjectDefinition() = default;

    bool QueryInterface(uint32_t iid, void** out) override;

    int32_t GetFieldValue(uint32_t index) override;
    bool GetField(uint32_t index, int32_t& out) override;
    // Gives -1 for a wide index as well as for an unknown one, so -1 alone does not tell a stored
    // value from a refusal.
    int16_t GetShortField(uint32_t index) override;
    bool SetField(uint32_t index, int32_t value) override;
    void* GetFieldAddress(uint32_t index) override;
    bool IsField10Zero() override;
    bool IsField11MinusOne() override;
    void SplitField11(int32_t& high, int32_t& low) override;
    int32_t ComposeByte(int32_t byteValue, int32_t value) override;
    int32_t GetField91Bit0() override;
    int32_t GetField91Bit1() override;
    bool GetName(cIKRString* out) override;
    void SetName(const cIKRString* in) override;
    bool Write(cIKROStream* stream) override;
    bool Read(cIKRIStream* stream) override;
    uint32_t GetRefCount() override { return cKRUnknownOfMT<cINQObjectDefinition>::GetRefCount(); }

private:
    ~cNQObjectDefinition() override = default;

    // The first of the two fields a wide field covers; index must be 201-210.
    static uint32_t WideFieldLow(uint32_t index);
    uint32_t GetWide(uint32_t index) const;
    // The low half goes first: setting wide field 202 to 0x00050003 puts 3 in field 14 and 5 in
    // field 15.
    void SetWide(uint32_t index, uint32_t value);

    std::array<int16_t, kFieldCount> mFields{};
    cKRString mName;
};
