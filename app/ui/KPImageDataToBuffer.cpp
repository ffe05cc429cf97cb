/*
 * Draws the first level of an image into a new ARGB buffer of the wanted size. The level is
 * checked, converted at its own size, laid over the fill and then resized; a keyed backdrop gets
 * one more pass on the result. Buffers are locked only around direct pixel access. The caller's
 * pointer is filled at the very end, so a failure on the way leaves it null.
 */
#include "app/ui/KPImageDataToBuffer.h"

#include "app/ui/KPPictureBackdrop.h"
#include "app/ui/KPResample.h"
#include "buffers2d/ITovBuffer.h"
#include "buffers2d/TovBuffer.h"
#include "buffers2d/TovBufferFormat.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/log/BQDebugMessage.h"
#include "graphics/resources/KRGraphic4MemorySurface.h"
#include "graphics/resources/KRGraphic4SurfaceConverter.h"
#include "scenegraph/resources/IImageData.h"
#include "scenegraph/resources/ImageData.h"
#include "scenegraph/resources/SGImageFormats.h"

#include <cstdarg>

namespace {

constexpr const char kLogGroup[] = "KPPreview";
constexpr int32_t kProblemMessageLevel = 8;
constexpr int32_t kLogLevelError = 2;
constexpr uint32_t kARGBBits = 32;

// Answers false so that a caller can log and fail in one return statement. The attribute lets the
// compiler check the arguments against the format.
__attribute__((format(printf, 1, 2))) bool Refuse(const char* format, ...) {
    va_list args;
    va_start(args, format);
    cBQDebugMessage(kProblemMessageLevel, __FILE__, __LINE__).LogV(kLogGroup, kLogLevelError, format, args);
    va_end(args);
    return false;
}

// The first level's facts, checked: sides within the largest texture, a pitch and byte
// size that hold the level in its format (computed in 64 bits), and pixels to read.
struct sLevel {
    uint32_t width = 0, height = 0, pitch = 0, format = 0;
    const uint8_t* pixels = nullptr;
};

bool CheckedLevel(cIImageData* image, sLevel& level) {
    // Level 0 is asked for below, so an image with no levels has to stop here.
    if (!image->HasPixels() || image->GetLevelCount() == 0)
        return Refuse("image data without pixels (%u faces, %u levels)\n", image->GetFaceCount(),
                      image->GetLevelCount());
    level.width = image->GetLevelWidth(0);
    level.height = image->GetLevelHeight(0);
    level.pitch = image->GetLevelPitch(0);
    level.format = image->GetFormat();
    level.pixels = image->GetLevelPixels(0);
    uint32_t maxWidth = 0, maxHeight = 0;
    cImageData::MaxSides(&maxWidth, &maxHeight);
    // The sides are settled before SGLevelSize, which therefore sees only nonzero sides within the
    // limits.
    if (level.width == 0 || level.height == 0 || level.width > maxWidth || level.height > maxHeight)
        return Refuse("image level %u x %u is outside the largest texture (%u x %u)\n", level.width, level.height,
                      maxWidth, maxHeight);
    const sSGLevelSize size = SGLevelSize(level.width, level.height, level.format);
    if (size.byteSize == 0 || level.pitch < size.pitch || image->GetLevelByteSize(0) < size.byteSize || !level.pixels)
        return Refuse("image level of format %u (pitch %u, %u bytes) holds fewer than the %llu bytes it needs\n",
                      level.format, level.pitch, image->GetLevelByteSize(0), (unsigned long long)size.byteSize);
    return true;
}

}  // namespace

bool KPImageDataToBuffer(cIImageData* image, cITovBuffer** out, uint32_t width, uint32_t height,
                         const sKPPictureBackdrop& backdrop) {
    if (!out) return false;
    *out = nullptr;
    if (!image) return false;
    // A copy shares the levels, so the caller's image may change meanwhile.
    cKRAutoRef<cIImageData> copy;
    if (!image->Clone(copy.Receive()) || !copy) return Refuse("image data cannot be copied\n");
    // level.pixels is a plain pointer obtained from the copy, so the copy must be held until the
    // conversion has read it.
    sLevel level;
    if (!CheckedLevel(copy, level)) return false;

    cKRAutoRef<cITovBuffer> buffer;
    // The chain stops at the first failure, so Init runs only on a created buffer and Lock only on
    // an initialised one. The logged size is widened before multiplying: 65536 x 65536 x 4 would
    // wrap to 0 in 32 bits.
    if (!KRCreateInstance(cTovBuffer::kCLSID, buffer.Receive()) ||
        !buffer->Init(int32_t(level.width), int32_t(level.height), kTovFormatA8R8G8B8, kARGBBits) ||
        !buffer->Lock(kTovLockWrite))
        return Refuse("no %u x %u ARGB buffer for the image (%llu bytes)\n", level.width, level.height,
                      (unsigned long long)(uint64_t(level.width) * level.height * 4));
    // The surface is laid over the locked buffer's own memory, so the converter writes straight
    // into it. It takes the buffer's pitch, which need not be the source level's.
    cKRAutoRef<nKRGraphic4::cMemorySurface> target(new nKRGraphic4::cMemorySurface(
            buffer->GetData(), SGImagePixelFormat(kSGImageARGB32), level.width, level.height, buffer->GetPitch()));
    const bool converted = nKRGraphic4::GetSurfaceConverter()->LoadFromMemory(
            level.pixels, SGImagePixelFormat(level.format), level.width, level.height, level.pitch, target);
    // The surface refers to the locked pixels, so it is let go before the buffer is unlocked.
    target.Reset();
    // Made opaque before the resize: the filter is linear and its weights sum to one, so
    // this equals resizing with premultiplied alpha and then blending over the fill.
    if (converted) KPCompositeOverFill(buffer->GetData(), buffer->GetPitch(), level.width, level.height, backdrop.fill);
    // Unlocked before the result is looked at, so a failed conversion does not leave the buffer
    // locked.
    buffer->Unlock(kTovLockWrite);
    if (!converted)
        return Refuse("image level of format %u (%u x %u) does not convert to ARGB\n", level.format, level.width,
                      level.height);
    cKRAutoRef<cITovBuffer> resized;
    if (!KPResampleBuffer(buffer, width, height, cITovBuffer::kIID, resized.ReceiveVoid(), false)) return false;
    // The key is avoided after the resize because the filter mixes neighbouring pixels and can
    // produce the key's colour anew: halfway between 0 and 254 lies 127, a value neither pixel
    // had.
    if (backdrop.keyed) {
        if (!resized->Lock(kTovLockWrite)) return Refuse("the resized picture cannot be locked\n");
        KPAvoidKeyColour(resized->GetData(), resized->GetPitch(), width, height, backdrop.key);
        resized->Unlock(kTovLockWrite);
    }
    *out = resized.Detach();
    return true;
}
