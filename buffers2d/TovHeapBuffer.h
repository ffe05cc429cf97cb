#pragma once
#include "buffers2d/ITovHeapBuffer.h"
#include "buffers2d/TovBuffer.h"

// A pixel buffer on the general heap that owns its rows or wraps external ones. While the
// rows are external the storage object keeps them alive and the buffer never frees them.
class cTovHeapBuffer final : public cTovBuffer, public cITovHeapBuffer {
public:
    static constexpr uint32_t kCLSID = 0x6cf55d22;

    cTovHeapBuffer() = default;

    // Answered by the buffer itself even with an outer object; AddRef and Release as the
    // plain buffer's.
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cTovBuffer::AddRef(); }
    uint32_t Release() override { return cTovBuffer::Release(); }

    // Asks the provider for rows first when there are none.
    bool Lock(uint32_t lockBits) override;

    // cITovHeapBuffer
    cITovBuffer* GetBuffer() override { return this; }
    void SetExternalStorage(uint8_t* data, int32_t pitch, int32_t width, int32_t height, uint32_t format,
                            cIKRUnknown* storageObject) override;
    bool Unrealize() override;
    bool Realize() override;
    void SetProvider(cITovStorageProvider* provider) override;
    cITovStorageProvider* GetProvider() override { return mProvider; }
    uint32_t GetLockRequestCount() override { return mLockRequests; }

protected:
    ~cTovHeapBuffer() override;

    bool AllocateStorage() override;
    bool FreeStorage() override;

private:
    cITovStorageProvider* mProvider = nullptr;
    cIKRUnknown* mStorageObject = nullptr;
    uint32_t mLockRequests = 0;
    bool mExternal = false;
};
