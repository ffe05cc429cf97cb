#include "buffers2d/KRBlitRect.h"

#include "buffers2d/TovBufferFormat.h"

#include <cstring>
#include <vector>

namespace {

// Lowest and highest byte address a rectangle of rows touches.
struct AddressRange {
    uintptr_t low;
    uintptr_t high;
};

AddressRange RangeOf(const void* start, int32_t pitch, size_t rowBytes, uint32_t height) {
    const intptr_t span = intptr_t(pitch) * intptr_t(height - 1);
    const uintptr_t first = uintptr_t(start);
    const uintptr_t last = first + uintptr_t(span);
    const uintptr_t low = span < 0 ? last : first;
    const uintptr_t high = (span < 0 ? first : last) + rowBytes - 1;
    return {low, high};
}

}  // namespace

bool KRBlitRect(void* dest, int32_t destPitch, uint32_t destFormat, const void* source, int32_t sourcePitch,
                uint32_t sourceFormat, uint32_t width, uint32_t height, const uint32_t* colorKey) {
    const uint32_t destBytes = cTovBufferBytesPerPixel(destFormat);
    const uint32_t sourceBytes = cTovBufferBytesPerPixel(sourceFormat);
    if (destBytes == 0 || sourceBytes == 0) return false;
    if (width == 0 || height == 0) return true;

    TovTextureParams params;
    tKRBlitRoutine routine = KRSelectBlit(destFormat, sourceFormat);
    if (colorKey) {
        params.colorKey = *colorKey & cTovBufferColorMask(sourceFormat);
        params.keyFlag = 1;
        routine = KRSelectKeyedBlit(destFormat, sourceFormat);
    }

    TovSurfaceDesc d{static_cast<uint8_t*>(dest), destPitch, width, height, destFormat, destBytes};
    TovSurfaceDesc s{static_cast<uint8_t*>(const_cast<void*>(source)), sourcePitch, width, height, sourceFormat,
                     sourceBytes};

    const AddressRange dr = RangeOf(dest, destPitch, size_t(width) * destBytes, height);
    const AddressRange sr = RangeOf(source, sourcePitch, size_t(width) * sourceBytes, height);
    const bool overlap = dr.low <= sr.high && sr.low <= dr.high;
    if (!overlap || uintptr_t(dest) <= uintptr_t(source)) {
        // Apart, or the destination lies before the source: a forward walk reads every
        // source pixel before a write can reach it.
        routine(width, height, &d, &s, &params);
        return true;
    }

    // The destination lies after the source inside one block of memory (a move down or to
    // the right within a buffer). Rows go last to first, so that no row is overwritten
    // before it is read, and each source row is taken aside first, so that a move to the
    // right within a row cannot read pixels it has already written.
    std::vector<uint8_t> row(size_t(width) * sourceBytes);
    TovSurfaceDesc saved{row.data(), 0, width, 1, sourceFormat, sourceBytes};
    for (uint32_t y = height; y-- > 0;) {
        std::memcpy(row.data(), s.data + intptr_t(sourcePitch) * y, row.size());
        TovSurfaceDesc target = d;
        target.data = d.data + intptr_t(destPitch) * y;
        target.height = 1;
        routine(width, 1, &target, &saved, &params);
    }
    return true;
}
