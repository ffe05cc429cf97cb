/*
 * Runs a pool's water: it builds shapes for the chosen style and moves two height fields through a
 * damped wave equation. Init makes the fields, Rebuild sizes them and hands the current one to the
 * surface geometry, and only then can a disturbance raise anything. Disturb, called directly or
 * through a message, adds to the current field and sets mActive; Tick turns elapsed time into
 * fixed steps until Step finds the water at rest. Steps swap the fields' contents rather than the
 * objects, so geometry that follows the current field stays attached.
 */
#include "geometry/pool/NQPoolWaterSurface.h"

#include "framework/com/KRCOM.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/text/KRMessage2.h"
#include "geometry/pool/NQPoolWaterMeshes.h"
#include "math/KRRigidTransform.h"
#include "scenegraph/nodes/ICompositionTreeNode.h"
#include "scenegraph/nodes/ShapeRefNode.h"
#include "scenegraph/resources/IShape.h"
#include "scenegraph/resources/Shape.h"
#include "scenegraph/generated/SGGeneratedMeshes.h"
#include "scenegraph/nodes/SGQueryAs.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr char kNQPoolWaterSurfaceLog[] = "NQPoolWater";
constexpr int32_t kNQPoolWaterSurfaceLogError = 2;
// Message words are hundredths.
constexpr float kNQPoolWaterWordScale = 0.01f;
// Disturbance points beyond this many cells are off every pool the size check lets in.
constexpr float kNQPoolWaterFarCell = 1.0e9f;
// Styles: 0 the scene graph's grid mesh, 3 the diamond grid, up to 7 the grid, above none.
constexpr int32_t kNQPoolWaterStyleGridMesh = 0;
constexpr int32_t kNQPoolWaterStyleLayered = 1;
constexpr int32_t kNQPoolWaterStyleDiamond = 3;
constexpr int32_t kNQPoolWaterLastStyle = 7;
constexpr int32_t kNQPoolWaterLayeredCount = 4;

// The values are widened to long long, so every text must use the matching %lld or %llx fields.
void NQPoolWaterSurfaceLog(const char* text, int64_t a, int64_t b, int64_t c = 0) {
    cBQDebugMessage(8, __FILE__, __LINE__)
        .Log(kNQPoolWaterSurfaceLog, kNQPoolWaterSurfaceLogError, text, static_cast<long long>(a),
             static_cast<long long>(b), static_cast<long long>(c));
}

// The nearest whole cell, kept within int32.
int32_t NQPoolWaterNearestCell(float cells) {
    // Clamping comes before rounding because converting a float beyond the int32 range is
    // undefined; 1.0e9 still fits.
    return int32_t(std::lround(std::clamp(cells, -kNQPoolWaterFarCell, kNQPoolWaterFarCell)));
}

std::string NQPoolWaterName(const char* prefix, int32_t number) { return prefix + std::to_string(number); }

}  // namespace

// The cast goes through one named interface, since the object also serves as a message target.
cIKRUnknown* cNQPoolWaterSurface::Create() { return static_cast<cINQPoolWaterSurface*>(new cNQPoolWaterSurface); }

// A surface dropped without Shutdown would otherwise stay registered for messages.
cNQPoolWaterSurface::~cNQPoolWaterSurface() {
    if (mInitialised) Shutdown();
}

bool cNQPoolWaterSurface::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    // The base interface is answered through the same side as in Create, so both give one pointer
    // for the object's identity.
    if (iid == cIKRUnknown::kIID || iid == cINQPoolWaterSurface::kIID)
        return KRAnswerInterface<cINQPoolWaterSurface>(this, out);
    if (iid == cIKRMessageTarget2::kIID) return KRAnswerInterface<cIKRMessageTarget2>(this, out);
    *out = nullptr;
    return false;
}

// ---- life ---------------------------------------------------------------------------------

bool cNQPoolWaterSurface::Init() {
    if (mInitialised) return false;
    mInitialised = true;
    // Adopt stores the pointer without counting it, so AddRef supplies the reference that
    // Shutdown's Reset gives back.
    mCurrent.Adopt(cNQPoolWaterHeightField::Make());
    mCurrent->AddRef();
    mPrevious.Adopt(cNQPoolWaterHeightField::Make());
    mPrevious->AddRef();
    // Registered once the fields exist. Without a message server Init still succeeds, and Disturb
    // can be called directly.
    if (cIKRMessageServer2* server = KRGetMessageServer2())
        server->AddNotification(static_cast<cIKRMessageTarget2*>(this), kDisturbMessage);
    return true;
}

