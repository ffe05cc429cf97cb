// The stored form of variants in records: a 32-bit type code, then the value.
#include "resdb/segments/KRDBSegmentRecord.h"

#include "framework/com/KRAutoRef.h"
#include "framework/text/KRString.h"
#include "framework/text/KRVariant.h"

#include <iterator>
#include <type_traits>
#include <vector>

namespace {

// Stored codes of the scalar kinds; an array adds 0x8000 to its element's code.
enum : uint32_t {
    // These values are written into records as they stand, so changing one makes data already
    // stored read back as another type. An array of 32-bit signed integers, for example, is stored
    // under 0x8007.
    kCodeEmpty = 0x00,
    kCodeUint8 = 0x01,
    kCodeUint16 = 0x02,
    kCodeUint32 = 0x03,
    kCodeUint64 = 0x04,
    kCodeSint8 = 0x05,
    kCodeSint16 = 0x06,
    kCodeSint32 = 0x07,
    kCodeSint64 = 0x08,
    kCodeFloat32 = 0x09,
    kCodeFloat64 = 0x0A,
    kCodeBool = 0x0B,
    kCodeStringChar = 0x0C,
    kCodeComponent = 0x0D,
    kCodeWideChar = 0x10,
    kCodeChar = 0x11,
    kCodePointer = 0x12,
    kCodeArray = 0x8000,
};

// Stored code by variant type code (0 empty .. 16 component).
constexpr uint32_t kCodeOfType[] = {
    kCodeEmpty,   kCodeBool,    kCodeUint8,   kCodeSint8,   kCodeUint16,     kCodeSint16,
    kCodeUint32,  kCodeSint32,  kCodeUint64,  kCodeSint64,  kCodeFloat32,    kCodeFloat64,
    kCodeChar,    kCodeWideChar, kCodeStringChar, kCodePointer, kCodeComponent,
};
// WriteVariant uses the variant type as an index into this table, so a new kind needs an entry at
// its own position. The check catches a missing entry but not two entries in the wrong order.
static_assert(std::size(kCodeOfType) == kKRVariantComponent + 1);

}  // namespace

