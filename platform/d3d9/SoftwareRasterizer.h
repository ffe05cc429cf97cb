#pragma once
#include "platform/d3d9/D3D9DeviceState.h"
#include "platform/d3d9/FixedFunctionVertex.h"
#include "platform/d3d9/PixelPipeline.h"
#include "platform/d3d9/PrimitiveClipper.h"
#include "platform/d3d9/ProcessedVertexWriter.h"
#include "platform/d3d9/RasterVertex.h"
#include "platform/d3d9/VertexInput.h"
#include "platform/d3d9/VertexProgram.h"

#include <array>
#include <string>
#include <vector>

// The software device's rasterizer: fetches the draw's vertices, runs the vertex program
// or the fixed-function transform, assembles points, lines and triangles, clips them,
// maps them through the viewport and shades their pixels into the current render target
// (and depth surface). One draw at a time, on the caller's thread.
class cKRD3DSoftwareRasterizer final : public cIKRD3DRasterizer {
public:
    HRESULT Draw(IDirect3DDevice9* device, const sKRD3DDeviceState& state, const sKRD3DDrawCall& call) override;
    HRESULT ProcessVertices(const sKRD3DDeviceState& state, uint32_t source, uint32_t count,
                            const std::vector<D3DVERTEXELEMENT9>& output, uint8_t* destination,
                            uint32_t stride) override;
    // The same one vertex at a time, as the draw's vertex cache fetches them: the
    // reference the block-wise ProcessVertices is checked against bit for bit.
    HRESULT ProcessVerticesOneByOne(const sKRD3DDeviceState& state, uint32_t source, uint32_t count,
                                    const std::vector<D3DVERTEXELEMENT9>& output, uint8_t* destination,
                                    uint32_t stride);
    // The reason the last draw failed, empty after a successful one.
    const std::string& LastError() const { return mError; }

private:
    bool PrepareVertexStage(const sKRD3DDeviceState& state, const sKRD3DDrawCall& call);
    // The elements of the current layout feeding the program's input registers.
    void FindProgramInputs();
    // Runs the vertex stage over the draw's cached range a block at a time when the draw
    // uses most of it, up to the first vertex outside its stream (left to Vertex); true
    // when the whole range is cached.
    bool RunAhead(const sKRD3DDeviceState& state);
    // The program over up to kAhead vertices from first on into out, their inputs read
    // element by element; answers how many before the first vertex outside its stream.
    uint32_t RunProgramBlock(uint32_t first, uint32_t count, const sKRD3DDeviceState& state, sKRRasterVertex* out);
    // Vertex `index` after the vertex stage, cached per draw; false when it lies outside
    // its stream.
    bool Vertex(uint32_t index, const sKRD3DDeviceState& state, sKRRasterVertex* out);
    // The same without a copy when it is cached: the cached vertex, or scratch holding it;
    // null when it lies outside its stream.
    const sKRRasterVertex* VertexRef(uint32_t index, const sKRD3DDeviceState& state, sKRRasterVertex* scratch) {
        const uint64_t slot = uint64_t(index) - mCacheBase;
        if (index >= mCacheBase && slot < mCached.size() && mCached[slot]) return &mCache[slot];
        return VertexMiss(index, state, scratch);
    }
    // VertexRef's way for a vertex not in the cache, kept out of the draw loop.
    const sKRRasterVertex* VertexMiss(uint32_t index, const sKRD3DDeviceState& state, sKRRasterVertex* scratch);
    // The cached vertex `index` of a draw whose vertices are all cached.
    const sKRRasterVertex& Cached(uint32_t index) const { return mCache[index - mCacheBase]; }
    // The triangles of a list whose vertices are all cached, each pair tried as a
    // rectangle: what the draw loop does, without asking the cache for every corner.
    void DrawCachedTriangles();
    // Of two triangles' indices, which of the first's corners each of the second's is
    // (3 for the one it lacks, at *fourth); false unless they share exactly two.
    static bool PairCorners(const uint32_t* indices, uint32_t second[3], uint32_t* fourth);
    // Two triangles of a list forming an axis-aligned rectangle, drawn at once; false
    // when they do not.
    bool DrawRectangle(const uint32_t* indices, const sKRRasterVertex* const* v);
    bool DrawCachedRectangle(const uint32_t* indices);
    // The rectangle of four distinct corners (the first triangle's, then the second's
    // own), the second triangle being distinct[second[0..2]].
    bool DrawCorners(const sKRRasterVertex* const distinct[4], const uint32_t second[3]);
    void DrawTriangle(const sKRRasterVertex& a, const sKRRasterVertex& b, const sKRRasterVertex& c);
    void DrawLine(sKRRasterVertex a, sKRRasterVertex b, bool lastPixel);
    void DrawPoint(sKRRasterVertex v);
    // The vertex stage of a ProcessVertices call; false with the reason in mError.
    bool PrepareProcessing(const sKRD3DDeviceState& state, uint32_t source, uint32_t count);
    // Up to kAhead vertices from `first` on through the vertex stage into out, each as
    // Vertex gives it; answers how many before the first vertex outside its stream.
    uint32_t StageBlock(uint32_t first, uint32_t count, const sKRD3DDeviceState& state, sKRRasterVertex* out);
    // Clip space to screen; pre-transformed vertices stay as they are.
    void ToScreen(sKRRasterVertex* v) const;
    void ShadePixel(int32_t x, int32_t y, const sKRRasterVertex& v);

    std::string mError;
    cKRVertexInput mInput;
    cKRVertexProgram mProgram;
    std::vector<uint32_t> mDecodedTokens;  // of mProgram; empty when none is decoded
    struct sProgramInput {
        uint32_t reg;
        size_t element;
    };
    std::vector<sProgramInput> mProgramInputs;
    // The layout mProgramInputs was found for; empty when they must be found again.
    std::vector<sKRVertexInputElement> mInputsLayout;
    // The program's input registers: those no element feeds read (0, 0, 0, 1) all the draw.
    cKRVertexProgram::tInputs mProgramRegisters{};
    // Input registers of vertices run ahead together; mAheadFed: the registers elements
    // fed there (the others hold (0, 0, 0, 1)).
    static constexpr uint32_t kAhead = 64;
    std::vector<cKRVertexProgram::tInputs> mAheadInputs;
    uint32_t mAheadFed = 0;
    bool mUseProgram = false;
    cKRFixedFunctionVertex mFixed;
    cKRPixelPipeline mPixels;
    sKRViewportTransform mViewport{};
    uint32_t mCullMode = 1;
    bool mFlat = false;
    uint32_t mFillMode = 3;
    // Vertex cache of the draw: vertices from mCacheBase on, as many as mCached holds
    // (mCache may hold more, left from larger draws).
    uint32_t mCacheBase = 0;
    std::vector<sKRRasterVertex> mCache;
    std::vector<uint8_t> mCached;
    std::vector<uint32_t> mIndices;
    std::vector<sKRRasterVertex> mPolygon;
    // A rectangle's corner positions on the screen.
    std::array<tKRVec4, 4> mScreenPositions;
    // Where the draw loop puts vertices the cache does not hold, kept for the same reason.
    std::array<sKRRasterVertex, 6> mScratch;
    // ProcessVertices' block of vertices and its writer of the output layout.
    std::array<sKRRasterVertex, kAhead> mBlock;
    cKRProcessedVertexWriter mWriter;
};

// The rasterizer every software device draws with unless another is installed.
cIKRD3DRasterizer* KRD3DDefaultRasterizer();
