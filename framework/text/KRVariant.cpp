/*
 * Holds one tagged value: mType names the live field of mValue, and mCount counts the elements
 * when the type is an array. Small arrays sit inside mValue itself and larger ones in a heap
 * block, so every access to array storage has to ask IsInlineArray which case applies. Setters and
 * copies end in Clear plus new fields, or overwrite storage that already has the right shape.
 * Getters convert between scalar types numerically and fall back to writing the value as text and
 * parsing that text as the wanted type.
 */
#include "framework/text/KRVariant.h"

#include "framework/com/KRMemory.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/text/KRString.h"
#include "framework/text/KRVariantText.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <new>
#include <type_traits>
#include <utility>

namespace {

// Indexed by scalar type code, so the entries must stay in the order of the codes.
constexpr uint32_t kElementWidths[] = {
    0,                    // empty
    1,                    // bool
    1, 1, 2, 2, 4, 4, 8, 8,  // uint8 .. sint64
    4, 8,                 // float32, float64
    1, 2, 1,              // char, wide char, string character
    sizeof(void*),        // pointer
    sizeof(void*),        // component
};

// Float to integer the way the processor's truncating conversion does: toward zero, and
// the "integer indefinite" value for what does not fit (never undefined behaviour).
int64_t TruncateToInt64(double value) {
    if (std::isnan(value)) return INT64_MIN;
    // The lower bound is exclusive, yet -2^63 itself still comes out right: it falls through to
    // the last return, which is the same number.
    if (value > -9223372036854775808.0 && value < 9223372036854775808.0) return static_cast<int64_t>(value);
    // Values from 2^63 up to 2^64 keep their unsigned bit pattern. 1e19 becomes a negative int64_t
    // here, and the cast back to uint64_t in ConvertTo restores 1e19.
    if (value >= 0 && value < 18446744073709551616.0) return static_cast<int64_t>(static_cast<uint64_t>(value));
    return INT64_MIN;
}

// Null means zero bytes were asked for; a failed allocation throws instead, so callers need no
// check of their own.
void* AllocateBlock(uint64_t bytes) {
    if (bytes == 0) return nullptr;
    void* block = KRMemoryAllocate(size_t(bytes));
    if (!block) throw std::bad_alloc();
    return block;
}

}  // namespace

uint32_t KRVariantElementWidth(uint16_t scalarType) {
    return scalarType < std::size(kElementWidths) ? kElementWidths[scalarType] : 0;
}

namespace {

// Element type 0 counts one byte per element, although the width table gives 0 for it. The product
// is 64-bit because a 32-bit count times a width of 8 can exceed 32 bits.
uint64_t ArrayBytes(uint16_t type, uint32_t count) {
    const uint16_t element = KRVariantElementType(type);
    return uint64_t(count) * (element == 0 ? 1 : KRVariantElementWidth(element));
}

}  // namespace

// The terminating zero is not counted or stored. Null text gives a char array of length 0, not an
// empty variant.
cKRVariant::cKRVariant(const char* text) {
    SetArray(kKRVariantChar, text, text ? uint32_t(std::strlen(text)) : 0);
}

// Pointer arrays are copied here directly because CopyFrom refuses them; the pointers are copied,
// not what they point to. Nothing is taken over from a component array.
cKRVariant::cKRVariant(const cKRVariant& other) : cKRUnknownOfMT<cIKRVariant>() {
    if (other.mType == kKRVariantPointerArray) {
        CopyArray(other.mType, other.GetArrayData(), other.mCount);
        return;
    }
    if (other.mType != kKRVariantComponentArray) CopyFrom(other);
}

// The result of CopyFrom is dropped: after assigning a type it refuses, this variant is empty.
cKRVariant& cKRVariant::operator=(const cKRVariant& other) {
    CopyFrom(other);
    return *this;
}

cKRVariant& cKRVariant::operator=(const cIKRVariant& other) {
    CopyFrom(other);
    return *this;
}

