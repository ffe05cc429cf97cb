/*
 * Declares a channel that keeps its animation as a list of reference-counted value objects, one
 * per frame, so a frame's place in the list stands for its time. Editing by frame through
 * cIUniformFrames and reading by time through cISharedChannel both work on this one list.
 */
#pragma once
#include "animation/channels/ISharedChannel.h"
#include "animation/channels/IUniformFrames.h"
#include "animation/channels/SharedChannel.h"
#include "framework/com/KRAutoRef.h"

#include <cstdint>
#include <vector>

class cIChannelData;

// The shared channel of one whole value per frame at 30 frames a second; values between
// frames blend the two neighbours with the type's value operations.
class cSharedChannelUniformFrames final : public cSharedChannel<cISharedChannel>, public cIUniformFrames {
public:
    static constexpr uint32_t kCLSID = 0x5b1aa574;
    static constexpr char kClassName[] = "cSharedChannelUniformFrames";
    static constexpr uint32_t kVersion = 5;

    cSharedChannelUniformFrames() = default;
    // An empty channel without type (count 0), answered through its shared-channel interface.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    // Both interfaces share the single count in cSharedChannel, so a reference taken through
    // either one keeps the whole object alive.
    uint32_t AddRef() override { return cSharedChannel::AddRef(); }
    uint32_t Release() override { return cSharedChannel::Release(); }

    bool Read(cIKRPersistInputSerializer* serializer) override;
    void GetClassInfo(cKRSerialClassInfo* out) override;
    bool Write(cIKRPersistOutputSerializer* serializer) override;

    bool UpdateConstant() override;
    void RemoveRedundantKeys() override;
    void ClearKeyRange(float start, float end, float channelEnd, bool exclusive) override;
    // Answers false and leaves the outputs unwritten, so a caller must not read them afterwards.
    bool SampleCached(float, int32_t*, float*, float*) override { return false; }
    bool Sample(float time, int32_t* hints, cIChannelData* out) override;
    float GetDuration() override;
    bool GetValueFlag() override;

    cIChannelData* GetFrame(uint32_t index) override;
    void AppendFrame(cIChannelData* frame) override;
    void RemoveFrame(uint32_t index) override;
    int32_t FindFrame(cIChannelData* frame, uint32_t start) override;
    uint32_t GetFrameCount() override { return uint32_t(mFrames.size()); }
    float GetFramesPerTick() override;
    float GetTicksPerFrame() override;

private:
    // Private, so outside code cannot delete the channel or place it on the stack.
    ~cSharedChannelUniformFrames() override;

    // Holds a reference to each value object.
    std::vector<cKRAutoRef<cIChannelData>> mFrames;
};
