#pragma once
#include "framework/text/KRString.h"
#include "resdb/persist/KRPersistResource.h"

#include <cstdint>
#include <map>

class cIKRIStream;
class cIKROStream;

// Record type of behavior constants.
inline constexpr uint32_t kNQBehaviorConstantsType = 0x42434F4E;  // 'BCON'

// A constants record: a name and a numbered list of signed 16-bit constants that
// behavior functions use. Stored as the name field, a count word (bit 15 a flag) and the
// values of constants 0, 1, ...
class cNQBehaviorConstants final : public cKRPersistResource {
public:
    static constexpr uint32_t kIID = 0x5B267C89;
    static constexpr uint32_t kIIDSerializable = 0xE4FDA3D4;
    static constexpr int32_t kMaxCount = 0x7FFF;

    cNQBehaviorConstants() { SetType(kNQBehaviorConstantsType); }

    bool QueryInterface(uint32_t iid, void** out) override;

    bool Write(cIKROStream* stream);
    // False when the stream fails; a count beyond the record is refused before reading.
    bool Read(cIKRIStream* stream);
    cIKRPersistResource* GetPersistResource() { return this; }
    uint8_t GetFlag() const { return mFlag; }
    void SetFlag(uint8_t flag) { mFlag = flag; }
    // Number of constants held.
    int32_t GetCount() const { return int32_t(mConstants.size()); }
    bool HasConstant(int32_t i) const { return mConstants.count(i) != 0; }
    // 0 when absent.
    int16_t GetConstant(int32_t i) const;
    void SetConstant(int32_t i, int16_t value) { mConstants[i] = value; }
    bool GetName(cIKRString* out) const;
    void SetName(const cIKRString& name) { mName.AssignChars(name.Data(), name.Length()); }
    const cKRString& GetNameRef() const { return mName; }

private:
    ~cNQBehaviorConstants() override = default;

    // Entries the record needs so that every held index from 0 up is written.
    int32_t WrittenCount() const;

    uint8_t mFlag = 0;
    std::map<int32_t, int16_t> mConstants;
    cKRString mName;
};

// The record answers its interface id (kIID) with the whole class: the interface's name.
using cINQBehaviorConstants = cNQBehaviorConstants;