cKRVariant::~cKRVariant() { Clear(); }

bool cKRVariant::QueryInterface(uint32_t iid, void** out) {
    if (iid != cIKRUnknown::kIID && iid != cIKRVariant::kIID) return false;
    return KRAnswerInterface<cIKRVariant>(this, out);
}

// Gives up whatever the current type owns, then resets to empty. A component array must hold one
// reference for each non-null item, since each is released once here.
bool cKRVariant::Clear() {
    if (mType == kKRVariantComponent) {
        if (mValue.component) mValue.component->Release();
    } else if (KRVariantIsArray(mType)) {
        if (mType == kKRVariantComponentArray) {
            auto** items = static_cast<cIKRUnknown**>(ArrayData());
            for (uint32_t i = 0; items && i < mCount; ++i)
                if (items[i]) items[i]->Release();
        }
        // Storage is judged from mType and mCount, so both must keep their old values until this
        // point. Freeing an inline array would pass its element bytes to the allocator as an
        // address.
        if (!IsInlineArray(mType, mCount)) KRMemoryFree(mValue.data);
    }
    mValue.u64 = 0;
    mType = kKRVariantEmpty;
    mCount = 0;
    return true;
}

// A zero-length array does not count as inline; its data pointer is null. Three wide characters
// take 6 bytes and fit, as the field is at least as large as its 64-bit member.
bool cKRVariant::IsInlineArray(uint16_t type, uint32_t count) {
    const uint64_t bytes = ArrayBytes(type, count);
    return bytes != 0 && bytes <= sizeof(uValue);
}

void* cKRVariant::ArrayData() { return const_cast<void*>(std::as_const(*this).GetArrayData()); }

// Replaces the value with count elements. With null data an inline array is zeroed, while a heap
// block keeps whatever the allocator returned.
void cKRVariant::CopyArray(uint16_t type, const void* data, uint32_t count) {
    if (IsInlineArray(type, count)) {
        // Copied aside first: the data may be this variant's own.
        uValue field{.u64 = 0};
        if (data) std::memcpy(&field, data, size_t(ArrayBytes(type, count)));
        Clear();
        mType = type;
        mCount = count;
        mValue = field;
        return;
    }
    const uint16_t element = KRVariantElementType(type);
    // Allocating and copying come before Clear for two reasons: if the allocation throws, the old
    // value is intact, and data may point into the block that Clear frees.
    void* block = AllocateBlock(uint64_t(count) * (element == 0 ? 1 : KRVariantElementWidth(element)));
    if (block && data) std::memcpy(block, data, size_t(count) * (element == 0 ? 1 : KRVariantElementWidth(element)));
    Clear();
    mType = type;
    mCount = count;
    mValue.data = block;
}

bool cKRVariant::CopyFrom(const cIKRVariant& other) {
    // Without this check the scalar path would clear the source before reading it.
    if (&other == this) return true;
    const uint16_t type = other.GetType();
    if (type == kKRVariantEmpty) return Clear();
    if (type == kKRVariantComponent) {
        SetComponent(other.GetComponent());
        return true;
    }
    if (KRVariantIsArray(type)) {
        const uint16_t element = KRVariantElementType(type);
        // Codes above the string character are pointers and components; arrays of these are
        // refused and leave this variant empty.
        if (element > kKRVariantStringChar) {
            Clear();
            return false;
        }
        CopyArray(type, other.GetArrayData(), other.GetCount());
        return true;
    }
    if (type > kKRVariantPointer) {
        Clear();
        return false;
    }
    Clear();
    // The whole field is copied whatever the scalar type, so GetValueField must point to at least
    // sizeof(uValue) readable bytes.
    std::memcpy(&mValue, other.GetValueField(), sizeof mValue);
    mType = type;
    return true;
}

