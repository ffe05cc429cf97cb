#pragma once
// A test resource that holds one embedded animation object in its block, so that the
// object's record can be written and read; for tests and fuzz targets.
#include "framework/com/KRAutoRef.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"
#include "scenegraph/persist/SGResource.h"

#include <cstdint>

namespace animtest {

inline constexpr uint32_t kHolderType = 0x7e5a0a01;

// A resource that holds one embedded animation object.
class HolderResource final : public cSGResource {
public:
    static cIKRUnknown* Create() { return static_cast<cISGResource*>(new HolderResource); }

    bool Read(cIKRPersistInputSerializer* serializer) override {
        cKRSerialClassInfo header;
        if (!serializer->ReadClassHeader(&header) || !cSGResource::Read(serializer)) return false;
        return serializer->ReadEmbeddedObject(cIKRSerializable::kIID, object.ReceiveVoid()) && object;
    }
    void GetClassInfo(cKRSerialClassInfo* out) override {
        out->mName = "cTestChannelHolder";
        out->mTag = kHolderType;
        out->mVersion = 1;
    }
    bool Write(cIKRPersistOutputSerializer* serializer) override {
        cKRSerialClassInfo header;
        GetClassInfo(&header);
        return serializer->WriteClassHeader(header) && cSGResource::Write(serializer) &&
               serializer->WriteEmbeddedObject(object);
    }
    const char* GetNameSuffix() override { return "_holder"; }
    const char* GetTypeCode() override { return "7ch"; }

    cKRAutoRef<cIKRSerializable> object;
};

}  // namespace animtest
