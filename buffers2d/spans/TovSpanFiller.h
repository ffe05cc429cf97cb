#pragma once
#include "buffers2d/TovSurfaceDesc.h"
#include "buffers2d/spans/TovSpan.h"
#include "buffers2d/spans/TovSpanTable.h"
#include "framework/com/KRSTLAllocator.h"

#include <cstdint>
#include <vector>

// The last stage of software 2D drawing: writes runs of pixels into a locked destination
// with one colour, a gradient, either of them blended, or a texture. One class per
// destination format family; each textured fill goes through the class's span routine
// table, so no pixel loop decides anything about formats, address kinds or operations.
//
// The fillers trust their callers (span counts of at least 1, spans inside the destination,
// texels inside the source, modes and entries in range) and check nothing in release
// builds. Debug and sanitizer builds assert the spans and the scaled and tiled records and
// skip a run that fails, so a caller's slip shows as a failed check, not a stray write.
class cTovSpanFiller {
public:
    cTovSpanFiller() = default;
    cTovSpanFiller(const cTovSpanFiller&) = delete;
    cTovSpanFiller& operator=(const cTovSpanFiller&) = delete;
    virtual ~cTovSpanFiller();

    // Every pixel of every span becomes colour, a pixel value of the destination format.
    virtual void FillSolid(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest, uint32_t colour) = 0;
    // Every pixel becomes the gradient's colour at its own column and row.
    virtual void FillGradient(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest,
                              const TovGradient& gradient) = 0;
    // Blends colour (a destination pixel value) over every pixel with the weight of the alpha
    // byte of colourWord, the same colour as 0xAARRGGBB.
    virtual void FillSolidBlend(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest, uint32_t colour,
                                uint32_t colourWord) = 0;
    // Blends the gradient over every pixel, weighted by the gradient's alpha there.
    virtual void FillGradientBlend(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest,
                                   const TovGradient& gradient) = 0;
    // Calls the table routine of (params.sourceMode, params.keyFlag, entry) with first: the
    // TovSpan list (direct kind) or the records this filler has just built.
    virtual void FillTextured(const void* first, uint32_t count, const TovSurfaceDesc& dest,
                              const TovSurfaceDesc& source, const TovTextureParams& params, uint32_t entry) = 0;

    // One TovTiledSpan per span: the destination address, the source row
    // (yStart + row) mod source height, the column (xStart + first column) mod source width,
    // the pixel count. Reuses the filler's array; valid until the next build.
    const TovTiledSpan* BuildTiledSpans(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest,
                                        const TovSurfaceDesc& source, const TovTextureParams& params,
                                        uint32_t destBytesPerPixel);
    // One TovScaledSpan per span: the destination address, the source row
    // (row x yStep + yStart) >> 16, the pixel count, the source x xStart + first column x xStep.
    const TovScaledSpan* BuildScaledSpans(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest,
                                          const TovSurfaceDesc& source, const TovTextureParams& params,
                                          uint32_t destBytesPerPixel);

protected:
    // The body of every class's FillTextured.
    static void CallSpanRoutine(const TovSpanTable& table, const void* first, uint32_t count,
                                const TovSurfaceDesc& dest, const TovSurfaceDesc& source,
                                const TovTextureParams& params, uint32_t entry);

private:
    std::vector<TovTiledSpan, cKRSTLAllocator<TovTiledSpan>> mTiledSpans;
    std::vector<TovScaledSpan, cKRSTLAllocator<TovScaledSpan>> mScaledSpans;
};

// The tiled walk's phase for a texture origin: the value in [0, size) congruent to -origin,
// so destination column x reads tile column (x - origin) mod size for either sign of origin.
// size is at least 1.
uint32_t TovTilePhase(int32_t origin, uint32_t size);

// Whether the run lies inside the destination: one row, start not after end, the row and
// the end column within the surface. Empty runs always pass.
bool TovSpanInside(const TovSpan& span, const TovSurfaceDesc& dest);
// Whether every texel of a scaled run lies inside the source: the sampled row, and the
// texel of the first and last pixel with no 32-bit wrap on the way.
bool TovScaledSpanInside(uint32_t sourceRowIndex, uint32_t sourceX, uint32_t xStep, uint32_t count,
                         const TovSurfaceDesc& source);

// Whether the fillers assert their callers' promises (debug and sanitizer builds).
#if !defined(NDEBUG) || defined(KR_SANITIZED)
inline constexpr bool kTovSpanChecks = true;
#else
inline constexpr bool kTovSpanChecks = false;
#endif