// The AddRef is the caller's reference to release. The copy constructor's rules apply, so a
// component array clones as an empty variant.
bool cKRVariant::Clone(cIKRVariant** out) const {
    auto* copy = new cKRVariant(*this);
    copy->AddRef();
    *out = copy;
    return true;
}

// With an unchanged type the old value stays in place for the setter to overwrite. Clear resets
// mType, so the new type is written after it.
void cKRVariant::BecomeScalar(uint16_t type) {
    if (mType != type) Clear();
    mType = type;
}

template <class T>
bool cKRVariant::ConvertTo(uint16_t target, T& out) const {
    // T must have the size of the target's field, because sizeof(T) bytes are copied straight out
    // of mValue.
    if (mType == target) {
        std::memcpy(&out, &mValue, sizeof(T));
        return true;
    }
    if constexpr (std::is_pointer_v<T>) {
        // Only a pointer value (read above) gives a pointer: numbers and text never do.
        return false;
    } else if (mType >= kKRVariantBool && mType <= kKRVariantStringChar) {
        // Floating targets have their own path so that large unsigned values stay positive: 2^64-1
        // would pass through int64_t as -1.
        if (target == kKRVariantFloat32 || target == kKRVariantFloat64) {
            double number = 0;
            switch (mType) {
                case kKRVariantBool: number = mValue.b ? 1 : 0; break;
                case kKRVariantUint8: number = mValue.u8; break;
                case kKRVariantSint8: number = mValue.s8; break;
                case kKRVariantUint16: number = mValue.u16; break;
                case kKRVariantSint16: number = mValue.s16; break;
                case kKRVariantUint32: number = mValue.u32; break;
                case kKRVariantSint32: number = mValue.s32; break;
                case kKRVariantUint64: number = double(mValue.u64); break;
                case kKRVariantSint64: number = double(mValue.s64); break;
                case kKRVariantFloat32: number = mValue.f32; break;
                case kKRVariantFloat64: number = mValue.f64; break;
                case kKRVariantChar:
                case kKRVariantStringChar: number = mValue.c; break;
                case kKRVariantWideChar: number = mValue.wc; break;
                default: break;
            }
            out = static_cast<T>(number);
            return true;
        }
        {
            // Integers narrow by dropping high bits: 300 read as uint8 gives 44, and -1 gives 255.
            // Floats are truncated first, so 3.9 reads as 3 and 0.5 as a bool is false.
            int64_t number = 0;
            switch (mType) {
                case kKRVariantBool: number = mValue.b ? 1 : 0; break;
                case kKRVariantUint8: number = mValue.u8; break;
                case kKRVariantSint8: number = mValue.s8; break;
                case kKRVariantUint16: number = mValue.u16; break;
                case kKRVariantSint16: number = mValue.s16; break;
                case kKRVariantUint32: number = mValue.u32; break;
                case kKRVariantSint32: number = mValue.s32; break;
                case kKRVariantUint64: number = int64_t(mValue.u64); break;
                case kKRVariantSint64: number = mValue.s64; break;
                case kKRVariantFloat32: number = TruncateToInt64(mValue.f32); break;
                case kKRVariantFloat64: number = TruncateToInt64(mValue.f64); break;
                case kKRVariantChar:
                case kKRVariantStringChar: number = mValue.c; break;
                case kKRVariantWideChar: number = mValue.wc; break;
                default: break;
            }
            // Low bits of the 64-bit number; bool is any nonzero value.
            if constexpr (std::is_same_v<T, bool>)
                out = number != 0;
            else
                out = static_cast<T>(static_cast<uint64_t>(number));
            return true;
        }
    }
    // Everything else goes through the text form.
    cKRString text;
    // Empty variants, components and arrays come this way. The result of the text step is ignored;
    // the parse decides success, and out is untouched when it fails.
    KRVariantToText(*this, text, 0, ' ');
    cKRVariant temporary;
    temporary.mType = target;
    if (!KRVariantAssignText(text.CStr(), temporary)) return false;
    std::memcpy(&out, &temporary.mValue, sizeof(T));
    return true;
}

