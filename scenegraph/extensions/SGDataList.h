#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknownCounted.h"
#include "scenegraph/extensions/ISGDataList.h"

#include <string>
#include <string_view>
#include <vector>

// A data-list node (see cISGDataList). Data from files is hostile: counts and lengths
// are checked against the data left before anything is made for them, nesting stops at
// kMaxDepth, and a list writes (and counts) only children that write something, so every
// tree it writes reads back.
class cSGDataList final : public cKRUnknownOfMT<cISGDataList> {
public:
    static constexpr uint32_t kCLSID = 0x6a7b33c3;
    // Deepest nesting read in any form: a list at this depth may hold no lists.
    static constexpr uint32_t kMaxDepth = 64;

    cSGDataList() = default;
    static cIKRUnknown* Create();
    // The kind of a text keyword (0 for none).
    static uint32_t KindOfKeyword(std::string_view keyword);

    // Answers 1, its interface and its class id.
    bool QueryInterface(uint32_t iid, void** out) override;

    const char* GetName() override { return mName.empty() ? nullptr : mName.c_str(); }
    void SetName(const char* text) override { mName = text ? text : ""; }
    uint32_t GetKind() override { return mKind; }
    bool Write(cIKRPersistOutputSerializer* serializer) override;
    bool Read(cIKRPersistInputSerializer* serializer) override { return ReadRecord(serializer, 0); }
    bool WriteBinary(cIKROStream* stream) override;
    bool ReadBinary(cIKRIStream* stream) override { return ReadStream(stream, 0); }
    bool WriteText(cIKROStream* stream, uint32_t depth) override;
    bool ReadText(cIKRIStream* stream) override;
    void SetBool(bool value) override;
    bool GetBool() override { return mBool != 0; }
    void SetSint32(int32_t value) override;
    int32_t GetSint32() override { return mInt; }
    void SetFloat32(float value) override;
    float GetFloat32() override { return mFloats[0]; }
    void SetVector2f(float x, float y) override;
    void GetVector2f(float out[2]) override;
    void SetVector3f(const Vector3f& value) override;
    void GetVector3f(Vector3f* out) override;
    void SetQuaternionf(const Quaternionf& value) override;
    void GetQuaternionf(Quaternionf* out) override;
    void SetString(const char* text) override;
    const char* GetString() override { return mHasText ? mText.c_str() : nullptr; }
    void SetByteArray(const uint8_t* data, uint32_t length) override;
    const uint8_t* GetByteArray(uint32_t* length) override;
    void SetList() override;
    cISGDataList* GetChild(uint32_t index) override { return index < mChildren.size() ? mChildren[index].Get() : nullptr; }
    const cISGDataList* GetChild(uint32_t index) const override {
        return index < mChildren.size() ? mChildren[index].Get() : nullptr;
    }
    int32_t IndexOfChild(const cISGDataList* child) override;
    int32_t FindChild(const char* name) override;
    int32_t AppendChild(cISGDataList* child) override;
    void RemoveChildAt(uint32_t index) override;
    void RemoveChild(cISGDataList* child) override;
    uint32_t GetChildCount() override { return uint32_t(mChildren.size()); }

    // A copy of the tree under this node: names, kinds and values.
    cKRAutoRef<cSGDataList> DeepCopy();

private:
    // What a text line gave: a node, a line without one (the reading goes on), or the end
    // of the reading (the text ended or nested too deep).
    enum class eTextResult { kRead, kBadLine, kStop };

    ~cSGDataList() override = default;
    // Frees the value; the kind becomes Undefined.
    void ClearValue();
    void SetKind(uint32_t kind);
    // The children that write something (kinds Bool to ByteArray).
    uint32_t CountWrittenChildren();
    void SetFloats(uint32_t kind, const float* values);
    // False (logged) when a list at depth may not hold count children: lists nest too
    // deep, or the children cannot fit in bytesLeft at smallest bytes each.
    bool CheckListCount(uint64_t count, uint64_t bytesLeft, uint64_t smallest, uint32_t depth);
    bool ReadRecord(cIKRPersistInputSerializer* serializer, uint32_t depth);
    bool ReadRecordValue(cIKRPersistInputSerializer* serializer, uint32_t kind, uint32_t depth);
    bool ReadStream(cIKRIStream* stream, uint32_t depth);
    bool ReadStreamValue(cIKRIStream* stream, uint32_t kind, uint32_t depth);
    bool ReadStreamBytes(cIKRIStream* stream);
    eTextResult ReadTextAt(cIKRIStream* stream, uint32_t depth);
    eTextResult ReadTextValue(uint32_t kind, std::string_view value, cIKRIStream* stream, uint32_t depth);
    eTextResult ReadTextList(std::string_view value, cIKRIStream* stream, uint32_t depth);
    bool ReadTextBytes(std::string_view value);
    void AppendTextValue(std::string& line);

    std::string mName;
    uint32_t mKind = kSGDataUndefined;
    uint8_t mBool = 0;
    int32_t mInt = 0;
    float mFloats[4] = {0, 0, 0, 0};
    std::string mText;
    bool mHasText = false;
    std::vector<uint8_t> mBytes;
    std::vector<cKRAutoRef<cISGDataList>> mChildren;
};
