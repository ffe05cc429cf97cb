// The display list's views: opening one, the nodes it lists, the entries their geometry
// becomes, and closing it (call-backs, sorting, drawing).
#include "materials/displaylist/KRDisplayList.h"

#include "framework/log/BQDebugMessage.h"
#include "graphics/device/KRGraphic4CurrentDevice.h"
#include "graphics/device/KRGraphic4Device.h"
#include "materials/displaylist/KRDisplayListHandle.h"
#include "math/KRRigidTransform.h"
#include "scenegraph/nodes/IViewerRefNode.h"
#include "scenegraph/nodes/SGViewDrawContext.h"
#include "scenegraph/nodes/SGVolumeQueries.h"
#include "scenegraph/persist/SGHandles.h"
#include "scenegraph/api/SGMaterialsInterfaces.h"
#include "scenegraph/resources/IShape.h"
#include "scenegraph/drawing/SGProjectedBox.h"

#include <algorithm>
#include <cmath>
#include <exception>

using namespace nKRGraphic4;

namespace {

constexpr char kDisplayListViewLog[] = "KRDisplayList";
constexpr int32_t kDisplayListViewLogError = 2;
// A fraction of a pixel count rounded to the nearest pixel, halves down (2.5 gives 2).
int32_t DisplayListPixels(float fraction, uint32_t size) {
    // The product is formed in double, so taking off the half is not disturbed by float rounding:
    // 0.75 of 1023 is 767.25, less 0.5 is 766.75, which rounds up to 767.
    const double value = double(fraction) * double(size);
    return int32_t(std::ceil(value - 0.5));
}

}  // namespace

// ---- views --------------------------------------------------------------------------------

void cKRDisplayList::ResetViewTables() {
    // The lighting and entry tables belong to the display list, not to a context, so views share
    // them and they must be emptied whenever another view takes over. An index of -1 means that no
    // node is being called back; AddGeometry refuses to work while mCurrentInstance is negative.
    mLighting.Reset();
    mEntries.Reset();
    mCurrentInstance = -1;
    mCurrentLightNode = -1;
}

// Puts a context back to its defaults by assigning a fresh one, which also drops the recorded
// nodes and instances. The parent link is saved across the assignment because it would be lost
// with the rest.
void cKRDisplayList::ResetContext(cKRRenderContext* context) {
    cKRRenderContext* const parent = context->parent;
    *context = cKRRenderContext{};
    context->parent = parent;
    context->owner = this;
    context->defaultInstance.layerMask = 0xFFFFFFFFu;
    context->defaultInstance.changed = 1;
    ResetViewTables();
}

// Opens a view and fills its context, returning null when the view stack gives none. The order
// matters: the reset wipes everything, the device must be known before CopyViewer reads its
// surfaces, and the target size from CopyViewer is needed for the pixel viewport.
cKRRenderContext* cKRDisplayList::BeginView(cIViewerRefNode* viewer, float x, float y, float width, float height,
                                            float minZ, float maxZ, const cKRTransform& camera,
                                            const Matrix4f& projection, const Matrix4f& adjustment) {
    cKRRenderContext* context = mViews.Open();
    if (!context) return nullptr;
    ResetContext(context);
    context->frameNumber = mFrameNumber;
    context->frameTime = mFrameTime;
    context->device = GetCurrentDevice();
    context->deviceState = context->device ? context->device->GetDeviceState() : nullptr;
    mBuffers.LendTo(context);
    CopyViewer(context, viewer);
    SGOpenViewRecord(context, x, y, width, height, minZ, maxZ, camera, projection, adjustment);
    // The viewport arrives as fractions of the target, so x 0.25 on a target 800 wide starts at
    // pixel 200.
    context->pixelViewport = {DisplayListPixels(x, context->targetSize.width),
                              DisplayListPixels(y, context->targetSize.height),
                              DisplayListPixels(width, context->targetSize.width),
                              DisplayListPixels(height, context->targetSize.height)};
    // The default instance stands for the viewer itself, and the view's layer rule replaces the
    // all-ones mask set by ResetContext.
    context->defaultInstance.node = context->viewer;
    context->defaultInstance.layerMask = context->layerMask;
    context->defaultInstance.layerValue = context->layerValue;
    if (viewer) viewer->GetWorldBox(&context->defaultInstance.box, context->inverseCameraTransform);
    TakeLightCache(context, viewer);
    return context;
}

