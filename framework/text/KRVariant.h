#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/com/KRUnknownCounted.h"

#include <cstdint>

class cIKRString;
class cKRString;

// Type codes of a variant. A scalar code t has the array code 0x8000 | t; the array of
// "empty" is a block of raw bytes and the array of string characters is the string type.
enum eKRVariantType : uint16_t {
    kKRVariantEmpty = 0,
    kKRVariantBool = 1,
    kKRVariantUint8 = 2,
    kKRVariantSint8 = 3,
    kKRVariantUint16 = 4,
    kKRVariantSint16 = 5,
    kKRVariantUint32 = 6,
    kKRVariantSint32 = 7,
    kKRVariantUint64 = 8,
    kKRVariantSint64 = 9,
    kKRVariantFloat32 = 10,
    kKRVariantFloat64 = 11,
    kKRVariantChar = 12,
    kKRVariantWideChar = 13,
    kKRVariantStringChar = 14,
    kKRVariantPointer = 15,
    kKRVariantComponent = 16,
    kKRVariantArray = 0x8000,
    kKRVariantBytes = 0x8000,
    kKRVariantCharArray = 0x800C,
    kKRVariantWideCharArray = 0x800D,
    kKRVariantString = 0x800E,
    kKRVariantPointerArray = 0x800F,
    kKRVariantComponentArray = 0x8010,
};

// Text-form flags: unsigned integers in hexadecimal, booleans as "True"/"False".
inline constexpr uint32_t kKRVariantTextHex = 1;
inline constexpr uint32_t kKRVariantTextBoolWords = 2;

// Width in bytes of one element of the scalar code (pointers and components are
// pointer-sized); 0 for codes that hold no element (empty, unknown codes).
uint32_t KRVariantElementWidth(uint16_t scalarType);
inline bool KRVariantIsArray(uint16_t type) { return (type & kKRVariantArray) != 0; }
inline uint16_t KRVariantElementType(uint16_t type) { return uint16_t(type & ~kKRVariantArray); }

