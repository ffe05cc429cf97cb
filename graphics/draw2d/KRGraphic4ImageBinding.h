#pragma once
#include "buffers2d/ITovBuffer.h"
#include "buffers2d/canvas/ITovBufferManager.h"
#include "framework/com/KRUnknownCounted.h"
#include "graphics/base/KRGraphic4PooledObject.h"

#include <cstdint>

namespace nKRGraphic4 {

class cDraw2DImages;

// What the 2D drawer attaches to a buffer it draws from: the buffer's image in the
// texture pages, uploaded again only when the buffer's change stamp moves.
class cIImageBinding : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x0c99579d;

    // Drops the image and forgets the owner and the buffer.
    virtual void Detach() = 0;
    // Drops the image; the next Refresh places and uploads it again.
    virtual void Invalidate() = 0;
    virtual cITovBuffer* GetBuffer() = 0;
    // Dirty set, no image, or the buffer changed since the last upload.
    virtual bool IsDirty() = 0;
    virtual void MarkDirty() = 0;
    virtual bool HasImage() = 0;
    // Notes the use at the tick, places the image when it has none and uploads when
    // dirty; false when the image cannot be placed.
    virtual bool Refresh(uint32_t tick) = 0;
    virtual uint32_t GetLastUseTick() = 0;
    // The image index, -1 for none.
    virtual int32_t GetImage() = 0;

protected:
    ~cIImageBinding() override = default;
};

// The binding: holds one reference to its image while it has one, registers with the
// 2D buffer manager as a cache it may purge when idle, and lives as long as its buffer
// keeps it attached. Objects come from a fixed-size node pool.
class cImageBinding final : public cKRUnknownOf<cIImageBinding, cITovBufferAttachment, cITovBufferCache>, public cPooledObject<cImageBinding> {
public:
    static constexpr uint32_t kAttachmentIID = 0xfa59f7b9;

    // Count 0; the owner learns of it.
    explicit cImageBinding(cDraw2DImages* owner);

    bool QueryInterface(uint32_t iid, void** out) override;

    // cITovBufferAttachment: stores the buffer and registers with the buffer manager.
    bool AcceptBuffer(cITovBuffer* buffer) override;
    void OnColorKeyChanged() override { MarkDirty(); }

    void Detach() override;
    void Invalidate() override;
    cITovBuffer* GetBuffer() override { return mBuffer; }
    bool IsDirty() override;
    void MarkDirty() override { mDirty = true; }
    bool HasImage() override { return mImage >= 0; }
    bool Refresh(uint32_t tick) override;
    uint32_t GetLastUseTick() override { return mLastUse; }
    int32_t GetImage() override { return mImage; }

    // cITovBufferCache, for the buffer manager's purge of idle images.
    bool IsActive() override { return HasImage(); }
    void Purge() override { Invalidate(); }

    // The store goes first: the binding keeps no index into it.
    void ForgetOwner();

private:
    ~cImageBinding();
    void TakeImage(int32_t image);
    void DropImage();
    void Unregister();
    uint32_t ReadColorKey();

    cDraw2DImages* mOwner;
    cITovBuffer* mBuffer = nullptr;  // the buffer holds the binding, not the reverse
    int32_t mImage = -1;
    uint32_t mLastUse = 0;
    uint32_t mStamp = 0;
    bool mDirty = true;
    bool mRegistered = false;
};

}  // namespace nKRGraphic4
