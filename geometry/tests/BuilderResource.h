#pragma once
// A test resource that embeds one geometry builder in its block, so a builder's record can
// be written and read through the serializer as a stored node's builder list would; for
// tests and fuzz targets. Records are built around a bare builder block as well.
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/files/KRMemoryStream.h"
#include "resdb/persist/KRPersistSerializer.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"
#include "resdb/tests/MemoryTestRecord.h"
#include "scenegraph/api/IGeometryBuilder.h"
#include "scenegraph/persist/SGResource.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace buildertest {

inline constexpr uint32_t kBuilderResourceType = 0x7e5a0011;
// The holder stays unnamed: a name would register it with the scene-graph names.
inline constexpr char kHolderName[] = "";

class BuilderResource final : public cSGResource {
public:
    static cIKRUnknown* Create() { return static_cast<cISGResource*>(new BuilderResource); }

    bool Read(cIKRPersistInputSerializer* serializer) override {
        cKRSerialClassInfo header;
        if (!serializer->ReadClassHeader(&header) || !cSGResource::Read(serializer)) return false;
        builder.Reset();
        return serializer->ReadEmbeddedObject(cIGeometryBuilder::kIID, builder.ReceiveVoid());
    }
    void GetClassInfo(cKRSerialClassInfo* out) override {
        out->mName = "cBuilderResource";
        out->mTag = kBuilderResourceType;
        out->mVersion = 1;
    }
    bool Write(cIKRPersistOutputSerializer* serializer) override {
        cKRSerialClassInfo header;
        GetClassInfo(&header);
        cKRAutoRef<cIKRSerializable> persist;
        if (!builder || !builder->QueryInterface(cIKRSerializable::kIID, persist.ReceiveVoid())) return false;
        return serializer->WriteClassHeader(header) && cSGResource::Write(serializer) &&
               serializer->WriteEmbeddedObject(persist.Get());
    }
    const char* GetNameSuffix() override { return "_bld"; }
    const char* GetTypeCode() override { return "7bl"; }

    cKRAutoRef<cIGeometryBuilder> builder;
};

using Bytes = std::vector<uint8_t>;

inline void PutWord(Bytes& out, uint32_t w) {
    for (int k = 0; k < 4; ++k) out.push_back(uint8_t(w >> (8 * k)));
}
inline void PutString(Bytes& out, const std::string& s) {
    out.push_back(uint8_t(s.size()));  // names here stay below 128 bytes
    out.insert(out.end(), s.begin(), s.end());
}
inline void PutHeader(Bytes& out, const std::string& name, uint32_t tag, uint32_t version) {
    PutString(out, name);
    PutWord(out, tag);
    PutWord(out, version);
}

// The whole record of a holder around a builder's bare block (class header first).
inline Bytes RecordAround(uint32_t builderClass, const Bytes& block) {
    Bytes out;
    for (uint32_t w : {0xFFFF0001u, 0u, 1u, kBuilderResourceType}) PutWord(out, w);
    PutHeader(out, "cBuilderResource", kBuilderResourceType, 1);
    PutHeader(out, "cSGResource", 0, 2);
    PutString(out, kHolderName);
    PutWord(out, builderClass);
    out.insert(out.end(), block.begin(), block.end());
    return out;
}

// The bytes the holder's part takes before the builder's block.
inline size_t HolderPrefixSize() { return RecordAround(0, {}).size(); }

// Writes the builder inside a holder; empty when writing failed.
inline Bytes WriteRecord(cIGeometryBuilder* builder) {
    cKRAutoRef<BuilderResource> holder(new BuilderResource);
    holder->SetKey({kBuilderResourceType, 0x7f000001, 1, 0});
    holder->builder = builder;
    cKRAutoRef<cIKRPersistOutputSerializer> writer;
    if (!KRCreateInstance(cKRPersistOutputSerializer::kCLSID, writer.Receive()) || !writer) return {};
    cKRAutoRef<cKRMemoryStream> out(new cKRMemoryStream);
    if (!writer->WriteGraph(static_cast<cISGResource*>(holder.Get()), out->GetOStream(), nullptr)) return {};
    return Bytes(out->GetData(), out->GetData() + out->GetSize());
}

// The builder's bare block inside a holder record.
inline Bytes BlockOf(const Bytes& record) {
    const size_t prefix = HolderPrefixSize();
    return record.size() > prefix ? Bytes(record.begin() + long(prefix), record.end()) : Bytes{};
}

// Reads a holder record; the builder it embeds, null when the read failed.
inline cKRAutoRef<cIGeometryBuilder> ReadRecord(cIKRPersistInputSerializer* reader, const Bytes& record) {
    cKRAutoRef<BuilderResource> holder(new BuilderResource);
    holder->SetKey({kBuilderResourceType, 0x7f000001, 1, 0});
    cKRAutoRef<cMemoryTestRecord> stream(new cMemoryTestRecord(1, record));
    stream->Release();  // the record starts with a count of its own
    if (!reader->ReadGraph(static_cast<cISGResource*>(holder.Get()), stream->GetIStream(), nullptr)) return {};
    return holder->builder;
}

}  // namespace buildertest
