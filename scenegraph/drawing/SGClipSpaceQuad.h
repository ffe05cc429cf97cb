#pragma once
#include "framework/com/KRCreationSerial.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknownCounted.h"
#include "graphics/shaders/KRGraphic4VertexDeclaration.h"
#include "graphics/shaders/KRGraphic4VertexFormat.h"
#include "scenegraph/api/IGeometryParts.h"

#include <cstdint>

// The one-part geometry that covers a rectangle of clip space, split into a grid of quads
// whose texture coordinates address the render target texel-exactly (half a texel
// offset). Full-screen and screen-rectangle passes draw it in place of a geometry part;
// the display list and the clip-space renderer each hold one with default settings. Its
// vertices go to the render context's dynamic buffers on every draw.
class cSGClipSpaceQuad final : public cKRUnknownOf<cIGeometryParts> {
public:
    // The grid is drawn with 16-bit indices: four vertices per cell.
    static constexpr uint32_t kMaxCells = 16384;

    struct sSettings {
        float x0 = -1.0f, x1 = 1.0f;  // horizontal extent in clip space
        float y0 = -1.0f, y1 = 1.0f;  // vertical extent; v1 belongs to y0
        float z = 0.0f;
        float u0 = 0.0f, u1 = 1.0f;
        float v0 = 0.0f, v1 = 1.0f;
        float columns = 1.0f, rows = 1.0f;  // whole numbers
        bool cellCentre = false;            // every quad carries its cell centre's coordinate
    };

    cSGClipSpaceQuad();

    // Answers 1 and cIGeometryParts.
    bool QueryInterface(uint32_t iid, void** out) override;

    // Nothing to prepare: true.
    bool PrepareForDevice(bool makeStateBlocks) override;
    uint32_t GetCreationSerial() override { return mSerial; }
    // One part, no bones or morphs, a box of +-1000.
    const sGeometryDescription* GetDescription() override;
    // The part: its vertex format and the same box (whatever the index).
    const sGeometryPart* GetPart(uint32_t partIndex) override;
    // Nothing is processed: vertex 0.
    int32_t ProcessPartVertices(uint32_t partIndex, cKRRenderContext* context,
                                nKRGraphic4::cIVertexDeclaration* outputDeclaration, bool hardwareBuffer) override;
    // Two triangles as a strip from the first vertex, from the streams already set.
    int32_t DrawProcessedPart(uint32_t partIndex, cKRRenderContext* context, int32_t firstVertex) override;
    // Draws the grid: software vertex processing from the context's software buffer pair,
    // hardware from the hardware pair. 0 when drawn, -1 when not.
    int32_t DrawPart(uint32_t partIndex, cKRRenderContext* context, bool useStateBlock, bool withStream1) override;

    // Writes the grid into the context's dynamic buffers (the secondary, software, pair
    // when asked) and draws it. False, with the reason logged, for a grid of fewer than one
    // column or row, more than kMaxCells cells or a fraction of a column or row, no device
    // state or buffers, or a failed reserve or lock; both buffers are then left unlocked.
    bool Draw(cKRRenderContext* context, bool useSecondaryBuffers);

    sSettings& Settings() { return mSettings; }
    nKRGraphic4::cIVertexFormat* GetVertexFormat() const { return mFormat.Get(); }
    uint32_t GetStride() const { return mStride; }

private:
    ~cSGClipSpaceQuad() override = default;
    bool EnsureDeclaration(nKRGraphic4::cIDevice* device);

    sSettings mSettings;
    cKRAutoRef<nKRGraphic4::cIVertexFormat> mFormat;
    uint32_t mSerial = KRNextCreationSerial();
    cKRAutoRef<nKRGraphic4::cIVertexDeclaration> mDeclaration;
    uint32_t mStride = 0;
    uint32_t mPositionOffset = 0;
    uint32_t mTexCoordOffset = 0;
    sGeometryDescription mDescription;
    sGeometryPart mPart;
};
