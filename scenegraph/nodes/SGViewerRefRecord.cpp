/*
 * Reads and writes the viewer reference's own fields, which carry no tags: order and version alone
 * tell what comes next. The reader therefore follows the stored version, while the writer emits
 * the newest layout, and both must keep the same order. A failed step ends the work with false,
 * and the reader may by then have filled part of the record.
 */
#include "scenegraph/nodes/SGViewerRefRecord.h"

#include "framework/log/BQDebugMessage.h"
#include "framework/text/KRString.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"

namespace {

// Returns false so that a reader can log and fail in one statement.
bool LogDamaged(const char* field) {
    cBQDebugMessage(8, __FILE__, __LINE__)
        .Log("KRPersist", 2, "viewer reference: damaged record: %s cannot be read\n", field);
    return false;
}

bool ReadFloats(cIKRPersistInputSerializer* serializer, float* values, uint32_t count) {
    return serializer->ReadFloat32Array(values, count);
}

bool ReadTarget(cIKRPersistInputSerializer* serializer, uint32_t version, sSGViewerRefRecord* out) {
    // Set even when the record then says there is no target, which tells a stored absence from a
    // version too old to store one.
    out->targetStored = true;
    if (!serializer->ReadBool()) return true;
    // A reference that does not resolve leaves no target; the plane and flags still count.
    serializer->ReadRef(cIBoundedNode::kIID, out->target.ReceiveVoid());
    float plane[4] = {};
    if (!ReadFloats(serializer, plane, 4)) return LogDamaged("the clip plane");
    out->clipPlane = Planef{{plane[0], plane[1], plane[2]}, plane[3]};
    out->targetFlags = serializer->ReadUint32();
    // Versions 3 and 4 let flag 1 imply clip plane culling, so the newer flag is added and the old
    // bit kept. Stored flags of 1 become 5 here, since the newer flag is 4; a version 5 record
    // with 1 stays 1.
    if (version < sSGViewerRefRecord::kVersion && (out->targetFlags & sSGViewerRefRecord::kOldClipFlag))
        out->targetFlags |= cIViewerRefNode::kCullByClipPlane;
    return true;
}

bool ReadClear(cIKRPersistInputSerializer* serializer, sSGClearParameters* clear) {
    clear->flags = serializer->ReadUint32();
    float colour[4] = {};
    if (!ReadFloats(serializer, colour, 4)) return LogDamaged("the clear colour");
    // The colour is stored alpha first, matching the array built in SGWriteViewerRefFields.
    clear->a = colour[0];
    clear->r = colour[1];
    clear->g = colour[2];
    clear->b = colour[3];
    clear->depth = serializer->ReadFloat32();
    clear->stencil = serializer->ReadUint32();
    return true;
}

}  // namespace

// A version 1 record holds only the render byte and viewer word; version 2 puts the texture part
// in front. Fields that a version lacks are left as the caller passed them, normally at their
// defaults.
bool SGReadViewerRefFields(cIKRPersistInputSerializer* serializer, uint32_t version, sSGViewerRefRecord* out) {
    if (version >= sSGViewerRefRecord::kFirstWithTexture) {
        out->hasTexture = serializer->ReadBool();
        if (out->hasTexture) {
            cKRString name;
            if (!serializer->ReadString(name)) return LogDamaged("the target texture's name");
            // A std::string must not be assigned a null pointer, so a null text becomes an empty
            // name; hasTexture still tells that a name was stored.
            out->textureName = name.CStr() ? name.CStr() : "";
        }
    }
    if (version >= sSGViewerRefRecord::kFirstWithTarget && !ReadTarget(serializer, version, out)) return false;
    out->renderByte = serializer->ReadUint8();
    out->viewerWord = serializer->ReadUint32();
    if (version >= sSGViewerRefRecord::kFirstWithClear) {
        out->clearStored = true;
        if (!ReadClear(serializer, &out->clear)) return false;
    }
    return true;
}

bool SGWriteViewerRefFields(cIKRPersistOutputSerializer* serializer, cIViewerRefNode* node,
                            const char* textureName) {
    // Only a null name means no texture; an empty one is written as a present, empty string.
    bool ok = serializer->WriteBool(textureName != nullptr);
    if (ok && textureName) ok = serializer->WriteCString(textureName);
    cIBoundedNode* target = node->GetTarget();
    ok = ok && serializer->WriteBool(target != nullptr);
    // The plane and flags are written only with a target, because ReadTarget stops after a false
    // flag and would take them for the render byte and what follows.
    if (ok && target) {
        const Planef plane = node->GetClipPlane();
        const float values[4] = {plane.normal.x, plane.normal.y, plane.normal.z, plane.d};
        ok = serializer->WriteObjectRef(target) && serializer->WriteFloat32Array(values, 4) &&
             serializer->WriteUint32(node->GetTargetFlags());
    }
    sSGClearParameters clear;
    node->GetClearParameters(&clear);
    const float colour[4] = {clear.a, clear.r, clear.g, clear.b};
    return ok && serializer->WriteUint8(node->GetRenderByte()) && serializer->WriteUint32(node->GetViewerWord()) &&
           serializer->WriteUint32(clear.flags) && serializer->WriteFloat32Array(colour, 4) &&
           serializer->WriteFloat32(clear.depth) && serializer->WriteUint32(clear.stencil);
}
