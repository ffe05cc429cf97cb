#pragma once
#include "framework/com/KRUnknownCounted.h"
#include "properties/KRPropertySetKeys.h"
#include "properties/KRPropertySetSerializerInterface.h"
#include "framework/text/KRString.h"

#include <cstdint>
#include <string>
#include <vector>

// The binary form of a property set (numbers little-endian, values in their stream forms):
//   tag u32 · version u16 (2; 0 to 2 read) · count u32 · per property: type id u32, key,
//   value.
// Reading takes only its own kind's tag. A kind without a stream form, a short read, a
// wrong tag or version ends reading with false; properties stored before stay. Writing
// checks every kind first, so a set it cannot write leaves the stream untouched; an empty
// set is written as a header with count 0, so a record never keeps older properties.
template <class Keys>
class cKRPropertySetBinarySerializer : public cKRUnknownOf<cIKRPropertySetSerializer> {
public:
    // Every property takes at least its type id, its key and one byte of value.
    static constexpr uint64_t kMinPropertyBytes = 4 + Keys::kMinKeyBytes + 1;

    bool QueryInterface(uint32_t iid, void** out) override;

    bool Read(cIKRIStream* in, cIKRUnknown* set) override;
    bool Write(cIKROStream* out, cIKRUnknown* set, bool binary) override;

    // Why the last Read or Write failed.
    const cKRString& LastProblem() const { return mProblem; }

protected:
    virtual ~cKRPropertySetBinarySerializer() = default;
    virtual const char* Name() const = 0;

private:
    // Scratch strings a stream's names and texts are read into, kept for the whole set.
    struct sScratch {
        std::string key, value;
    };

    bool Fail(const cKRString& problem);
    // The rest of a record stream read into memory at once when the stream knows how many
    // bytes it has left; false (the stream where it was) otherwise.
    static bool ReadRestOfRecord(cIKRIStream& in, std::vector<uint8_t>& bytes, bool& littleEndian);
    // The header and the properties from either value source.
    template <class tReader>
    bool ReadSet(tReader& in, typename Keys::tSet& set);
    template <class tReader>
    bool ReadProperty(tReader& in, typename Keys::tSet& set, sScratch& scratch);
    // A scalar or string value of the kind, stored under the key.
    template <class tReader>
    static bool ReadScalar(tReader& in, uint32_t typeId, typename Keys::tSet& set, typename Keys::tKeyView key,
                           sScratch& scratch);
    // A member count, then each member added to the set as it is read.
    template <class tReader>
    static bool ReadMembers(tReader& in, AnyStringSet& members, sScratch& scratch);

    cKRString mProblem;
};

class cKRPropertySetStringBinarySerializer final : public cKRPropertySetBinarySerializer<sKRPropertyNameKeys> {
private:
    const char* Name() const override { return "cKRPropertySetStringBinarySerializer"; }
};

class cKRPropertySetUint32BinarySerializer final : public cKRPropertySetBinarySerializer<sKRPropertyIdKeys> {
private:
    const char* Name() const override { return "cKRPropertySetUint32BinarySerializer"; }
};
