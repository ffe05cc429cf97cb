#include "buffers2d/KRConvertBufferFormat.h"

#include "buffers2d/ITovBuffer.h"
#include "buffers2d/TovBuffer.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/log/BQDebugMessage.h"

namespace {

constexpr uint32_t kConvertLock = kTovLockWrite | 0x10;

// A new library buffer of the size and format, or null (logged).
cKRAutoRef<cITovBuffer> MakeBuffer(int32_t width, int32_t height, const cTovBufferFormat& format) {
    cKRAutoRef<cITovBuffer> buffer;
    if (!KRCreateInstance(cTovBuffer::kCLSID, buffer.Receive())) {
        cBQDebugMessage(8, __FILE__, __LINE__).Log("Tov", 2, "format conversion: no pixel buffer class registered\n");
        return {};
    }
    if (!buffer->Init(width, height, format.format, format.bitsPerPixel)) return {};
    return buffer;
}

// All of from into to at (0, 0), unkeyed (the caller has cleared from's key).
bool CopyAll(cITovBuffer* to, cITovBuffer* from) {
    if (!to->Lock(kConvertLock)) return false;
    const cKRRect origin{};
    const bool copied = to->Blit(from, from->GetBounds(), &origin, nullptr);
    to->Unlock(kConvertLock);
    return copied;
}

}  // namespace

bool KRConvertBufferFormat(cITovBuffer* buffer, uint32_t format) {
    cTovBufferFormat native, present;
    buffer->GetNativeFormat(&native);
    if (native.format == format) return true;
    buffer->GetFormat(&present);
    const int32_t width = buffer->GetWidth(), height = buffer->GetHeight();
    const cTovBufferFormat target(format);

    uint32_t key = 0;
    const bool hadKey = buffer->GetColorKey(&key);
    uint8_t red = 0, green = 0, blue = 0;
    if (hadKey) buffer->UnpackRGB(key, &red, &green, &blue);

    // The converted pixels, and a copy in the present format to restore from should the
    // buffer refuse to take the new format after its rows are gone.
    cKRAutoRef<cITovBuffer> converted = MakeBuffer(width, height, target);
    cKRAutoRef<cITovBuffer> original = MakeBuffer(width, height, present);
    if (!converted || !original) return false;

    auto restoreKey = [&] {
        if (hadKey) buffer->SetColorKey(key);
    };
    if (hadKey) buffer->ClearColorKey();
    if (!CopyAll(converted, buffer) || !CopyAll(original, buffer)) {
        restoreKey();
        return false;
    }

    buffer->Shutdown();
    if (!buffer->Init(width, height, target.format, target.bitsPerPixel)) {
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log("Tov", 2, "format conversion: buffer refused format %u; its pixels are restored\n", format);
        if (!buffer->Init(width, height, present.format, present.bitsPerPixel) || !CopyAll(buffer, original))
            cBQDebugMessage(8, __FILE__, __LINE__).Log("Tov", 2, "format conversion: restoring the pixels failed\n");
        restoreKey();
        return false;
    }
    CopyAll(buffer, converted);
    if (hadKey) buffer->SetColorKey(buffer->PackRGB(red, green, blue));
    return true;
}
