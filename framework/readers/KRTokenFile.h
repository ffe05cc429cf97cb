#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknownCounted.h"
#include "framework/readers/KRTokenStream.h"
#include "framework/readers/KRTokenValue.h"
#include "framework/text/KRString.h"
#include "framework/types/KRResKey.h"

#include <cstdint>
#include <map>
#include <memory>

class cIKRDBRecordStream;

// A collection of typed value arrays known by 32-bit ids, loaded from and saved to a
// record in the text form ("TKT1") or the binary form ("TKB1"). Values are found by their
// whole header (id, type and count). A collection opened for saving is written when it is
// closed, which happens at its last Release.
class cIKRTokenFile : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xa2ace662;

    // Reads the tag, then the values of the form it names; refused while open.
    virtual bool Load(cIKRDBRecordStream* stream) = 0;
    // The same for a stream whose tag the caller has already read.
    virtual bool LoadAs(cIKRDBRecordStream* stream, uint32_t tag) = 0;
    // Open for saving to the stream in that form; nothing is written until the close.
    virtual bool BeginText(cIKRDBRecordStream* stream) = 0;
    virtual bool BeginBinary(cIKRDBRecordStream* stream) = 0;
    // The key of the record under the stream; false without a stream.
    virtual bool GetRecordKey(cKRResKey& out) = 0;
    // The form's tag while open, else 0.
    virtual uint32_t GetFormat() = 0;
    virtual bool IsText() = 0;
    virtual bool HasValue(const sKRTokenHeader& header) = 0;
    // The name the text form writes; false when no value has the header.
    virtual bool SetValueName(const sKRTokenHeader& header, const cKRString& name) = 0;

    // Getters: false (out unchanged) when no value has the header, the type does not
    // answer the accessor, or the index is not below the count. Signed and unsigned
    // variants of a width share one accessor.
    virtual bool GetUInt8(const sKRTokenHeader& header, uint8_t& out, uint32_t index) = 0;
    virtual bool GetInt8(const sKRTokenHeader& header, int8_t& out, uint32_t index) = 0;
    virtual bool GetUInt16(const sKRTokenHeader& header, uint16_t& out, uint32_t index) = 0;
    virtual bool GetInt16(const sKRTokenHeader& header, int16_t& out, uint32_t index) = 0;
    virtual bool GetUInt32(const sKRTokenHeader& header, uint32_t& out, uint32_t index) = 0;
    virtual bool GetInt32(const sKRTokenHeader& header, int32_t& out, uint32_t index) = 0;
    virtual bool GetInt64(const sKRTokenHeader& header, int64_t& out, uint32_t index) = 0;
    virtual bool GetUInt64(const sKRTokenHeader& header, uint64_t& out, uint32_t index) = 0;
    virtual bool GetFloat(const sKRTokenHeader& header, float& out, uint32_t index) = 0;
    virtual bool GetDouble(const sKRTokenHeader& header, double& out, uint32_t index) = 0;
    virtual bool GetString(const sKRTokenHeader& header, cKRString& out, uint32_t index) = 0;
    virtual bool GetKey(const sKRTokenHeader& header, cKRResKey& out, uint32_t index) = 0;
    // Setters: a missing value is created for the header first (replacing a value of the
    // same id with another type or count).
    virtual bool SetUInt8(const sKRTokenHeader& header, uint8_t in, uint32_t index) = 0;
    virtual bool SetInt8(const sKRTokenHeader& header, int8_t in, uint32_t index) = 0;
    virtual bool SetUInt16(const sKRTokenHeader& header, uint16_t in, uint32_t index) = 0;
    virtual bool SetInt16(const sKRTokenHeader& header, int16_t in, uint32_t index) = 0;
    virtual bool SetUInt32(const sKRTokenHeader& header, uint32_t in, uint32_t index) = 0;
    virtual bool SetInt32(const sKRTokenHeader& header, int32_t in, uint32_t index) = 0;
    virtual bool SetInt64(const sKRTokenHeader& header, int64_t in, uint32_t index) = 0;
    virtual bool SetUInt64(const sKRTokenHeader& header, uint64_t in, uint32_t index) = 0;
    virtual bool SetFloat(const sKRTokenHeader& header, float in, uint32_t index) = 0;
    virtual bool SetDouble(const sKRTokenHeader& header, double in, uint32_t index) = 0;
    virtual bool SetString(const sKRTokenHeader& header, const cKRString& in, uint32_t index) = 0;
    virtual bool SetKey(const sKRTokenHeader& header, const cKRResKey& in, uint32_t index) = 0;
};