// Translates the variant's type into a stored code, writes that code as 32 bits, then writes the
// payload through the record's typed writes. ReadVariantPayload walks the same layouts, so a
// change to a payload here has to be matched there.
bool cKRDBSegmentRecord::WriteVariant(const cIKRVariant& value) {
    const uint16_t type = value.GetType();
    const uint16_t element = KRVariantElementType(type);
    // The element type is about to index the table. A type above 16 is refused here, before a
    // single byte has been written.
    if (element >= std::size(kCodeOfType)) return false;
    const bool isArray = KRVariantIsArray(type);
    // The two numberings differ: Uint16 is variant type 4 but stored code 0x02, so a single value
    // gets 0x02 and an array of them 0x8002.
    const uint32_t code = kCodeOfType[element] | (isArray ? uint32_t(kCodeArray) : 0u);
    if (!WriteUint32(code)) return false;
    const uint32_t count = value.GetCount();
    const void* data = value.GetArrayData();
    // A string is left out because WriteString produces its whole layout, length included. A count
    // written here would stand in front of the text, where ReadString expects the string itself to
    // start.
    if (isArray && code != (kCodeArray | kCodeStringChar)) {
        // Every array layout but the string's begins with its element count.
        switch (code & ~kCodeArray) {
            case kCodeComponent:
            case kCodePointer: return false;
            default: break;
        }
        if (!WriteUint32(count)) return false;
        // An empty array ends after its count and takes eight bytes in all. Returning here also
        // means the array cases below, apart from the string, never run with a count of zero or
        // touch data for one.
        if (count == 0) return true;
    }
    switch (code) {
        // The code alone is the stored form, four bytes with no payload.
        case kCodeEmpty: return true;
        case kCodeUint8: return WriteUint8(value.GetUint8());
        case kCodeSint8: return WriteInt8(value.GetSint8());
        case kCodeUint16: return WriteUint16(value.GetUint16());
        case kCodeSint16: return WriteInt16(value.GetSint16());
        case kCodeUint32: return WriteUint32(value.GetUint32());
        case kCodeSint32: return WriteInt32(value.GetSint32());
        case kCodeUint64: return WriteUint64(value.GetUint64());
        case kCodeSint64: return WriteInt64(value.GetSint64());
        case kCodeFloat32: return WriteFloat(value.GetFloat32());
        case kCodeFloat64: return WriteDouble(value.GetFloat64());
        case kCodeBool: return WriteUint8(value.GetBool() ? 1 : 0);
        case kCodeStringChar: return WriteInt8(int8_t(value.GetStringChar()));
        case kCodeChar: return WriteInt8(int8_t(value.GetChar()));
        case kCodeWideChar: return WriteUint16(uint16_t(value.GetWideChar()));
        // An array whose element type is empty is a plain run of bytes, so count is already a byte
        // count. It comes back through SetBytes rather than SetArray.
        case kCodeArray | kCodeEmpty: return WriteBytes(data, count);
        case kCodeArray | kCodeUint8: return WriteUint8Array(static_cast<const uint8_t*>(data), count);
        case kCodeArray | kCodeSint8: return WriteInt8Array(static_cast<const int8_t*>(data), count);
        case kCodeArray | kCodeUint16: return WriteUint16Array(static_cast<const uint16_t*>(data), count);
        case kCodeArray | kCodeSint16: return WriteInt16Array(static_cast<const int16_t*>(data), count);
        case kCodeArray | kCodeUint32: return WriteUint32Array(static_cast<const uint32_t*>(data), count);
        case kCodeArray | kCodeSint32: return WriteInt32Array(static_cast<const int32_t*>(data), count);
        case kCodeArray | kCodeUint64: return WriteUint64Array(static_cast<const uint64_t*>(data), count);
        case kCodeArray | kCodeSint64: return WriteInt64Array(static_cast<const int64_t*>(data), count);
        case kCodeArray | kCodeFloat32: return WriteFloatArray(static_cast<const float*>(data), count);
        case kCodeArray | kCodeFloat64: return WriteDoubleArray(static_cast<const double*>(data), count);
        case kCodeArray | kCodeBool: {
            // One byte per boolean, whatever the memory holds.
            std::vector<uint8_t> bytes(count);
            for (uint32_t i = 0; i < count; ++i) bytes[i] = static_cast<const bool*>(data)[i] ? 1 : 0;
            return WriteBytes(bytes.data(), count);
        }
        case kCodeArray | kCodeStringChar:
            // An empty string does reach this case, since strings skip the early return above.
            // With null data the length is forced to 0, so the count is not applied to a null
            // pointer.
            return WriteString(cKRString(static_cast<const char*>(data), data ? count : 0));
        // The payload has the same form as a Uint16 array; only the code, 0x8010 against 0x8002,
        // tells the reader which of the two it is.
        case kCodeArray | kCodeWideChar: return WriteUint16Array(static_cast<const uint16_t*>(data), count);
        case kCodeArray | kCodeChar: return WriteBytes(data, count);
        default: return false;  // pointers and components have no stored form
    }
}

// Reads the code, then lets ReadVariantPayload fill a new value. The caller's pointer is set only
// once the whole payload has been read, so after a failure it still holds what it held before.
bool cKRDBSegmentRecord::ReadVariant(cIKRVariant** out) {
    uint32_t code = 0;
    // A null out is refused before the code is read, which leaves the record's position where it
    // was.
    if (!out || !ReadUint32(code)) return false;
    cKRAutoRef<cKRVariant> value(new cKRVariant);
    if (!ReadVariantPayload(code, *value)) return false;
    *out = value.Detach();
    return true;
}