// The framework's self-describing value: one scalar, an array of scalars, a string, raw
// bytes or a counted component reference. Getters convert between the scalar types;
// conversions that numbers cannot make go through the text form (KRVariantText.h).
class cIKRVariant : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x60fd4d2b;

    virtual uint16_t GetType() const = 0;
    // Elements of an array (bytes for raw bytes); 0 for scalars.
    virtual uint32_t GetCount() const = 0;
    virtual bool IsEmpty() const = 0;
    // Frees what the value owns; type, value and count become 0.
    virtual bool Clear() = 0;
    // Takes the other's type and value. Pointer and component arrays are not copied: the
    // variant is cleared and the answer is false.
    virtual bool CopyFrom(const cIKRVariant& other) = 0;
    // A new heap variant (one reference) copied from this one.
    virtual bool Clone(cIKRVariant** out) const = 0;

    // Per scalar type: the plain getter answers the value converted (0 when that fails),
    // the checked getter stores it and answers success, the setter replaces the value.
    virtual bool GetBool() const = 0;
    virtual bool GetBool(bool& out) const = 0;
    virtual void SetBool(bool value) = 0;
    virtual uint8_t GetUint8() const = 0;
    virtual bool GetUint8(uint8_t& out) const = 0;
    virtual void SetUint8(uint8_t value) = 0;
    virtual int8_t GetSint8() const = 0;
    virtual bool GetSint8(int8_t& out) const = 0;
    virtual void SetSint8(int8_t value) = 0;
    virtual uint16_t GetUint16() const = 0;
    virtual bool GetUint16(uint16_t& out) const = 0;
    virtual void SetUint16(uint16_t value) = 0;
    virtual int16_t GetSint16() const = 0;
    virtual bool GetSint16(int16_t& out) const = 0;
    virtual void SetSint16(int16_t value) = 0;
    virtual uint32_t GetUint32() const = 0;
    virtual bool GetUint32(uint32_t& out) const = 0;
    virtual void SetUint32(uint32_t value) = 0;
    virtual int32_t GetSint32() const = 0;
    virtual bool GetSint32(int32_t& out) const = 0;
    virtual void SetSint32(int32_t value) = 0;
    virtual uint64_t GetUint64() const = 0;
    virtual bool GetUint64(uint64_t& out) const = 0;
    virtual void SetUint64(uint64_t value) = 0;
    virtual int64_t GetSint64() const = 0;
    virtual bool GetSint64(int64_t& out) const = 0;
    virtual void SetSint64(int64_t value) = 0;
    virtual float GetFloat32() const = 0;
    virtual bool GetFloat32(float& out) const = 0;
    virtual void SetFloat32(float value) = 0;
    virtual double GetFloat64() const = 0;
    virtual bool GetFloat64(double& out) const = 0;
    virtual void SetFloat64(double value) = 0;
    virtual char GetChar() const = 0;
    virtual bool GetChar(char& out) const = 0;
    virtual void SetChar(char value) = 0;
    virtual char16_t GetWideChar() const = 0;
    virtual bool GetWideChar(char16_t& out) const = 0;
    virtual void SetWideChar(char16_t value) = 0;
    virtual char GetStringChar() const = 0;
    virtual bool GetStringChar(char& out) const = 0;
    virtual void SetStringChar(char value) = 0;
    // A pointer is read only from a pointer value: text never becomes an address.
    virtual void* GetPointer() const = 0;
    virtual bool GetPointer(void*& out) const = 0;
    virtual void SetPointer(void* value) = 0;

    // The text form (flags above, separator between array elements) as a new string with
    // one reference, or into the caller's string.
    virtual bool CreateString(cIKRString** out, uint32_t flags, char separator) const = 0;
    virtual bool GetAsString(cIKRString& out, uint32_t flags, char separator) const = 0;
    // The string type with a copy of the string's bytes.
    virtual bool SetString(const cIKRString& text) = 0;
    // Clears, then parses the text as the given type (count: array elements, 0 = as many
    // as the text holds).
    virtual bool SetFromString(const char* text, uint16_t type, uint32_t count, char separator) = 0;
    // Raw bytes only: copies min(size, count) bytes and stores that number in size.
    virtual bool GetBytes(void* buffer, uint32_t& size) const = 0;
    virtual void SetBytes(const void* data, uint32_t byteCount) = 0;

    // The held component (no reference added) for the component type, else null.
    virtual cIKRUnknown* GetComponent() const = 0;
    virtual bool QueryComponent(uint32_t iid, void** out) const = 0;
    // References the new component, releases the old one; the same pointer changes nothing.
    virtual void SetComponent(cIKRUnknown* component) = 0;

    virtual bool IsEqual(const cIKRVariant& other) const = 0;
    virtual bool IsNotEqual(const cIKRVariant& other) const = 0;

    // The 8-byte value field as stored (no conversion): a scalar at its natural width from
    // the start, an array's data pointer or the component pointer.
    virtual const void* GetValueField() const = 0;
    // Array of the element type (1-15, or 0 for raw bytes): when the variant already is
    // such an array of the same count and data is given, the data is copied over the block;
    // otherwise a new block is made (its bytes left as they come when data is null).
    virtual void SetArray(uint16_t elementType, const void* data, uint32_t count) = 0;
    // The array's data block (null for scalars and empty arrays).
    virtual const void* GetArrayData() const = 0;
    // The value field as a component pointer, whatever the type.
    virtual cIKRUnknown* GetComponentRaw() const = 0;

    // Typed array shortcuts.
    void SetBoolArray(const bool* data, uint32_t count) { SetArray(kKRVariantBool, data, count); }
    void SetUint8Array(const uint8_t* data, uint32_t count) { SetArray(kKRVariantUint8, data, count); }
    void SetSint8Array(const int8_t* data, uint32_t count) { SetArray(kKRVariantSint8, data, count); }
    void SetUint16Array(const uint16_t* data, uint32_t count) { SetArray(kKRVariantUint16, data, count); }
    void SetSint16Array(const int16_t* data, uint32_t count) { SetArray(kKRVariantSint16, data, count); }
    void SetUint32Array(const uint32_t* data, uint32_t count) { SetArray(kKRVariantUint32, data, count); }
    void SetSint32Array(const int32_t* data, uint32_t count) { SetArray(kKRVariantSint32, data, count); }
    void SetUint64Array(const uint64_t* data, uint32_t count) { SetArray(kKRVariantUint64, data, count); }
    void SetSint64Array(const int64_t* data, uint32_t count) { SetArray(kKRVariantSint64, data, count); }
    void SetFloat32Array(const float* data, uint32_t count) { SetArray(kKRVariantFloat32, data, count); }
    void SetFloat64Array(const double* data, uint32_t count) { SetArray(kKRVariantFloat64, data, count); }
    void SetCharArray(const char* data, uint32_t count) { SetArray(kKRVariantChar, data, count); }
    void SetWideCharArray(const char16_t* data, uint32_t count) { SetArray(kKRVariantWideChar, data, count); }
    void SetPointerArray(void* const* data, uint32_t count) { SetArray(kKRVariantPointer, data, count); }
    template <class T>
    const T* GetArrayAs() const {
        return static_cast<const T*>(GetArrayData());
    }

