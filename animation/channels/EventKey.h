/*
 * Declares a reference-counted event key that can be edited, cloned and persisted. Its state is a
 * time, an event id and one text holding the parameters, which the setters change directly without
 * telling a list that holds the key.
 */
#pragma once
#include "animation/channels/IEventKey.h"
#include "framework/com/KRUnknownCounted.h"

#include <cstdint>
#include <string>

// An editable event key.
class cEventKey final : public cKRUnknownOfMT<cIEventKey> {
public:
    static constexpr uint32_t kCLSID = 0x3b427765;
    static constexpr char kClassName[] = "cEventKey";
    // Written into the class header by way of GetClassInfo.
    static constexpr uint32_t kVersion = 5;

    cEventKey() = default;
    // A new key (count 0), answered through its key interface.
    static cIKRUnknown* Create();
    // A copy of a packed key record: its whole milliseconds become the time.
    static cIEventKey* FromPacked(int32_t milliseconds, int32_t id, const char* parameters);

    bool QueryInterface(uint32_t iid, void** out) override;

    bool Read(cIKRPersistInputSerializer* serializer) override;
    void GetClassInfo(cKRSerialClassInfo* out) override;
    bool Write(cIKRPersistOutputSerializer* serializer) override;

    cIEventKey* CloneKey() override;
    void SetTime(float time) override { mTime = time; }
    void SetEventId(int32_t id) override { mEventId = id; }
    // A null text is stored as empty, so GetParameters does not return null.
    void SetParameters(const char* text) override { mParameters = text ? text : ""; }
    void SetParameterValue(const char* key, const char* value) override;
    float GetTime() override { return mTime; }
    int32_t GetEventId() override { return mEventId; }
    // The pointer refers to the key's own text and may become invalid when the parameters change.
    const char* GetParameters() override { return mParameters.c_str(); }
    void GetParameterValue(const char* key, cKRString& out) override;

private:
    // Private, so outside code cannot delete a key directly and has to use Release.
    ~cEventKey() override = default;

    float mTime = 0.0f;
    int32_t mEventId = 0;
    std::string mParameters;
};