// T is the form of one element in the record, while elementType is the label the value receives.
// They are separate because wide characters are read as uint16_t but must not be labelled as
// Uint16.
template <class T>
bool cKRDBSegmentRecord::ReadVariantArray(uint16_t elementType, cIKRVariant& value, bool swap) {
    // The size test below multiplies in 64 bits on purpose. A count of 0x40000000 four-byte
    // elements is 4294967296 bytes, which would wrap to 0 in 32 bits and pass for any record.
    uint32_t count = 0;
    if (!ReadUint32(count)) return false;
    // The count comes from the record: it must fit in what is left before anything is made.
    if (uint64_t(count) * sizeof(T) > Remaining()) return false;
    // Booleans are read as bytes (the standard vector of bool has no data block).
    using Stored = std::conditional_t<std::is_same_v<T, bool>, uint8_t, T>;
    std::vector<Stored> elements(count);
    // With no elements nothing more is read, but SetArray below still runs, so a stored empty
    // array comes back as an empty array of its type and not as an empty variant.
    if (count != 0) {
        // The branch is picked at compile time, and the multi-byte types use the typed array
        // reads. Only the uint16_t branch looks at swap; the others behave the same whatever the
        // caller passes.
        if constexpr (std::is_same_v<T, uint16_t>) {
            if (!(swap ? ReadUint16Array(elements.data(), count) : ReadBytes(elements.data(), count * 2))) return false;
        } else if constexpr (std::is_same_v<T, int16_t>) {
            if (!ReadInt16Array(elements.data(), count)) return false;
        } else if constexpr (std::is_same_v<T, uint32_t>) {
            if (!ReadUint32Array(elements.data(), count)) return false;
        } else if constexpr (std::is_same_v<T, int32_t>) {
            if (!ReadInt32Array(elements.data(), count)) return false;
        } else if constexpr (std::is_same_v<T, uint64_t>) {
            if (!ReadUint64Array(elements.data(), count)) return false;
        } else if constexpr (std::is_same_v<T, int64_t>) {
            if (!ReadInt64Array(elements.data(), count)) return false;
        } else if constexpr (std::is_same_v<T, float>) {
            if (!ReadFloatArray(elements.data(), count)) return false;
        } else if constexpr (std::is_same_v<T, double>) {
            if (!ReadDoubleArray(elements.data(), count)) return false;
        } else {
            // Bytes, characters and booleans end up here and are read raw. The assertion stops the
            // build if a wider type without a branch of its own is ever used.
            static_assert(sizeof(T) == 1, "single bytes need no byte order");
            if (!ReadBytes(elements.data(), count)) return false;
        }
    }
    if constexpr (std::is_same_v<T, bool>) {
        // Any nonzero byte is true; a bool array holds only 0 and 1.
        for (uint8_t& element : elements) element = element != 0;
    }
    // The count is in elements, not bytes. The buffer belongs to this call and is gone after the
    // return, so the pointer is good only while SetArray runs.
    value.SetArray(elementType, elements.data(), count);
    return true;
}