// Null fields and a cleared mActive turn later Disturb and Tick calls into no-ops. Size and style
// survive, but after another Init the new fields are empty until Rebuild sizes them.
bool cNQPoolWaterSurface::Shutdown() {
    if (!mInitialised) return false;
    mInitialised = false;
    mRoot.Reset();
    mCurrent.Reset();
    mPrevious.Reset();
    mActive = false;
    if (cIKRMessageServer2* server = KRGetMessageServer2())
        server->RemoveNotification(static_cast<cIKRMessageTarget2*>(this), kDisturbMessage);
    return true;
}

bool cNQPoolWaterSurface::SetSize(int32_t width, int32_t depth) {
    if (width < 1 || depth < 1) {
        NQPoolWaterSurfaceLog("pool water: size %lld x %lld refused (below 1)\n", width, depth);
        return false;
    }
    // The diamond grid, the finest, has (2a - 1) b - a + 1 vertices for a x b corners; a
    // side alone past the limit is refused before the product.
    const int64_t across = int64_t(width) * kSubdivisions + 1, along = int64_t(depth) * kSubdivisions + 1;
    // The diamond count is tested whatever the style, so a later change of style cannot take an
    // accepted size past the limit.
    if (across > kMaxVertices || along > kMaxVertices || (2 * across - 1) * along - across + 1 > kMaxVertices) {
        NQPoolWaterSurfaceLog("pool water: size %lld x %lld refused, its grid needs more vertices than %lld\n",
                              width, depth, kMaxVertices);
        return false;
    }
    // Shapes and fields keep the old size until Rebuild, but DoMessage tests points against the
    // new one at once.
    mWidth = width;
    mDepth = depth;
    return true;
}

void cNQPoolWaterSurface::SetSimulationParameters(float rate, float damping, float dampingSharpness,
                                                  float restThreshold, float disturbanceScale) {
    // Stored without checks; a running simulation uses the values from its next step.
    mParameters = {rate, damping, dampingSharpness, restThreshold, disturbanceScale};
}

// ---- building -----------------------------------------------------------------------------

void cNQPoolWaterSurface::ClearRootShapes() {
    // Removal changes the node's own list, so the loop walks a copy, and the held references keep
    // each shape alive until the loop is done.
    std::vector<cIKRUnknown*> shapes;
    mRoot->GetShapes(&shapes);
    std::vector<cKRAutoRef<cIKRUnknown>> held(shapes.begin(), shapes.end());
    for (auto& shape : held) mRoot->RemoveShape(shape.Get());
}

void cNQPoolWaterSurface::AddStyleShapes(int32_t cellsAcross, int32_t cellsAlong) {
    cKRAutoRef<cIShape> water, layer;
    if (!KRCreateInstance(cShape::kCLSID, water.Receive()) || !KRCreateInstance(cShape::kCLSID, layer.Receive()) ||
        !water || !layer) {
        NQPoolWaterSurfaceLog("pool water: no shapes (class 0x%llx, style %lld)\n", cShape::kCLSID, mStyle);
        return;
    }
    cKRAutoRef<cIGeometryNode> geometry;
    int32_t layers = 0;
    // Style 0 pairs the scene graph's grid with one layer and style 1 the following grid with
    // four. Style 3 is the diamond grid, and 2 and 4 to 7 are the grid, all without layers. Other
    // styles get a water shape with no geometry.
    if (mStyle == kNQPoolWaterStyleGridMesh) {
        geometry.Adopt(CreateGridGeometryNode(cellsAcross, cellsAlong, 0, true, false, true, kGridSplitBD));
        layers = 1;
    } else if (mStyle == kNQPoolWaterStyleDiamond) {
        geometry = NQPoolWaterMakeDiamondGrid(mCurrent.Get(), cellsAcross, cellsAlong, mCellSize);
    } else if (mStyle > 0 && mStyle <= kNQPoolWaterLastStyle) {
        geometry = NQPoolWaterMakeGrid(mCurrent.Get(), cellsAcross, cellsAlong, mCellSize);
        if (mStyle == kNQPoolWaterStyleLayered) layers = kNQPoolWaterLayeredCount;
    }
    cKRAutoRef<cIGeometryNode> layerGeometry;
    if (layers > 0) layerGeometry = NQPoolWaterMakeLayers(layers, cellsAcross, cellsAlong, mCellSize);
    // Geometry that could not be made is simply left out; the shapes are still bound and added.
    if (geometry) water->AddGeometry(geometry.Get(), 0);
    if (layerGeometry) layer->AddGeometry(layerGeometry.Get(), 0);
    // Materials are found by name and groups must match the mesh makers: style 3 binds
    // "poolWater-3" to "subset0", and layer 2 binds "poolWaterLayer-2" to "layer_2".
    water->SetMaterialBinding(NQPoolWaterName("poolWater-", mStyle).c_str(), "subset0");
    for (int32_t i = 0; i < layers; ++i)
        layer->SetMaterialBinding(NQPoolWaterName("poolWaterLayer-", i).c_str(), NQPoolWaterName("layer_", i).c_str());
    mRoot->AddShape(water.Get());
    if (layers > 0) mRoot->AddShape(layer.Get());
}

