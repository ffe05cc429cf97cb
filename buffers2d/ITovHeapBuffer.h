#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cITovBuffer;
class cITovStorageProvider;

// A pixel buffer that can wrap rows owned by somebody else, supplied on demand by a
// storage provider.
class cITovHeapBuffer : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x8cf55d38;

    // The buffer face (no reference added).
    virtual cITovBuffer* GetBuffer() = 0;
    // Wraps the rows at data: pitch and format are taken as given, and the buffer keeps
    // storageObject (which owns the rows) until they are dropped. Own rows are freed first.
    // A null data pointer leaves the buffer uninitialised until a provider supplies rows.
    virtual void SetExternalStorage(uint8_t* data, int32_t pitch, int32_t width, int32_t height, uint32_t format,
                                    cIKRUnknown* storageObject) = 0;
    // Asks the provider to take external rows away; false unless the buffer holds some.
    virtual bool Unrealize() = 0;
    // Asks the provider for rows; true when the buffer already has them.
    virtual bool Realize() = 0;
    virtual void SetProvider(cITovStorageProvider* provider) = 0;
    // No reference added.
    virtual cITovStorageProvider* GetProvider() = 0;
    // Every Lock call, failed ones included.
    virtual uint32_t GetLockRequestCount() = 0;
};

// Supplies a heap buffer's rows when it is locked and takes them back when asked.
class cITovStorageProvider : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x8cf55d39;

    virtual void AttachBuffer(cITovHeapBuffer* buffer) = 0;
    virtual void DetachBuffer(cITovHeapBuffer* buffer) = 0;
    // Expected to give the buffer rows through SetExternalStorage.
    virtual bool SupplyStorage(cITovHeapBuffer* buffer) = 0;
    // Expected to take them away again.
    virtual bool ReleaseStorage(cITovHeapBuffer* buffer) = 0;
};