// The one-argument-free getter returns zero on failure, which looks the same as a stored zero; the
// bool overload tells them apart. The setter zeroes all of mValue before writing a narrow field,
// so no stale bytes remain for CopyFrom to carry along.
#define KR_VARIANT_SCALAR(Name, Type, Code, Field)                                 \
    Type cKRVariant::Get##Name() const {                                            \
        Type value{};                                                               \
        Type zero{};                                                                \
        return ConvertTo<Type>(Code, value) ? value : zero;                         \
    }                                                                               \
    bool cKRVariant::Get##Name(Type& out) const { return ConvertTo<Type>(Code, out); } \
    void cKRVariant::Set##Name(Type value) {                                        \
        BecomeScalar(Code);                                                         \
        mValue.u64 = 0;                                                             \
        mValue.Field = value;                                                       \
    }

KR_VARIANT_SCALAR(Bool, bool, kKRVariantBool, b)
KR_VARIANT_SCALAR(Uint8, uint8_t, kKRVariantUint8, u8)
KR_VARIANT_SCALAR(Sint8, int8_t, kKRVariantSint8, s8)
KR_VARIANT_SCALAR(Uint16, uint16_t, kKRVariantUint16, u16)
KR_VARIANT_SCALAR(Sint16, int16_t, kKRVariantSint16, s16)
KR_VARIANT_SCALAR(Uint32, uint32_t, kKRVariantUint32, u32)
KR_VARIANT_SCALAR(Sint32, int32_t, kKRVariantSint32, s32)
KR_VARIANT_SCALAR(Uint64, uint64_t, kKRVariantUint64, u64)
KR_VARIANT_SCALAR(Sint64, int64_t, kKRVariantSint64, s64)
KR_VARIANT_SCALAR(Float32, float, kKRVariantFloat32, f32)
KR_VARIANT_SCALAR(Float64, double, kKRVariantFloat64, f64)
KR_VARIANT_SCALAR(Char, char, kKRVariantChar, c)
KR_VARIANT_SCALAR(WideChar, char16_t, kKRVariantWideChar, wc)
KR_VARIANT_SCALAR(StringChar, char, kKRVariantStringChar, c)
KR_VARIANT_SCALAR(Pointer, void*, kKRVariantPointer, pointer)

#undef KR_VARIANT_SCALAR

bool cKRVariant::CreateString(cIKRString** out, uint32_t flags, char separator) const {
    // The AddRef is the reference handed to the caller, who releases it.
    auto* text = new cKRString;
    text->AddRef();
    KRVariantToText(*this, *text, flags, separator);
    *out = text;
    return true;
}

bool cKRVariant::GetAsString(cIKRString& out, uint32_t flags, char separator) const {
    return KRVariantToText(*this, out, flags, separator);
}

bool cKRVariant::SetString(const cIKRString& text) {
    // An empty text gives a string of count 0, which is distinct from an empty variant.
    CopyArray(kKRVariantString, text.Data(), text.Length());
    return true;
}

bool cKRVariant::SetFromString(const char* text, uint16_t type, uint32_t count, char separator) {
    return KRVariantSetFromText(*this, text, type, count, separator);
}

bool cKRVariant::GetBytes(void* buffer, uint32_t& size) const {
    if (mType != kKRVariantBytes) return false;
    // A short buffer gets a partial copy and still returns true: with size 4 and 10 stored bytes,
    // 4 are copied and size stays 4. Compare with the count to detect this.
    const uint32_t copied = size < mCount ? size : mCount;
    if (copied) std::memcpy(buffer, GetArrayData(), copied);
    size = copied;
    return true;
}

void cKRVariant::SetBytes(const void* data, uint32_t byteCount) { CopyArray(kKRVariantBytes, data, byteCount); }

