/*
 * Turns spans into the records that the textured routines read, then dispatches a list to the
 * routine its table selects. Each builder resolves destination addresses and source starts into an
 * array the filler owns and overwrites on its next run. CallSpanRoutine takes the list untyped, so
 * its element type must match the chosen entry. The free functions supply the tile phase and the
 * bounds tests behind the checks.
 */
#include "buffers2d/spans/TovSpanFiller.h"

#include "framework/log/BQDebugMessage.h"

#include <cstddef>

namespace {

uint8_t* DestPixel(const TovSurfaceDesc& dest, const TovSpan& span, uint32_t bytesPerPixel) {
    // Row is widened before the multiply, so on 64-bit targets a large byte offset is not cut to
    // 32 bits.
    return dest.data + ptrdiff_t(span.Row()) * dest.pitch + size_t(span.FirstColumn()) * bytesPerPixel;
}

const uint8_t* SourceRow(const TovSurfaceDesc& source, uint32_t rowIndex) {
    return source.data + ptrdiff_t(rowIndex) * source.pitch;
}

}  // namespace

cTovSpanFiller::~cTovSpanFiller() = default;

const TovTiledSpan* cTovSpanFiller::BuildTiledSpans(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest,
                                                    const TovSurfaceDesc& source, const TovTextureParams& params,
                                                    uint32_t destBytesPerPixel) {
    mTiledSpans.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const TovSpan span = spans[i];
        TovTiledSpan& record = mTiledSpans[i];
        if constexpr (kTovSpanChecks) {
            // Tested ahead of the modulos below, which would divide by zero on an empty source.
            const bool inside = TovSpanInside(span, dest) && source.width > 0 && source.height > 0;
            KR_ASSERT(inside);
            if (!inside) {
                // A rejected span keeps its slot, so the list still holds count records.
                record = {};
                continue;
            }
        }
        record.dest = DestPixel(dest, span, destBytesPerPixel);
        // With height 8, yStart 5 and row 6 read source row 3.
        record.sourceRow = SourceRow(source, (params.yStart + span.Row()) % source.height);
        record.sourceColumn = (params.xStart + span.FirstColumn()) % source.width;
        record.count = span.Count();
    }
    return mTiledSpans.data();
}

const TovScaledSpan* cTovSpanFiller::BuildScaledSpans(const TovSpan* spans, uint32_t count,
                                                      const TovSurfaceDesc& dest, const TovSurfaceDesc& source,
                                                      const TovTextureParams& params, uint32_t destBytesPerPixel) {
    mScaledSpans.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const TovSpan span = spans[i];
        TovScaledSpan& record = mScaledSpans[i];
        // 16.16 fixed point: yStep 0x8000 and yStart 0 take row 5 to source row 2.
        const uint32_t rowIndex = (span.Row() * params.yStep + params.yStart) >> 16;
        // Keeps its fraction, since the run goes on stepping by xStep.
        const uint32_t sourceX = params.xStart + span.FirstColumn() * params.xStep;
        if constexpr (kTovSpanChecks) {
            const bool inside = TovSpanInside(span, dest) &&
                                TovScaledSpanInside(rowIndex, sourceX, params.xStep, span.Count(), source);
            KR_ASSERT(inside);
            if (!inside) {
                record = {};
                continue;
            }
        }
        record.dest = DestPixel(dest, span, destBytesPerPixel);
        record.sourceRow = SourceRow(source, rowIndex);
        record.count = span.Count();
        record.sourceX = sourceX;
    }
    return mScaledSpans.data();
}

void cTovSpanFiller::CallSpanRoutine(const TovSpanTable& table, const void* first, uint32_t count,
                                     const TovSurfaceDesc& dest, const TovSurfaceDesc& source,
                                     const TovTextureParams& params, uint32_t entry) {
    if constexpr (kTovSpanChecks) {
        const bool inRange = params.sourceMode <= 6 && (params.keyFlag & 0xFF) <= 1 && entry < kTovSpanEntryCount;
        KR_ASSERT(inRange);
        if (!inRange) return;
    }
    table.Routine(params.sourceMode, params.keyFlag, entry)(first, count, dest, source, params);
}

uint32_t TovTilePhase(int32_t origin, uint32_t size) {
    constexpr uint32_t kLargest = 2147483647;
    // Subtracts origin from the largest multiple of size in 31 bits, avoiding a negative
    // remainder: size 10 and origin 3 give 2147483637 % 10 = 7.
    return (kLargest - kLargest % size - uint32_t(origin)) % size;
}

bool TovSpanInside(const TovSpan& span, const TovSurfaceDesc& dest) {
    if (span.end == span.start) return true;
    // The row sits in the high 16 bits, so both ends must share it before the exclusive end column
    // means anything.
    return span.end > span.start && span.end >> 16 == span.start >> 16 && span.Row() < dest.height &&
           span.EndColumn() <= dest.width;
}

bool TovScaledSpanInside(uint32_t sourceRowIndex, uint32_t sourceX, uint32_t xStep, uint32_t count,
                         const TovSurfaceDesc& source) {
    if (count == 0) return true;
    // Steps are unsigned, so the last texel is the furthest. In 32 bits, 0xFFFF0000 plus 0x10000
    // would wrap to 0 and pass.
    const uint64_t last = uint64_t(sourceX) + uint64_t(count - 1) * xStep;
    return sourceRowIndex < source.height && last < (uint64_t(source.width) << 16);
}
