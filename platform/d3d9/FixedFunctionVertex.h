#pragma once
#include "platform/d3d9/D3D9DeviceState.h"
#include "platform/d3d9/RasterVertex.h"
#include "platform/d3d9/VertexInput.h"

// The fixed-function vertex stage: world, view and projection transforms, the vertex
// colours or the lighting of the enabled lights (ambient, directional and point lights,
// diffuse only), and the texture coordinate sets the stages name.
class cKRFixedFunctionVertex {
public:
    void Prepare(const sKRD3DDeviceState& state, const cKRVertexInput& input);
    // False when the vertex lies outside its stream.
    bool Process(const cKRVertexInput& input, uint32_t index, sKRRasterVertex* out) const;
    // The vertices from first on, up to kBlock of them, into out[0..], each element read
    // for the whole block at once; answers how many were processed before the first
    // vertex outside its stream. Every vertex before the answer comes out bit for bit as
    // Process gives it; those after it may be partly written.
    static constexpr uint32_t kBlock = 64;
    uint32_t ProcessMany(const cKRVertexInput& input, uint32_t first, uint32_t count, sKRRasterVertex* out) const;

private:
    struct sLight {
        uint32_t type;
        tKRVec4 diffuse;
        tKRVec4 ambient;
        tKRVec4 position;   // in world space
        tKRVec4 direction;  // towards the light, normalised, in world space
        float range, a0, a1, a2;
    };
    tKRVec4 Light(const tKRVec4& worldPosition, const tKRVec4& normal, const tKRVec4& diffuse) const;
    // What one vertex's elements read as (the defaults where the layout has none).
    struct sElements {
        tKRVec4 position{0, 0, 0, 1}, diffuse{1, 1, 1, 1}, specular{0, 0, 0, 0}, normal{0, 0, 0, 0};
        tKRVec4 tex[kKRRasterTexCoordSets] = {{0, 0, 0, 1}, {0, 0, 0, 1}};
    };
    // The transform and the lighting of one vertex from its elements.
    void Shade(sElements in, sKRRasterVertex* out) const;
    // ProcessMany for pre-transformed vertices, which are neither transformed nor lit.
    uint32_t CopyPreTransformed(const cKRVertexInput& input, uint32_t first, uint32_t count,
                                sKRRasterVertex* out) const;

    D3DMATRIX mWorld{}, mWorldViewProjection{};
    bool mLighting = false;
    bool mPreTransformed = false;
    std::vector<sLight> mLights;
    tKRVec4 mAmbient{};
    D3DMATERIAL9 mMaterial{};
    bool mDiffuseFromVertex = false, mAmbientFromVertex = false, mEmissiveFromVertex = false;
    int mPosition = -1, mNormal = -1, mDiffuse = -1, mSpecular = -1;
    int mTexCoords[kKRRasterTexCoordSets] = {-1, -1};
};

// a x b for row-vector matrices (a applied first).
D3DMATRIX KRD3DMultiply(const D3DMATRIX& a, const D3DMATRIX& b);
// The stored transform, or the identity when never set.
D3DMATRIX KRD3DTransform(const sKRD3DDeviceState& state, uint32_t slot);
