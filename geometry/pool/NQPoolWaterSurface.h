#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknownCounted.h"
#include "framework/threads/KRMessageServer2.h"
#include "geometry/pool/INQPoolWaterSurface.h"
#include "geometry/pool/NQPoolWaterHeightField.h"
#include "scenegraph/nodes/IShapeRefNode.h"

#include <cstdint>

class cIShape;

// The pool-water surface (class 0x4c181525), made by class id through the common
// game-component director: its root shape reference node holds the water shape (a grid
// the layer nodes raise from the height field as they draw) and, for some styles, the
// layer shape; disturbance messages (type 0x4c8edbe5) and Disturb start a damped wave
// that Tick advances in steps of 1/30 s until it comes to rest.
class cNQPoolWaterSurface final : public cKRUnknownOf<cINQPoolWaterSurface, cIKRMessageTarget2> {
public:
    static constexpr uint32_t kCLSID = 0x4c181525;
    static constexpr uint32_t kDisturbMessage = 0x4c8edbe5;
    static constexpr int32_t kSubdivisions = 4;
    static constexpr float kStep = 1.0f / 30.0f;
    static constexpr int32_t kMaxStepsPerTick = 30;
    // The finest grid (the diamond grid) must stay within 16-bit vertex indices.
    static constexpr int64_t kMaxVertices = 65536;

    struct sParameters {
        float rate = 30.0f;
        float damping = 0.01f;
        float dampingSharpness = 100.0f;
        float restThreshold = 0.01f;
        float disturbanceScale = 0.25f;
    };

    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;

    bool Init() override;
    bool Shutdown() override;
    bool SetSize(int32_t width, int32_t depth) override;
    void SetStyle(int32_t style) override { mStyle = style; }
    void SetSimulationParameters(float rate, float damping, float dampingSharpness, float restThreshold,
                                 float disturbanceScale) override;
    void Rebuild() override;
    void Tick(float seconds) override;
    void Disturb(int32_t x, int32_t y, float strength, int32_t rings) override;
    cIShapeRefNode* GetRootNode() override { return mRoot.Get(); }
    // Disturbance messages; always false.
    bool DoMessage(cIKRMessage2* message) override;

    // What the surface holds, for its tests.
    int32_t GetVerticesAcross() const { return mVerticesAcross; }
    int32_t GetVerticesAlong() const { return mVerticesAlong; }
    float GetCellSize() const { return mCellSize; }
    bool IsActive() const { return mActive; }
    float GetTimeAccumulator() const { return mTime; }
    const cNQPoolWaterHeightField* GetCurrentHeights() const { return mCurrent.Get(); }
    // One simulation step of dt seconds.
    void Step(float dt);

private:
    cNQPoolWaterSurface() = default;
    ~cNQPoolWaterSurface() override;

    void ClearRootShapes();
    void AddStyleShapes(int32_t cellsAcross, int32_t cellsAlong);
    void ResetSimulation();

    bool mInitialised = false;
    int32_t mWidth = 4;
    int32_t mDepth = 4;
    float mCellSize = 1.0f;
    int32_t mVerticesAcross = 0;
    int32_t mVerticesAlong = 0;
    cKRAutoRef<cIShapeRefNode> mRoot;
    bool mActive = false;
    int32_t mStyle = 1;
    cKRAutoRef<cNQPoolWaterHeightField> mCurrent;
    cKRAutoRef<cNQPoolWaterHeightField> mPrevious;
    float mTime = 0.0f;
    sParameters mParameters;
};
