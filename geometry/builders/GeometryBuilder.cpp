/*
 * Implements what derived builders share: answering interface ids, delivering messages, describing
 * events and persisting the base part. A derived builder goes through ReadHeaders or WriteHeaders,
 * which handle its own class header and then the base one, before it touches its fields.
 */
#include "geometry/builders/GeometryBuilder.h"

#include "resdb/persist/KRPersistSerializerInterfaces.h"

namespace {

constexpr uint32_t kBuildGeometryParameterCount = 2;
constexpr uint32_t kMessageKind = 1;
constexpr uint32_t kBuildGeometryParameterSize = 8;

}  // namespace

bool cGeometryBuilder::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    *out = nullptr;
    if (iid == cIKRSerializable::kIID) return KRAnswerInterface<cIKRSerializable>(this, out);
    if (iid == cIGeometryBuilder::kIID || iid == cIKRUnknown::kIID || iid == cIKRConnectable::kIID)
        return KRAnswerInterface<cIGeometryBuilder>(this, out);
    if (iid == cIKRConnectable::kIdentityIID) {
        *out = Identity();
        return true;
    }
    return false;
}

void cGeometryBuilder::BroadcastMessage(uint32_t messageId, uintptr_t word, void* data) {
    // The owner is a plain pointer, so it must be cleared or replaced through SetOwner before the
    // owner goes away.
    if (mOwner) mOwner->HandleMessage(messageId, word, data, Identity());
    cKRConnectable::BroadcastMessage(messageId, word, data);
}

const cKREventTypeTable& cGeometryBuilder::GetEventTable() {
    // Built once, on the first call, and kept for later calls.
    static const cKREventTypeTable table = [] {
        cKREventTypeTable made = GetEventTypeTable();
        KRAddEventType(made, {kGeometryMsgBuildGeometry, "BuildGeometry", kBuildGeometryParameterCount,
                              kKRTypeEmptyValue, kMessageKind, kBuildGeometryParameterSize});
        return made;
    }();
    return table;
}

bool cGeometryBuilder::Read(cIKRPersistInputSerializer* serializer) {
    cKRSerialClassInfo header;
    return serializer->ReadClassHeader(&header);
}

void cGeometryBuilder::GetClassInfo(cKRSerialClassInfo* out) {
    out->mName = kClassName;
    out->mTag = 0;
    out->mVersion = kVersion;
}

bool cGeometryBuilder::Write(cIKRPersistOutputSerializer* serializer) {
    cKRSerialClassInfo header;
    // The qualified call skips the virtual override; otherwise a derived builder's name and tag
    // would land in the base header.
    cGeometryBuilder::GetClassInfo(&header);
    return serializer->WriteClassHeader(header);
}

bool cGeometryBuilder::ReadHeaders(cIKRPersistInputSerializer* serializer, cKRSerialClassInfo* own) {
    return serializer->ReadClassHeader(own) && cGeometryBuilder::Read(serializer);
}

bool cGeometryBuilder::WriteHeaders(cIKRPersistOutputSerializer* serializer) {
    cKRSerialClassInfo own;
    // Here the call is virtual, so the derived builder's own name, tag and version are written.
    GetClassInfo(&own);
    return serializer->WriteClassHeader(own) && cGeometryBuilder::Write(serializer);
}