// Takes surfaces and size from the device first and lets the viewer override them afterwards.
// Without a viewer the device's values stay in place.
void cKRDisplayList::CopyViewer(cKRRenderContext* context, cIViewerRefNode* viewer) {
    if (context->device) {
        context->compositingColorSurface = context->device->GetRenderTarget(0);
        context->compositingDepthSurface = context->device->GetDepthStencilSurface();
        const sRenderTargetSize size = context->device->GetRenderTargetSize();
        context->targetSize = {size.width, size.height, 0};
    }
    if (!viewer) return;
    context->viewer = viewer;
    context->viewerRenderType = viewer->GetViewerWord();
    sSGRenderGroups groups;
    viewer->GetRenderGroups(&groups);
    context->layerMask = groups.bits;
    context->layerValue = groups.id;
    context->layerMode = viewer->GetRenderByte();
    // A null surface from the viewer keeps the one taken from the device.
    if (cISurface* own = viewer->GetOutputSurface()) context->compositingColorSurface = own;
    if (cISurface* own = viewer->GetOutputDepthSurface()) context->compositingDepthSurface = own;
    // The context holds four surfaces: a viewer reporting more is cut to them.
    context->targetSurfaceCount = std::min(viewer->GetRenderTargetCount(), cKRRenderContext::kMaxTargetSurfaces);
    for (uint32_t i = 0; i < context->targetSurfaceCount; ++i) context->targetSurfaces[i] = viewer->GetRenderTarget(i);
    context->targetDepthSurface = viewer->GetDepthTarget();
    context->renderTarget = viewer->GetRenderTargetInit();
    // A viewer with its own target brings its own size, replacing the device's; the pixel viewport
    // is computed from whichever is left here.
    if (!viewer->UsesBackBuffer()) {
        sSGTargetSize size;
        viewer->GetTargetSize(&size);
        context->targetSize = {size.width, size.height, 0};
    }
}

void cKRDisplayList::TakeLightCache(cKRRenderContext* context, cIViewerRefNode* viewer) {
    cIDisplayListHandle* handle = viewer ? viewer->GetDisplayListHandle() : nullptr;
    context->lightCache = handle;
    auto* cache = dynamic_cast<cKRDisplayListHandle*>(handle);
    if (!cache) return;
    // Cached light choices are good for the current frame or the one before. In frame 10 a cache
    // from frame 9 or 10 is kept and one from frame 8 is cleared. Adding 1 to the cache's number,
    // rather than subtracting from the current one, also holds when the unsigned counter wraps to
    // 0.
    const uint32_t frame = cache->GetFrameNumber();
    if (frame != mFrameNumber && frame + 1 != mFrameNumber) cache->Clear();
}

// ---- what the walk lists ----------------------------------------------------------------

int32_t cKRDisplayList::RecordLightRefNode(cIRenderableNode* node, char mode) {
    cKRRenderContext* context = CurrentContext();
    // Returns 0 when nothing was recorded, which includes lights being switched off, and otherwise
    // the number of nodes recorded so far, so the first node gives 1 and not its index 0.
    if (!context || !node || !mPerf[kAddLights]) return 0;
    context->lightNodes.push_back({node, uint8_t(mode)});
    return int32_t(context->lightNodes.size());
}

// Queues a nested viewer. It is not drawn here but in CallNodesBack, before this view's own lights
// and geometry.
int32_t cKRDisplayList::RecordViewerRefNode(cIRenderableNode* node, char mode) {
    cKRRenderContext* context = CurrentContext();
    if (!context || !node) return 0;
    context->viewNodes.push_back({node, uint8_t(mode)});
    return int32_t(context->viewNodes.size());
}

void cKRDisplayList::AddInstance(cIRenderableNode* node, const cKRTransform& transform, const Vector3f&, char mode) {
    cKRRenderContext* context = CurrentContext();
    if (!context || !node) return;
    // Entries will point at this record and at its transform, so it has to stay where it is until
    // the view has been drawn.
    cKRDisplayListInstance& instance = context->instances.emplace_back();
    instance.node = node;
    sSGRenderGroups groups;
    node->GetRenderGroups(&groups);
    instance.layerMask = groups.bits;
    instance.layerValue = groups.id;
    // AddGeometry passes this on as the modified flag of the instance's entries.
    instance.changed = node->GetLastModifiedFrame() == mFrameNumber ? 1 : 0;
    instance.clipCode = uint8_t(mode);
    instance.transform = transform;
    // From here on the transform leads from the object's space straight to camera space, which is
    // what the light choice and the depth computation expect.
    instance.transform.Compose(context->inverseCameraTransform);
    // The box in camera space: lights test it with their inverse transforms alone.
    node->GetWorldBox(&instance.box, context->inverseCameraTransform);
}

