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
inline constexpr uint32_t kKRTypedFloat1 = 0xbb22dd17;       // one float
inline constexpr uint32_t kKRTypedFloat2 = 0x9b5b3300;       // two floats
inline constexpr uint32_t kKRTypedFloat3 = 0x7b5b330c;       // three floats (also a position)
inline constexpr uint32_t kKRTypedFloat4 = 0x5b5b331a;       // four floats (also a colour)
// One 32-bit word (bone ids). The device window posts its messages under this id with a
// pointer-sized word after padding; receivers read that record in place and it is never
// copied by kind, so the kind stays one word.
inline constexpr uint32_t kKRTypedWord = 0x7b22dd0f;
inline constexpr uint32_t kKRTypedCanvasEvent = 0x7b637514;             // one word
inline constexpr uint32_t kKRTypedDeviceEvent = 0x3b6c3e0a;             // one word
inline constexpr uint32_t kKRTypedDeviceRenderSceneEvent = 0xcb573da1;  // one word
inline constexpr uint32_t kKRTypedKeyEvent = 0x1b6377b0;                // four words
inline constexpr uint32_t kKRTypedCanvasSizeMoveEvent = 0xfb6dec65;     // five words
// Seven words: event code, two coordinates, key-state flags, a button flag, two more.
inline constexpr uint32_t kKRTypedMouseEvent = 0xfb637610;
inline constexpr uint32_t kKRTypedMaterialBindings = 0x2c27f3de;  // one word
// A tree node attached or detaching: kind, parent, child, interface id. The nodes are
// pointers, so the payload is pointer-sized (the record below gives its layout).
inline constexpr uint32_t kKRTypedGraphConnection = 0x3b5cb427;
inline constexpr uint32_t kKRTypedSubordinateList = 0x9d054e5e;   // two words
inline constexpr uint32_t kKRTypedConnectionChange = 0xdb27d6d4;  // sKRConnectionChanged

// The layout of the graph-connection record, which the scene graph declares with its
// node types; its payload size is this record's size less the kind word.
struct sKRGraphConnectionLayout {
    uint32_t type;
    uint32_t kind;
    void* parent;
    void* child;
    uint32_t interfaceId;
};

// Makes a kind known with its payload size (a multiple of 4; replaces an earlier entry).
// The kinds above are known from the start; other libraries add their own. Any thread.
void KRRegisterTypedValueKind(uint32_t kind, uint32_t dataSize);
// The payload bytes of a kind; false when the kind is unknown.
bool KRGetTypedValueDataSize(uint32_t kind, uint32_t* dataSize);
// Bytes a copy of the value needs (payload + 4); 0 for an unknown kind.
uint32_t KRTypedValueObjectSize(uint32_t kind);
// Copies the payload of a value of the same kind (callers compare kinds first, as with
// every typed value); false and nothing copied when the kinds differ or are unknown.
bool KRAssignTypedValue(cKRTypedValue* to, const cKRTypedValue& from);
// A copy of the value in the caller's storage (ObjectSize bytes, 4-aligned), returned;
// with null storage the value itself. Null, and nothing written, for an unknown kind.
// The copy is a plain record: the caller's storage needs no destruction.
cKRTypedValue* CloneInto(cKRTypedValue& value, void* storage);
const cKRTypedValue* CloneInto(const cKRTypedValue& value, void* storage);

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

// The value without payload: both assignments leave the target as it was.
struct cKRTypedNone : cKRTypedValue {
    cKRTypedNone() : cKRTypedValue{kKRTypedNone} {}
};

// Values of one to four floats, built on the stack from their floats.
template <uint32_t Kind, size_t N>
struct cKRTypedFloatsOf : cKRTypedValue {
    float values[N] = {};
    cKRTypedFloatsOf() : cKRTypedValue{Kind} {}
    explicit cKRTypedFloatsOf(const float* from) : cKRTypedValue{Kind} {
        for (size_t i = 0; i < N; ++i) values[i] = from[i];
    }
};

struct cKRTypedFloat1 : cKRTypedFloatsOf<kKRTypedFloat1, 1> {
    using cKRTypedFloatsOf::cKRTypedFloatsOf;
    cKRTypedFloat1() = default;
    explicit cKRTypedFloat1(float value) { values[0] = value; }
};
struct cKRTypedFloat2 : cKRTypedFloatsOf<kKRTypedFloat2, 2> {
    using cKRTypedFloatsOf::cKRTypedFloatsOf;
};
struct cKRTypedFloat3 : cKRTypedFloatsOf<kKRTypedFloat3, 3> {
    using cKRTypedFloatsOf::cKRTypedFloatsOf;
};
struct cKRTypedFloat4 : cKRTypedFloatsOf<kKRTypedFloat4, 4> {
    using cKRTypedFloatsOf::cKRTypedFloatsOf;
    cKRTypedFloat4() = default;
    cKRTypedFloat4(float a, float b, float c, float d) {
        values[0] = a;
        values[1] = b;
        values[2] = c;
        values[3] = d;
    }
};
