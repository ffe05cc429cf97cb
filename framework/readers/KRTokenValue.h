#pragma once
#include "framework/readers/KRTokenStream.h"
#include "framework/text/KRString.h"
#include "framework/types/KRResKey.h"

#include <cstdint>
#include <memory>

// One value of a token file: its header, a name (written only by the text form) and its
// elements. Elements are reached through accessors; each type answers only its own
// accessor pair (8-bit types the 8-bit one, and so on), every other accessor answers false.
class cKRTokenValue {
public:
    explicit cKRTokenValue(const sKRTokenHeader& header) : mHeader(header) {}
    virtual ~cKRTokenValue() = default;
    cKRTokenValue(const cKRTokenValue&) = delete;
    cKRTokenValue& operator=(const cKRTokenValue&) = delete;

    // A value of the header's type with count elements (numbers 0, strings empty, keys
    // zero); null for a type outside 1-12.
    static std::unique_ptr<cKRTokenValue> Create(const sKRTokenHeader& header);

    const sKRTokenHeader& Header() const { return mHeader; }
    const cKRString& Name() const { return mName; }
    void SetName(const cKRString& name) { mName = name; }

    // Every element in order with the stream's operation for the type; stops at the first failure.
    virtual bool Read(cKRTokenBinaryStream& stream) = 0;
    virtual bool Write(cKRTokenBinaryStream& stream) const = 0;

    // Accessors: false for another type or an index not below the count (out unchanged).
    virtual bool GetKey(cKRResKey&, uint32_t) const { return false; }
    virtual bool GetString(cKRString&, uint32_t) const { return false; }
    virtual bool GetDouble(double&, uint32_t) const { return false; }
    virtual bool GetFloat(float&, uint32_t) const { return false; }
    virtual bool Get64(uint64_t&, uint32_t) const { return false; }
    virtual bool GetInt32(int32_t&, uint32_t) const { return false; }
    virtual bool GetUInt32(uint32_t&, uint32_t) const { return false; }
    virtual bool Get16(uint16_t&, uint32_t) const { return false; }
    virtual bool Get8(uint8_t&, uint32_t) const { return false; }
    virtual bool SetKey(const cKRResKey&, uint32_t) { return false; }
    virtual bool SetString(const cKRString&, uint32_t) { return false; }
    virtual bool SetDouble(double, uint32_t) { return false; }
    virtual bool SetFloat(float, uint32_t) { return false; }
    virtual bool Set64(uint64_t, uint32_t) { return false; }
    virtual bool SetInt32(int32_t, uint32_t) { return false; }
    virtual bool SetUInt32(uint32_t, uint32_t) { return false; }
    virtual bool Set16(uint16_t, uint32_t) { return false; }
    virtual bool Set8(uint8_t, uint32_t) { return false; }

private:
    sKRTokenHeader mHeader;
    cKRString mName;
};