protected:
    ~cIKRVariant() override = default;
};

// The variant: a plain value on the stack or inside an owner, or a heap component that
// starts with count 0 and is destroyed at its last Release. One thread at a time.
class cKRVariant final : public cKRUnknownOfMT<cIKRVariant> {
public:
    cKRVariant() = default;
    explicit cKRVariant(bool value) { SetBool(value); }
    explicit cKRVariant(uint8_t value) { SetUint8(value); }
    explicit cKRVariant(int8_t value) { SetSint8(value); }
    explicit cKRVariant(uint16_t value) { SetUint16(value); }
    explicit cKRVariant(int16_t value) { SetSint16(value); }
    explicit cKRVariant(uint32_t value) { SetUint32(value); }
    explicit cKRVariant(int32_t value) { SetSint32(value); }
    explicit cKRVariant(uint64_t value) { SetUint64(value); }
    explicit cKRVariant(int64_t value) { SetSint64(value); }
    explicit cKRVariant(float value) { SetFloat32(value); }
    explicit cKRVariant(double value) { SetFloat64(value); }
    explicit cKRVariant(void* value) { SetPointer(value); }
    // A character array of the text's bytes (no terminator); null gives an empty array.
    explicit cKRVariant(const char* text);
    // The string type.
    explicit cKRVariant(const cIKRString& text) { SetString(text); }
    explicit cKRVariant(cIKRUnknown* component) { SetComponent(component); }
    cKRVariant(const void* data, uint32_t byteCount) { SetBytes(data, byteCount); }
    // Copies pointer arrays too (which CopyFrom leaves out), never component arrays.
    cKRVariant(const cKRVariant& other);
    cKRVariant& operator=(const cKRVariant& other);
    cKRVariant& operator=(const cIKRVariant& other);
    ~cKRVariant() override;

    // Answers 1 and 0x60fd4d2b.
    bool QueryInterface(uint32_t iid, void** out) override;

    uint16_t GetType() const override { return mType; }
    uint32_t GetCount() const override { return mCount; }
    bool IsEmpty() const override { return mType == kKRVariantEmpty; }
    bool Clear() override;
    bool CopyFrom(const cIKRVariant& other) override;
    bool Clone(cIKRVariant** out) const override;

