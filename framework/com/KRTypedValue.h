#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Attribute values and event parameters: a plain record of a 32-bit kind id followed by
// the kind's payload of 32-bit words, so a value is exactly 4 + its data size bytes.
// Receivers check the kind and copy the payload; the sizes come from one kind table, so
// no value carries a virtual table and any record can be copied by kind alone.
struct cKRTypedValue {
    uint32_t kind;
    // The payload follows; a value is always reached through a record of its kind.
    uint32_t* Words() { return reinterpret_cast<uint32_t*>(this + 1); }
    const uint32_t* Words() const { return reinterpret_cast<const uint32_t*>(this + 1); }
};
static_assert(sizeof(cKRTypedValue) == 4);

// A value of N payload words, held by value (usually on the stack for one call).
template <size_t N>
struct cKRTypedValueOf : cKRTypedValue {
    uint32_t words[N];
};
template <>
struct cKRTypedValueOf<0> : cKRTypedValue {};

inline constexpr uint32_t kKRTypedNone = 0x7b256782;          // no payload
inline constexpr uint32_t kKRTypedScreenPoint = 0x5b661bfd;  // two int32: x, y

// Makes a kind known with its payload size (a multiple of 4; replaces an earlier entry).
// The empty kind and the screen point are known from the start. Any thread.
void KRRegisterTypedValueKind(uint32_t kind, uint32_t dataSize);
// The payload bytes of a kind; false when the kind is unknown.
bool KRGetTypedValueDataSize(uint32_t kind, uint32_t* dataSize);
// Bytes a copy of the value needs (payload + 4); 0 for an unknown kind.
uint32_t KRTypedValueObjectSize(uint32_t kind);
// Copies the payload of a value of the same kind (callers compare kinds first, as with
// every typed value); false and nothing copied when the kinds differ or are unknown.
bool KRAssignTypedValue(cKRTypedValue* to, const cKRTypedValue& from);

// An owned copy of any known kind, for values that must outlive the call that passed them.
class cKRTypedValueCopy {
public:
    cKRTypedValueCopy() = default;
    // Empty (Get answers null) when the value is null or of an unknown kind.
    explicit cKRTypedValueCopy(const cKRTypedValue* value);
    const cKRTypedValue* Get() const {
        return mStorage.empty() ? nullptr : reinterpret_cast<const cKRTypedValue*>(mStorage.data());
    }

private:
    std::vector<uint32_t> mStorage;
};

// The screen point's value.
struct sKRScreenPoint : cKRTypedValue {
    int32_t x;
    int32_t y;
    sKRScreenPoint(int32_t px, int32_t py) : cKRTypedValue{kKRTypedScreenPoint}, x(px), y(py) {}
};
static_assert(sizeof(sKRScreenPoint) == 12);