// The pointer is borrowed: no reference is added for the caller.
cIKRUnknown* cKRVariant::GetComponent() const { return mType == kKRVariantComponent ? mValue.component : nullptr; }

bool cKRVariant::QueryComponent(uint32_t iid, void** out) const {
    cIKRUnknown* component = GetComponent();
    return component && component->QueryInterface(iid, out);
}

void cKRVariant::SetComponent(cIKRUnknown* component) {
    if (mType == kKRVariantComponent && mValue.component == component) return;
    // The new component is referenced before Clear releases the old one, which might hold the last
    // reference to it. A null component still sets the component type.
    if (component) component->AddRef();
    Clear();
    mType = kKRVariantComponent;
    mValue.component = component;
}

bool cKRVariant::IsEqual(const cIKRVariant& other) const {
    const uint16_t type = other.GetType();
    // No conversion takes place: a uint8 5 and a sint32 5 are unequal.
    if (type != mType) return false;
    if (KRVariantIsArray(mType)) {
        // Raw bytes and component arrays never compare equal.
        if (mType == kKRVariantBytes || mType == kKRVariantComponentArray) return false;
        if (other.GetCount() != mCount) return false;
        const uint64_t bytes = uint64_t(mCount) * KRVariantElementWidth(KRVariantElementType(mType));
        // Zero-length arrays are settled here, because their data pointers are null and would fail
        // the test below.
        if (bytes == 0) return true;
        const void* theirs = other.GetArrayData();
        const void* mine = GetArrayData();
        // Elements are compared as bytes, so in float arrays 0.0 and -0.0 differ and identical
        // NaNs match. The scalar cases below use ==, which gives the opposite answers.
        return theirs && mine && std::memcmp(mine, theirs, size_t(bytes)) == 0;
    }
    uValue theirs;
    std::memcpy(&theirs, other.GetValueField(), sizeof theirs);
    switch (mType) {
        case kKRVariantEmpty: return true;
        case kKRVariantBool: return mValue.b == theirs.b;
        case kKRVariantUint8:
        case kKRVariantSint8:
        case kKRVariantChar:
        case kKRVariantStringChar: return mValue.u8 == theirs.u8;
        case kKRVariantUint16:
        case kKRVariantSint16:
        case kKRVariantWideChar: return mValue.u16 == theirs.u16;
        case kKRVariantUint32:
        case kKRVariantSint32: return mValue.u32 == theirs.u32;
        case kKRVariantUint64:
        case kKRVariantSint64: return mValue.u64 == theirs.u64;
        case kKRVariantFloat32: return mValue.f32 == theirs.f32;
        case kKRVariantFloat64: return mValue.f64 == theirs.f64;
        case kKRVariantPointer: return mValue.pointer == theirs.pointer;
        case kKRVariantComponent: return mValue.component == theirs.component;
        default: return false;
    }
}

void cKRVariant::SetArray(uint16_t elementType, const void* data, uint32_t count) {
    KR_ASSERT(elementType <= kKRVariantPointer);
    const uint16_t type = uint16_t(kKRVariantArray | elementType);
    // An array of the same type and count is overwritten in place, sparing an allocation; memmove
    // is used since data may overlap this storage.
    void* mine = mType == type && mCount == count ? ArrayData() : nullptr;
    if (mine && data) {
        const uint32_t width = elementType == 0 ? 1 : KRVariantElementWidth(elementType);
        std::memmove(mine, data, size_t(count) * width);
        return;
    }
    CopyArray(type, data, count);
}

// An inline result points into this object, so it lasts no longer than the object or its current
// value. Null is returned for scalars and for zero-length arrays.
const void* cKRVariant::GetArrayData() const {
    if (!KRVariantIsArray(mType)) return nullptr;
    return IsInlineArray(mType, mCount) ? static_cast<const void*>(&mValue) : mValue.data;
}