// Expects the code to have been consumed already, with the position at the first payload byte.
// Each case reads into a local first and sets the value only after the read succeeded, so a failed
// read leaves the value as it was passed in.
bool cKRDBSegmentRecord::ReadVariantPayload(uint32_t code, cIKRVariant& value) {
    switch (code) {
        // Nothing is set, so the result is whatever the caller passed in; ReadVariant passes a
        // newly made value.
        case kCodeEmpty: return true;
        case kCodeUint8: {
            uint8_t v = 0;
            if (!ReadUint8(v)) return false;
            value.SetUint8(v);
            return true;
        }
        case kCodeSint8: {
            int8_t v = 0;
            if (!ReadInt8(v)) return false;
            value.SetSint8(v);
            return true;
        }
        case kCodeUint16: {
            uint16_t v = 0;
            if (!ReadUint16(v)) return false;
            value.SetUint16(v);
            return true;
        }
        case kCodeSint16: {
            int16_t v = 0;
            if (!ReadInt16(v)) return false;
            value.SetSint16(v);
            return true;
        }
        case kCodeUint32: {
            uint32_t v = 0;
            if (!ReadUint32(v)) return false;
            value.SetUint32(v);
            return true;
        }
        case kCodeSint32: {
            int32_t v = 0;
            if (!ReadInt32(v)) return false;
            value.SetSint32(v);
            return true;
        }
        case kCodeUint64: {
            uint64_t v = 0;
            if (!ReadUint64(v)) return false;
            value.SetUint64(v);
            return true;
        }
        case kCodeSint64: {
            int64_t v = 0;
            if (!ReadInt64(v)) return false;
            value.SetSint64(v);
            return true;
        }
        case kCodeFloat32: {
            float v = 0;
            if (!ReadFloat(v)) return false;
            value.SetFloat32(v);
            return true;
        }
        case kCodeFloat64: {
            double v = 0;
            if (!ReadDouble(v)) return false;
            value.SetFloat64(v);
            return true;
        }
        case kCodeBool: {
            uint8_t v = 0;
            if (!ReadUint8(v)) return false;
            // Any nonzero byte counts as true, the same rule the boolean array follows.
            value.SetBool(v != 0);
            return true;
        }
        case kCodeStringChar: {
            int8_t v = 0;
            if (!ReadInt8(v)) return false;
            value.SetStringChar(char(v));
            return true;
        }
        case kCodeArray | kCodeEmpty: {
            uint32_t count = 0;
            // One element is one byte, so the count can be compared with the remaining bytes
            // directly. This has to come before the vector is made, or a damaged count would
            // decide how much memory is requested.
            if (!ReadUint32(count) || count > Remaining()) return false;
            std::vector<uint8_t> bytes(count);
            if (count && !ReadBytes(bytes.data(), count)) return false;
            value.SetBytes(bytes.data(), count);
            return true;
        }
        case kCodeArray | kCodeUint8: return ReadVariantArray<uint8_t>(kKRVariantUint8, value, false);
        case kCodeArray | kCodeSint8: return ReadVariantArray<int8_t>(kKRVariantSint8, value, false);
        case kCodeArray | kCodeUint16: return ReadVariantArray<uint16_t>(kKRVariantUint16, value, true);
        case kCodeArray | kCodeSint16: return ReadVariantArray<int16_t>(kKRVariantSint16, value, true);
        case kCodeArray | kCodeUint32: return ReadVariantArray<uint32_t>(kKRVariantUint32, value, true);
        case kCodeArray | kCodeSint32: return ReadVariantArray<int32_t>(kKRVariantSint32, value, true);
        case kCodeArray | kCodeUint64: return ReadVariantArray<uint64_t>(kKRVariantUint64, value, true);
        case kCodeArray | kCodeSint64: return ReadVariantArray<int64_t>(kKRVariantSint64, value, true);
        case kCodeArray | kCodeFloat32: return ReadVariantArray<float>(kKRVariantFloat32, value, false);
        case kCodeArray | kCodeFloat64: return ReadVariantArray<double>(kKRVariantFloat64, value, false);
        case kCodeArray | kCodeBool: return ReadVariantArray<bool>(kKRVariantBool, value, false);
        // Read as 16-bit units with the same template instance as the Uint16 array; only the label
        // given to the value differs.
        case kCodeArray | kCodeWideChar: return ReadVariantArray<uint16_t>(kKRVariantWideChar, value, true);
        case kCodeArray | kCodeChar: return ReadVariantArray<char>(kKRVariantChar, value, false);
        // No count is read here because ReadString takes in the whole string layout, matching the
        // WriteString call on the writing side.
        case kCodeArray | kCodeStringChar: {
            cKRString text;
            if (!ReadString(text)) return false;
            value.SetString(text);
            return true;
        }
        // The single characters 0x10 and 0x11 are written but not read back, and the
        // pointer, component and unknown codes have no stored form.
        default: return false;
    }
}
