/*
 * Joins a scene node with a named resource, and loads and stores the viewport, clipping and
 * projection settings that go with them. Interface queries and the name are settled by asking the
 * two sides in a fixed order. Read gathers the settings in a local record and hands it to mRecord
 * once the whole block is in. Write puts out the same fields in the same order, so the two must
 * change together.
 */
#include "scenegraph/resources/Viewer.h"

#include "framework/log/BQDebugMessage.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"
#include "scenegraph/nodes/SGNodeMessageTables.h"
#include "scenegraph/resources/ViewerMaterials.h"

namespace {

// Blocks before this version carry seven words after the node part.
constexpr uint32_t kViewerUnprefixedVersion = 17;
constexpr uint32_t kViewerOldFloats = 5;
// The settings after the materials: sixteen floats, the bool, four floats.
constexpr uint32_t kViewerSettingFloats = 16;
constexpr uint32_t kViewerOrthoFloats = 4;

}  // namespace

bool cViewer::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIViewer::kIID) return KRAnswerInterface<cIViewer>(this, out);
    // These ids are answered through the resource side before the node part is asked, so the
    // caller gets the resource's pointer for them.
    if (iid == cIKRSerializable::kIID || iid == cIKRPersistObject::kIID || iid == cISGResource::kIID ||
        iid == cISGResource::kPersistResource2IID)
        return KRAnswerInterface<cISGResource>(this, out);
    if (iid == cIKRPersistResource::kIID) return KRAnswerInterface<cIKRPersistResource>(this, out);
    // The node part goes before the resource base, so it wins for an id that both could answer.
    if (Node::QueryInterface(iid, out)) return true;
    return cSGResource::QueryInterface(iid, out);
}

bool cViewer::IsSupportedInterface(uint32_t iid) { return iid == cIViewer::kIID || Node::IsSupportedInterface(iid); }

// A viewer cannot be cloned. The output is cleared so that the caller is not left with a stale
// pointer.
bool cViewer::Clone(uint32_t, uint32_t, void** out, cSGCloneContext*) {
    if (out) *out = nullptr;
    return false;
}

const char* cViewer::GetName() {
    const char* resourceName = cSGResource::GetName();
    // The resource name comes first. A null or empty one falls back to the node's name.
    return resourceName && *resourceName ? resourceName : Node::GetName();
}

const cKREventTypeTable& cViewer::GetEventTable() { return SGCompositionMessageTable(); }

void cViewer::GetClassInfo(cKRSerialClassInfo* out) {
    out->mName = kClassName;
    out->mTag = kCLSID;
    out->mVersion = kVersion;
}

bool cViewer::Read(cIKRPersistInputSerializer* serializer) {
    cKRSerialClassInfo header;
    if (!serializer->ReadClassHeader(&header) || !cSGResource::Read(serializer) || !Part().Read(serializer))
        return false;
    // One word, five floats and one word, 28 bytes in all, are read and dropped. Without this the
    // materials would be read from the wrong place.
    if (header.mVersion < kViewerUnprefixedVersion) {
        serializer->ReadUint32();
        float dropped[kViewerOldFloats];
        if (!serializer->ReadFloat32Array(dropped, kViewerOldFloats)) return false;
        serializer->ReadUint32();
    }
    // A failure from here on leaves mRecord as it was, though the resource and node parts have
    // been read by then.
    cViewerRecord record;
    if (!SGReadViewerMaterials(serializer, &record.materials, "viewer")) return false;
    float f[kViewerSettingFloats];
    if (!serializer->ReadFloat32Array(f, kViewerSettingFloats)) return false;
    // The indexes are the stored positions and must match the order of the array in Write.
    record.viewport = {f[0], f[1], f[2], f[3]};
    record.window = {f[4], f[5], f[6], f[7]};
    record.nearClip = f[8];
    record.farClip = f[9];
    record.fov = f[10];
    record.pixelAspectRatio = f[11];
    record.zMin = f[12];
    record.zMax = f[13];
    record.projectionOffsetX = f[14];
    record.projectionOffsetY = f[15];
    // A false flag leaves the projection type the new record started with.
    if (serializer->ReadBool()) record.projectionType = cViewerRecord::kProjectionOrthographic;
    float o[kViewerOrthoFloats];
    if (!serializer->ReadFloat32Array(o, kViewerOrthoFloats)) return false;
    record.orthoLeft = o[0];
    record.orthoRight = o[1];
    record.orthoBottom = o[2];
    record.orthoTop = o[3];
    mRecord = record;
    return true;
}

bool cViewer::Write(cIKRPersistOutputSerializer* serializer) {
    cKRSerialClassInfo header;
    GetClassInfo(&header);
    if (!serializer->WriteClassHeader(header) || !cSGResource::Write(serializer) || !Part().Write(serializer) ||
        !SGWriteViewerMaterials(serializer, mRecord.materials))
        return false;
    const cViewerRecord& r = mRecord;
    const float f[kViewerSettingFloats] = {r.viewport.x,  r.viewport.y,     r.viewport.width, r.viewport.height,
                                           r.window.x,    r.window.y,       r.window.width,   r.window.height,
                                           r.nearClip,    r.farClip,        r.fov,            r.pixelAspectRatio,
                                           r.zMin,        r.zMax,           r.projectionOffsetX, r.projectionOffsetY};
    // The four extents are written for both kinds of projection, which keeps the layout fixed and
    // lets Read take them without a test.
    const float o[kViewerOrthoFloats] = {r.orthoLeft, r.orthoRight, r.orthoBottom, r.orthoTop};
    return serializer->WriteFloat32Array(f, kViewerSettingFloats) &&
           serializer->WriteBool(r.projectionType == cViewerRecord::kProjectionOrthographic) &&
           serializer->WriteFloat32Array(o, kViewerOrthoFloats);
}