// ---- geometry -----------------------------------------------------------------------------

cIKRSceneGraphShader* cKRDisplayList::ShaderFor(int32_t material, const cKRRenderShaderContext& shaderContext,
                                                 bool precache, uint32_t bones, uint32_t morphs) {
    // Without a material manager there is no shader, and the callers then leave the part out.
    if (!mMaterialManager) return nullptr;
    return mMaterialManager->GetShader(material, shaderContext, precache, bones, morphs);
}

// Expects a transform that already leads to camera space, so only the projection has to be applied
// after it. The result is the depth of the box's centre or its least depth, as the caller chooses.
float cKRDisplayList::ProjectedDepth(const cKRBoundingBox& box, const cKRTransform& transform,
                                     const cKRRenderContext& context, bool fromCentre) const {
    Matrix4f model;
    transform.GetMatrix4(model);
    Matrix4f clip;
    Matrix4f::Multiply(clip, model, context.projectionAdjusted);
    return fromCentre ? GetBoxCentreProjectedDepth(box, clip) : GetBoxMinProjectedDepth(box, clip);
}

// Turns the parts of one geometry into entries. It works only while CallNodesBack is rendering an
// instance node, since mCurrentInstance supplies the transform, layers and box. Parts are dropped
// for lack of a material, by the layer rule, by culling or for lack of a usable shader, so the
// returned count of entries can be below the part count.
int32_t cKRDisplayList::AddGeometry(cIGeometryParts* geometry, const sSGGeometrySubmission& submission) {
    cKRRenderContext* context = CurrentContext();
    if (!context || !geometry || mCurrentInstance < 0 || size_t(mCurrentInstance) >= context->instances.size())
        return 0;
    const sGeometryDescription* description = geometry->GetDescription();
    if (!description) return 0;
    cKRDisplayListInstance& instance = context->instances[size_t(mCurrentInstance)];
    const uint32_t flags = submission.flags;
    // The smaller count keeps i within both the geometry's parts and the arrays of the submission.
    const uint32_t partCount = std::min(description->partCount, submission.partCount);
    mEntries.Reserve(partCount);
    // The bone matrices are appended once for the whole geometry, and its skinned parts share them
    // through firstBone.
    const bool skinning = (flags & kGeometrySkinned) && submission.bones && mPerf[kEnableSkinning];
    const cKRTransform* firstBone =
        skinning ? mEntries.AppendBoneMatrices(*description, submission.bones, context->inverseCameraTransform)
                 : nullptr;
    const bool morphing = (flags & kGeometryMorphed) && submission.weights && mPerf[kEnableMorphing];
    const size_t first = mEntries.GetCount();
    bool anyAlpha = false;
    for (uint32_t i = 0; i < partCount; ++i) {
        const int32_t material = submission.partMaterials ? submission.partMaterials[i].GetIndex() : -1;
        if (material == -1) continue;
        // A part's own flags replace the instance's here, and the same pair later decides which
        // lights are chosen.
        const uint32_t mask = submission.partFlags ? submission.partFlags[i].mask : instance.layerMask;
        const uint32_t value = submission.partFlags ? submission.partFlags[i].value : instance.layerValue;
        if (!KRLayerRulePasses(mask, value, context->layerMask, context->layerValue, context->layerMode)) continue;
        const sGeometryPart* part = geometry->GetPart(i);
        if (!part) continue;
        // Each part starts from the instance's clip code. When that says inside all planes the box
        // test is skipped; otherwise a result above 0 drops the part.
        uint8_t clip = instance.clipCode;
        if (clip != cKRDisplayListInstance::kClipInsideAll && (flags & kGeometryCullParts) &&
            cKRFrustum::TestTransformedBox(context->frustum, clip, part->box, instance.transform) > 0)
            continue;
        // A skinned geometry may hold parts without bones; these fall back to the instance's
        // transform.
        const bool boned = firstBone && part->boneCount != 0;
        cKRDisplayListEntry entry;
        entry.geometry = geometry;
        // The handle is the number of the geometry's first part, so handle 40 and part 3 give 43.
        // Skipped parts keep their numbers, so the others do not shift.
        entry.globalPartIndex = uint32_t(submission.handle) + i;
        entry.partIndex = uint16_t(i);
        if (clip != cKRDisplayListInstance::kClipInsideAll) entry.flags |= cKRDisplayListEntry::kFlagClippingRequired;
        if (instance.changed || part->changed) entry.flags |= cKRDisplayListEntry::kFlagModifiedThisFrame;
        entry.alphaSortKey = int32_t(part->groupFlags);
        if (submission.partData && submission.partData[i].bytes) {
            entry.partWord = reinterpret_cast<uintptr_t>(submission.partData[i].bytes);
            entry.partDataSize = submission.partData[i].size;
        }
        entry.morphWeights = submission.weights;
        entry.transform = boned ? firstBone : &instance.transform;
        entry.material = material;
        entry.instance = &instance;
        const uint32_t formatId = part->vertexFormat ? uint32_t(part->vertexFormat->GetId()) : 0;
        uint32_t lowFlags = part->hardwareFormat ? cKRRenderShaderContext::kFlagHardwareData : 0u;
        if (boned) lowFlags |= cKRRenderShaderContext::kFlagSkinning;
        const bool morphed = morphing && part->morphTargetCount != 0;
        if (morphed) lowFlags |= cKRRenderShaderContext::kFlagMorphing;
        // This word must be complete before ShaderFor is called, because the shader is chosen by
        // the entry's context. Bone and morph counts are 0 in it when the feature is not in use
        // for the part.
        entry.context.words[2] = cKRRenderShaderContext::MakeFlagsWord(
            lowFlags, formatId, context->viewerRenderType, boned ? part->boneCount : 0,
            morphed ? part->morphTargetCount : 0);
        bool lightsMade = false;
        if (flags & kGeometryUnlit) {
            // No lights: counts 0, no list.
        } else if (flags & kGeometryLightsPerPart) {
            // The part's box is in its own space, so the entry's transform is needed to bring it
            // to the lights.
            lightsMade = SelectLights(entry, part->box, *entry.transform, mask, value);
        } else {
            // Lights are chosen once per instance: later parts copy the counts and share the list
            // pointer of the first entry noted. Until one has been noted, a part makes the choice
            // itself from the instance's box.
            const int32_t firstOfInstance = mEntries.FirstOfInstance(size_t(mCurrentInstance));
            if (firstOfInstance >= 0) {
                const cKRDisplayListEntry& from = mEntries.At(size_t(firstOfInstance));
                entry.context.words[0] = from.context.words[0];
                entry.context.words[1] = from.context.words[1];
                entry.lights = from.lights;
                lightsMade = (from.flags & cKRDisplayListEntry::kFlagModifiedThisFrame) != 0;
            } else {
                // The instance's box is in camera space already.
                lightsMade = SelectLights(entry, instance.box, cKRTransform{}, mask, value);
            }
        }
        // Comes after the light choice because the light counts in words 0 and 1 are part of the
        // context that selects the shader.
        cIKRSceneGraphShader* shader =
            ShaderFor(material, entry.context, true, part->boneCount, part->morphTargetCount);
        if (!shader) continue;
        const cKRShaderRenderInfo& info = shader->GetRenderInfo();
        // A shader without a first pass is ruled out first, so the geometry is not prepared for
        // nothing.
        if (!info.firstPass || !geometry->PrepareForDevice(info.anyHardwareStreams)) continue;
        entry.shader = shader;
        entry.layer = info.layer;
        // Only odd layers are ordered by depth, so the projection is spared for the others. A
        // skinned part with bone indices is placed by the first bone it uses, since its box has no
        // single transform.
        if (entry.layer & 1) {
            const cKRTransform& place =
                boned && part->boneIndices ? *(firstBone + part->boneIndices[0]) : *entry.transform;
            entry.depth = ProjectedDepth(part->box, place, *context, (flags & kGeometryDepthFromCentre) != 0);
            anyAlpha = true;
        }
        // Newly chosen lights count as a modification even when neither the instance nor the part
        // changed.
        if (info.anyModifiedEachFrame || lightsMade) entry.flags |= cKRDisplayListEntry::kFlagModifiedThisFrame;
        if (info.anyRenderEachFrame || (flags & kGeometryRenderAlways))
            entry.flags |= cKRDisplayListEntry::kFlagRenderAlways;
        // Only an entry whose lights were chosen for the whole instance may serve as the source
        // for later parts. An unlit one would pass on its empty list, even to another geometry of
        // the same instance, and a per-part list was chosen for a different box.
        if (!(flags & (kGeometryUnlit | kGeometryLightsPerPart))) mEntries.NoteFirstOfInstance(size_t(mCurrentInstance));
        mEntries.Append(entry);
    }
    // Starts at first, so entries of geometries added earlier are left alone.
    if (anyAlpha) mEntries.OrderGeometry(first);
    return int32_t(mEntries.GetCount() - first);
}