class cKRTokenFile final : public cKRUnknownOf<cIKRTokenFile> {
public:
    // Id and name of the value that ends every saved collection.
    static constexpr uint32_t kEndMarkerId = 1;
    static constexpr const char* kEndMarkerName = "TK_TKR_End";

    cKRTokenFile() = default;
    cKRTokenFile(const cKRTokenFile&) = delete;
    cKRTokenFile& operator=(const cKRTokenFile&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override;

    bool Load(cIKRDBRecordStream* stream) override;
    bool LoadAs(cIKRDBRecordStream* stream, uint32_t tag) override;
    bool BeginText(cIKRDBRecordStream* stream) override;
    bool BeginBinary(cIKRDBRecordStream* stream) override;
    bool GetRecordKey(cKRResKey& out) override;
    uint32_t GetFormat() override { return mOpen ? mTag : 0; }
    bool IsText() override { return mText; }
    bool HasValue(const sKRTokenHeader& header) override { return Find(header) != nullptr; }
    bool SetValueName(const sKRTokenHeader& header, const cKRString& name) override;

    bool GetUInt8(const sKRTokenHeader& header, uint8_t& out, uint32_t index) override;
    bool GetInt8(const sKRTokenHeader& header, int8_t& out, uint32_t index) override;
    bool GetUInt16(const sKRTokenHeader& header, uint16_t& out, uint32_t index) override;
    bool GetInt16(const sKRTokenHeader& header, int16_t& out, uint32_t index) override;
    bool GetUInt32(const sKRTokenHeader& header, uint32_t& out, uint32_t index) override;
    bool GetInt32(const sKRTokenHeader& header, int32_t& out, uint32_t index) override;
    bool GetInt64(const sKRTokenHeader& header, int64_t& out, uint32_t index) override;
    bool GetUInt64(const sKRTokenHeader& header, uint64_t& out, uint32_t index) override;
    bool GetFloat(const sKRTokenHeader& header, float& out, uint32_t index) override;
    bool GetDouble(const sKRTokenHeader& header, double& out, uint32_t index) override;
    bool GetString(const sKRTokenHeader& header, cKRString& out, uint32_t index) override;
    bool GetKey(const sKRTokenHeader& header, cKRResKey& out, uint32_t index) override;
    bool SetUInt8(const sKRTokenHeader& header, uint8_t in, uint32_t index) override;
    bool SetInt8(const sKRTokenHeader& header, int8_t in, uint32_t index) override;
    bool SetUInt16(const sKRTokenHeader& header, uint16_t in, uint32_t index) override;
    bool SetInt16(const sKRTokenHeader& header, int16_t in, uint32_t index) override;
    bool SetUInt32(const sKRTokenHeader& header, uint32_t in, uint32_t index) override;
    bool SetInt32(const sKRTokenHeader& header, int32_t in, uint32_t index) override;
    bool SetInt64(const sKRTokenHeader& header, int64_t in, uint32_t index) override;
    bool SetUInt64(const sKRTokenHeader& header, uint64_t in, uint32_t index) override;
    bool SetFloat(const sKRTokenHeader& header, float in, uint32_t index) override;
    bool SetDouble(const sKRTokenHeader& header, double in, uint32_t index) override;
    bool SetString(const sKRTokenHeader& header, const cKRString& in, uint32_t index) override;
    bool SetKey(const sKRTokenHeader& header, const cKRResKey& in, uint32_t index) override;

    // Why the last load failed (empty after a successful one).
    const cKRString& LoadProblem() const { return mProblem; }

private:
    ~cKRTokenFile() override;

    bool Attach(cIKRDBRecordStream* stream);
    bool LoadForm(uint32_t tag);
    bool Begin(cIKRDBRecordStream* stream, bool text);
    // Saves when open for saving, then drops the stream and every value.
    void Close();
    bool WriteAll(cKRTokenBinaryStream& stream);
    cKRTokenValue* Find(const sKRTokenHeader& header);
    // A new value for the header; null for count 0, a repeated header or an unknown type.
    cKRTokenValue* CreateValue(const sKRTokenHeader& header);
    cKRTokenValue* FindOrCreate(const sKRTokenHeader& header);

    cKRAutoRef<cIKRDBRecordStream> mStream;
    uint32_t mTag = 0;
    bool mOpen = false;
    bool mText = false;
    bool mWriting = false;
    std::map<uint32_t, std::unique_ptr<cKRTokenValue>> mValues;
    cKRString mProblem;
};
