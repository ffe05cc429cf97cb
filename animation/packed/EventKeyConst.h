#pragma once
#include "animation/channels/IEventKey.h"
#include "animation/packed/PackedViewBase.h"
#include "framework/com/KRUnknownOwned.h"

#include <cstdint>

// An event key record of a packed animation (14 bytes: time in ms, signed id, parameter
// text length) read in place. Setters do nothing; CloneKey makes an editable copy.
class cEventKeyConst final : public cKRUnknownOwned<cIEventKey>, private cPackedViewBase {
public:
    static constexpr uint32_t kCLSID = 0x3b427766;
    static constexpr char kClassName[] = "cEventKeyConst";
    static constexpr uint32_t kVersion = 5;

    // text: the offset of its parameter text in the blob.
    cEventKeyConst(cAnimBlobViews* views, uint32_t record, uint32_t text)
        : cPackedViewBase(views, record), mText(text) {}

    bool QueryInterface(uint32_t iid, void** out) override;
    bool Read(cIKRPersistInputSerializer*) override { return true; }
    void GetClassInfo(cKRSerialClassInfo* out) override;
    bool Write(cIKRPersistOutputSerializer*) override { return true; }

    cIEventKey* CloneKey() override;
    void SetTime(float) override {}
    void SetEventId(int32_t) override {}
    void SetParameters(const char*) override {}
    void SetParameterValue(const char*, const char*) override {}
    float GetTime() override;
    int32_t GetEventId() override;
    const char* GetParameters() override;
    void GetParameterValue(const char* key, cKRString& out) override;

private:
    uint32_t mText;
};