// Needs an open view, as the context is used unchecked; AddGeometry has tested it before it gets
// here.
bool cKRDisplayList::SelectLights(cKRDisplayListEntry& entry, const cKRBoundingBox& box,
                                  const cKRTransform& toCamera, uint32_t mask, uint32_t value) {
    return mLighting.SelectLights(entry, box, toCamera, mask, value, CurrentContext()->lightCache,
                                  mPerf[kLightCaching]);
}

// Adds part 0 of a geometry outside any instance node, with an identity transform, no lights and
// the view's default instance. EndView uses it for the full-screen materials. False means that
// nothing was added.
bool cKRDisplayList::AddSingleGeometry(cIGeometryParts* geometry, int32_t material, cKRRenderContext* context,
                                       uint32_t globalIndex) {
    if (!geometry || !context) return false;
    const sGeometryPart* part = geometry->GetPart(0);
    if (!part) return false;
    cKRDisplayListEntry entry;
    const uint32_t formatId = part->vertexFormat ? uint32_t(part->vertexFormat->GetId()) : 0;
    entry.context.words[2] = cKRRenderShaderContext::MakeFlagsWord(
        part->hardwareFormat ? cKRRenderShaderContext::kFlagHardwareData : 0u, formatId, context->viewerRenderType, 0, 0);
    cIKRSceneGraphShader* shader = ShaderFor(material, entry.context, false, 0, 0);
    if (!shader) return false;
    const cKRShaderRenderInfo& info = shader->GetRenderInfo();
    if (!info.firstPass || !geometry->PrepareForDevice(info.anyHardwareStreams)) return false;
    // The entry keeps a pointer to this transform and is drawn after the function has returned, so
    // it must not be a local on the stack.
    static const cKRTransform kIdentity;
    entry.shader = shader;
    entry.layer = info.layer;
    entry.geometry = geometry;
    entry.globalPartIndex = globalIndex;
    entry.flags = cKRDisplayListEntry::kFlagClippingRequired | cKRDisplayListEntry::kFlagRenderAlways;
    entry.alphaSortKey = int32_t(part->groupFlags);
    entry.transform = &kIdentity;
    entry.instance = &context->defaultInstance;
    entry.material = material;
    // EndView has sorted the entries by now, so this one is inserted at its place instead of being
    // appended.
    mEntries.Insert(entry);
    return true;
}