void cNQPoolWaterSurface::ResetSimulation() {
    // The fields live from Init to Shutdown.
    if (!mCurrent || !mPrevious) return;
    // Both fields get one size because each step reads one and writes the other. mActive is left
    // as it is: a running simulation finds flat water at its next step and stops, given a rest
    // threshold above 0.
    mCurrent->Reset(mVerticesAcross, mVerticesAlong, mCellSize);
    mPrevious->Reset(mVerticesAcross, mVerticesAlong, mCellSize);
    mTime = 0.0f;
}

// The vertex counts and cell size are set first, since the shapes and the fields both depend on
// them and must agree for the surface to follow the heights.
void cNQPoolWaterSurface::Rebuild() {
    const int32_t cellsAcross = mWidth * kSubdivisions, cellsAlong = mDepth * kSubdivisions;
    mVerticesAcross = cellsAcross + 1;
    mVerticesAlong = cellsAlong + 1;
    mCellSize = 1.0f / float(kSubdivisions);
    if (!mRoot) {
        if (!KRCreateInstance(cShapeRefNode::kCLSID, mRoot.Receive()) || !mRoot) {
            NQPoolWaterSurfaceLog("pool water: no root node (class 0x%llx, style %lld)\n", cShapeRefNode::kCLSID,
                                  mStyle);
            return;
        }
    } else {
        ClearRootShapes();
    }
    AddStyleShapes(cellsAcross, cellsAlong);
    // The style 0 mesh does not follow the fields, so they keep what they held. If they were never
    // sized, Disturb finds no heights and returns.
    if (mStyle != kNQPoolWaterStyleGridMesh) ResetSimulation();
}

// ---- the simulation -----------------------------------------------------------------------

void cNQPoolWaterSurface::Disturb(int32_t x, int32_t y, float strength, int32_t rings) {
    if (!mCurrent || !mCurrent->HasHeights()) return;
    // Set even when no ring is asked for: the simulation starts but no water is raised.
    mActive = true;
    if (rings <= 0) return;
    // The squares are nested, so the middle cell collects every ring's share. A strength of 6 at
    // scale 1 with 3 rings adds 2 per ring: the centre rises by 6, the cells around it by 4 and
    // the outermost by 2.
    const float amount = strength * mParameters.disturbanceScale / float(rings);
    // The border cells are never raised here nor moved by Step, so they hold the edge at 0. A
    // width of 5 leaves cells 1 to 3.
    const int32_t lastX = mCurrent->GetWidth() - 2, lastY = mCurrent->GetHeight() - 2;
    int32_t x0 = x, x1 = x, y0 = y, y1 = y;
    for (int32_t ring = 0; ring < rings; ++ring) {
        x0 = std::max(x0, 1);
        y0 = std::max(y0, 1);
        x1 = std::min(x1, lastX);
        y1 = std::min(y1, lastY);
        // A point on or outside the border raises nothing: x = 0 gives x0 = 1 above x1 = 0 in the
        // first ring.
        if (x0 > x1 || y0 > y1) break;
        // Once the square is the whole interior every ring left adds the same: all at once,
        // so a huge ring count costs no more than the pool.
        const bool whole = x0 == 1 && y0 == 1 && x1 == lastX && y1 == lastY;
        // If the square first fills the interior at ring 1 of 5, this pass adds four shares and
        // the loop ends.
        const float added = whole ? amount * float(rings - ring) : amount;
        for (int32_t j = y0; j <= y1; ++j)
            for (int32_t i = x0; i <= x1; ++i) mCurrent->Cell(i, j) += added;
        if (whole) break;
        --x0;
        --y0;
        ++x1;
        ++y1;
    }
}