    bool GetBool() const override;
    bool GetBool(bool& out) const override;
    void SetBool(bool value) override;
    uint8_t GetUint8() const override;
    bool GetUint8(uint8_t& out) const override;
    void SetUint8(uint8_t value) override;
    int8_t GetSint8() const override;
    bool GetSint8(int8_t& out) const override;
    void SetSint8(int8_t value) override;
    uint16_t GetUint16() const override;
    bool GetUint16(uint16_t& out) const override;
    void SetUint16(uint16_t value) override;
    int16_t GetSint16() const override;
    bool GetSint16(int16_t& out) const override;
    void SetSint16(int16_t value) override;
    uint32_t GetUint32() const override;
    bool GetUint32(uint32_t& out) const override;
    void SetUint32(uint32_t value) override;
    int32_t GetSint32() const override;
    bool GetSint32(int32_t& out) const override;
    void SetSint32(int32_t value) override;
    uint64_t GetUint64() const override;
    bool GetUint64(uint64_t& out) const override;
    void SetUint64(uint64_t value) override;
    int64_t GetSint64() const override;
    bool GetSint64(int64_t& out) const override;
    void SetSint64(int64_t value) override;
    float GetFloat32() const override;
    bool GetFloat32(float& out) const override;
    void SetFloat32(float value) override;
    double GetFloat64() const override;
    bool GetFloat64(double& out) const override;
    void SetFloat64(double value) override;
    char GetChar() const override;
    bool GetChar(char& out) const override;
    void SetChar(char value) override;
    char16_t GetWideChar() const override;
    bool GetWideChar(char16_t& out) const override;
    void SetWideChar(char16_t value) override;
    char GetStringChar() const override;
    bool GetStringChar(char& out) const override;
    void SetStringChar(char value) override;
    void* GetPointer() const override;
    bool GetPointer(void*& out) const override;
    void SetPointer(void* value) override;

    bool CreateString(cIKRString** out, uint32_t flags, char separator) const override;
    bool GetAsString(cIKRString& out, uint32_t flags, char separator) const override;
    bool SetString(const cIKRString& text) override;
    bool SetFromString(const char* text, uint16_t type, uint32_t count, char separator) override;
    bool GetBytes(void* buffer, uint32_t& size) const override;
    void SetBytes(const void* data, uint32_t byteCount) override;

    cIKRUnknown* GetComponent() const override;
    bool QueryComponent(uint32_t iid, void** out) const override;
    void SetComponent(cIKRUnknown* component) override;

    bool IsEqual(const cIKRVariant& other) const override;
    bool IsNotEqual(const cIKRVariant& other) const override { return !IsEqual(other); }

    const void* GetValueField() const override { return &mValue; }
    void SetArray(uint16_t elementType, const void* data, uint32_t count) override;
    const void* GetArrayData() const override;
    cIKRUnknown* GetComponentRaw() const override { return mValue.component; }

    // The string type's bytes (or any array's data) as text of count bytes.
    const char* StringData() const { return static_cast<const char*>(GetArrayData()); }

private:
    union uValue {
        bool b;
        uint8_t u8;
        int8_t s8;
        uint16_t u16;
        int16_t s16;
        uint32_t u32;
        int32_t s32;
        uint64_t u64;
        int64_t s64;
        float f32;
        double f64;
        char c;
        char16_t wc;
        void* pointer;
        void* data;
        cIKRUnknown* component;
    };
    static_assert(sizeof(uValue) == 8, "the value field is 8 bytes");

    // Arrays of at most the value field's size live in the field itself: windows keep
    // thousands of two-number and short-text properties, each of which cost a block.
    static bool IsInlineArray(uint16_t type, uint32_t count);
    void* ArrayData();
    // Clears unless the variant already holds the scalar type.
    void BecomeScalar(uint16_t type);
    template <class T>
    bool ConvertTo(uint16_t type, T& out) const;
    // Copies an array of the other's type and count (data may be null).
    void CopyArray(uint16_t type, const void* data, uint32_t count);

    uValue mValue{.u64 = 0};
    uint16_t mType = kKRVariantEmpty;
    uint32_t mCount = 0;
};