// ---- closing a view -----------------------------------------------------------------------

void cKRDisplayList::CallNodesBack(cKRRenderContext* context) {
    if (mViews.HasRoomInside()) {
        // Nested views draw first; each closes its own tables again.
        for (size_t i = 0; i < context->viewNodes.size(); ++i) {
            // The record is copied and the vector indexed anew on each pass, so nothing held here
            // points into viewNodes while Render runs and may come back into the display list.
            const cKRDisplayListNodeRecord record = context->viewNodes[i];
            record.node->Render(context, char(record.mode));
        }
        // The nested views used the same shared tables, so these are emptied before this view's
        // lights and entries go in.
        ResetViewTables();
    }
    // Light nodes read the view through the view record.
    for (size_t i = 0; i < context->lightNodes.size(); ++i) {
        // All light nodes run before the first instance, because geometry chooses among the lights
        // already added.
        mCurrentLightNode = int32_t(i);
        const cKRDisplayListNodeRecord record = context->lightNodes[i];
        record.node->Render(static_cast<cISGViewRecord*>(&mViewRecord), char(record.mode));
    }
    mCurrentLightNode = -1;
    // Sized before any instance is rendered, since AddGeometry looks up and notes the first entry
    // by instance index.
    mEntries.ResetInstances(context->instances.size());
    for (size_t i = 0; i < context->instances.size(); ++i) {
        mCurrentInstance = int32_t(i);
        cKRDisplayListInstance& instance = context->instances[i];
        instance.node->Render(context, char(instance.clipCode));
    }
    mCurrentInstance = -1;
}