void cNQPoolWaterSurface::Step(float dt) {
    if (!mCurrent || !mPrevious) return;
    // After the swap q holds the heights from two steps ago and p the latest. q is overwritten in
    // place, which is sound because neighbours are read from p alone.
    mCurrent->SwapContents(*mPrevious);
    cNQPoolWaterHeightField& q = *mCurrent;
    const cNQPoolWaterHeightField& p = *mPrevious;
    const int32_t width = std::min(q.GetWidth(), p.GetWidth()), height = std::min(q.GetHeight(), p.GetHeight());
    const float r = mParameters.rate * dt * q.GetCellSize();
    const float k = r * r;
    // This folds 2p + k (around - 4p) into one factor for the middle cell. With k = 0.25, c is 1:
    // a lone height of 1 on flat water stays 1 and its four neighbours become 0.25, before
    // damping. Without damping the scheme grows without bound once k passes 0.5, so rate, step and
    // cell size limit one another.
    const float c = 2.0f - 4.0f * k;
    float sum = 0.0f;
    for (int32_t y = 1; y + 1 < height; ++y) {
        for (int32_t x = 1; x + 1 < width; ++x) {
            const float around = p.At(x, y + 1) + p.At(x - 1, y) + p.At(x, y - 1) + p.At(x + 1, y);
            const float old = q.Cell(x, y);
            const float v = k * around + c * p.At(x, y) - old;
            // The squared change against the height two steps back, taken before damping; it
            // steers the damping and adds up to the measure of rest.
            const float e = (v - old) * (v - old);
            // Slow water is damped most. With damping 0.1 and sharpness 9, e = 0 keeps 0.9 of the
            // height and e = 1 keeps 0.99.
            q.Cell(x, y) = v * (1.0f - mParameters.damping / (mParameters.dampingSharpness * e + 1.0f));
            sum += e;
        }
    }
    // Both fields are flattened, as a leftover in either would move the water again at the next
    // disturbance. The sum is never negative, so a threshold of 0 or less never lets the water
    // rest.
    if (sum < mParameters.restThreshold) {
        std::fill(mCurrent->Heights().begin(), mCurrent->Heights().end(), 0.0f);
        std::fill(mPrevious->Heights().begin(), mPrevious->Heights().end(), 0.0f);
        mActive = false;
    }
}

void cNQPoolWaterSurface::Tick(float seconds) {
    // A pause that is not a finite forward time moves nothing.
    if (!mActive || !std::isfinite(seconds) || seconds <= 0.0f) return;
    // Time short of a full step is carried over: two and a half steps' worth runs two and keeps
    // the half for the next call.
    mTime += seconds;
    for (int32_t steps = 0; mTime >= kStep; ++steps) {
        // The cap also ends the loop when mTime is so large that subtracting one step no longer
        // changes the float.
        if (steps == kMaxStepsPerTick) {
            // A long pause: the steps beyond a second's worth are dropped.
            mTime = std::fmod(mTime, kStep);
            break;
        }
        mTime -= kStep;
        Step(kStep);
    }
}

// Answers false in every case, even after raising the water, so the result does not tell whether
// the message was used.
bool cNQPoolWaterSurface::DoMessage(cIKRMessage2* message) {
    if (!message || message->GetType() != kDisturbMessage) return false;
    float x = float(message->GetData1()) * kNQPoolWaterWordScale;
    float y = float(message->GetData2()) * kNQPoolWaterWordScale;
    // Read as signed, so a word of -250 gives -2.5 and pushes the water down.
    const float strength = float(int32_t(message->GetData3())) * kNQPoolWaterWordScale;
    const float radius = float(int32_t(message->GetData4())) * kNQPoolWaterWordScale;
    // Moves the point into the pool's own space by the root's translation alone; its rotation is
    // not applied. Without a root the point is taken as already local.
    if (cKRAutoRef<cICompositionTreeNode> root = SGQueryAs<cICompositionTreeNode>(mRoot.Get())) {
        cKRRigidTransform place;
        root->GetLocalRigidTransform(&place);
        x -= place.translation.x;
        y -= place.translation.y;
    }
    // Written as a negated comparison so that a NaN is refused too. Only the far sides are tested;
    // points before the near sides are left to Disturb's border check.
    if (!(float(mWidth) > x && float(mDepth) > y)) return false;
    // The radius is a ring count, so 2.3 becomes 3 rings, while x and y are scaled from world
    // units to cells.
    const int32_t rings = NQPoolWaterNearestCell(std::ceil(radius));
    Disturb(NQPoolWaterNearestCell(x * float(kSubdivisions)), NQPoolWaterNearestCell(y * float(kSubdivisions)), strength,
            rings);
    return false;
}