// Closes the current view: nodes are called back, the entries are sorted, full-screen entries are
// put in, and the result is drawn. When the buffers are not ready all of that is skipped, but the
// context is still reset and the view popped, so the stack stays in step.
void cKRDisplayList::EndView(uint32_t count, const cSGMaterialHandle* materials, int32_t firstIndex) {
    if (mViews.CloseRefused()) return;
    cKRRenderContext* context = CurrentContext();
    if (!context) return;
    if (mBuffers.IsReady()) {
        CallNodesBack(context);
        // Waits until the geometry has looked up its lights, as those look-ups rely on what the
        // cache held from the frame before.
        if (auto* cache = dynamic_cast<cKRDisplayListHandle*>(context->lightCache))
            cache->Update(mSlots.GetCount(), mFrameNumber);
        // The indices refer to this view's light table, which is emptied below, so they must not
        // outlive the view.
        mLighting.ResetLightIndices();
        mEntries.Sort();
        // Full-screen entries need the quad, made with the first usable device.
        for (uint32_t i = 0; materials && mQuad && i < count; ++i) {
            const int32_t material = materials[i].GetIndex();
            // The number follows the place in materials, also across gaps: with firstIndex 10 the
            // third material gets 12 even if the second is missing.
            if (material != -1) AddSingleGeometry(mQuad.Get(), material, context, uint32_t(firstIndex) + i);
        }
        if (mDump.IsOn()) mDump.WriteView(*context, mEntries.All(), mMaterialManager);
        if (mPerf[kRenderParts]) RenderView(context);
    }
    // Must come after drawing, because the entries point at instances held in this context.
    ResetContext(context);
    mViews.Pop();
}

// Prefers a renderer offered by the viewer and falls back to the default one. The counters start
// at 0 for the view and are added to the frame's statistics at the end.
void cKRDisplayList::RenderView(cKRRenderContext* context) {
    cKRAutoRef<cIDisplayListRenderer> renderer;
    if (context->viewer) context->viewer->QueryInterface(cIDisplayListRenderer::kIID, renderer.ReceiveVoid());
    if (!renderer) renderer = mDefaultRenderer;
    context->currentShader = nullptr;
    context->entriesDrawn = 0;
    context->shaderChanges = 0;
    context->passes = 0;
    if (renderer) {
        // An exception from a renderer or shader is logged and stops here, so EndView still gets
        // to reset the context and pop the view.
        try {
            renderer->BeginView(context);
            renderer->RenderEntries(context, mEntries.Data(), uint32_t(mEntries.GetCount()));
        } catch (const std::exception& error) {
            cBQDebugMessage(8, __FILE__, __LINE__)
                .Log(kDisplayListViewLog, kDisplayListViewLogError, "display list: drawing a view failed: %s\n",
                     error.what());
        } catch (...) {
            cBQDebugMessage(8, __FILE__, __LINE__)
                .Log(kDisplayListViewLog, kDisplayListViewLogError, "display list: drawing a view failed\n");
        }
    }
    // Reached after a failed drawing too, adding whatever had been counted up to that point.
    mStatistics[kEntriesDrawn] += context->entriesDrawn;
    mStatistics[kViewLights] += uint32_t(mLighting.Lights().size());
    mStatistics[kShaderChanges] += context->shaderChanges;
    mStatistics[kPasses] += context->passes;
}

// ---- lights -------------------------------------------------------------------------------

int32_t cKRDisplayList::AddLight(cILight* light, const cKRTransform& placing, cILightRefNode* node) {
    // Without an open view there is no table to add to, so the light node gets kNoLight.
    cKRRenderContext* context = CurrentContext();
    if (!context) return kNoLight;
    return mLighting.AddLight(light, placing, node, *context, mFrameNumber);
}
