// Reading a material definition record of any version and writing the current one.
#include "materials/definitions/MaterialDefinition.h"

#include "framework/text/KRString.h"
#include "materials/definitions/MaterialValueForms.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"
#include "resdb/persist/KRRecordRead.h"
#include "scenegraph/persist/SGAsciiCase.h"

namespace {

// Versions below this carry an obsolete string after the material name.
constexpr uint32_t kNoObsoleteStringVersion = 8;
// Versions from this on store texture names.
constexpr uint32_t kTextureListVersion = 9;
// Versions from this on store their lists sorted.
constexpr uint32_t kSortedVersion = 10;
// Versions up to this one store vectors in the bracketed form.
constexpr uint32_t kLastBracketedVersion = 10;
// The fewest bytes a property (two empty strings) and a texture name take.
constexpr uint64_t kMinPropertyBytes = 2;
constexpr uint64_t kMinTextureBytes = 1;
constexpr char kTextureNameProperty[] = "textureName";

}  // namespace

// One read: its checks log why the record is refused and answer false.
struct sMaterialRecordReader : sKRRecordRead {
    sMaterialRecordReader(cIKRPersistInputSerializer* input, const char* resourceName) : sKRRecordRead(input) {
        SetSubject("material definition %s", resourceName);
    }

    bool ReadFields(cMaterialDefinition& d, uint32_t version) {
        std::string name, obsolete, type;
        if (!String(name, "material name")) return false;
        if (version < kNoObsoleteStringVersion && !String(obsolete, "obsolete string")) return false;
        if (!String(type, "material type")) return false;
        d.mMaterialName = cSGNameHandle(name.c_str(), false);
        d.mMaterialType = cSGNameHandle(type.c_str(), true);
        uint32_t count = 0;
        if (!Count(count, kMinPropertyBytes, "property count")) return false;
        const uint32_t group = serializer->GetGroupValue();
        d.mProperties.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            std::string key, value;
            if (!String(key, "property name") || !String(value, "property value")) return false;
            if (group != 0 && SGEqualsNoCase(key, kTextureNameProperty))
                value = MaterialQualifyValue(value.c_str(), group);
            if (version <= kLastBracketedVersion) value = MaterialNormalizeValue(value);
            d.mProperties.push_back({cSGNameHandle(key.c_str(), true), cSGNameHandle(value.c_str(), true)});
        }
        if (version < kSortedVersion) d.SortProperties();
        if (version < kTextureListVersion) return true;
        if (!Count(count, kMinTextureBytes, "texture count")) return false;
        d.mTextures.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            std::string texture;
            if (!String(texture, "texture name")) return false;
            d.mTextures.push_back({cSGNameHandle(texture.c_str(), false), cSGTextureHandle()});
        }
        if (version < kSortedVersion) d.SortTextures();
        return true;
    }
};

bool cMaterialDefinition::Read(cIKRPersistInputSerializer* serializer) {
    cKRSerialClassInfo header;
    if (!serializer->ReadClassHeader(&header) || !cSGResource::Read(serializer)) return false;
    sMaterialRecordReader reader{serializer, cSGResource::GetName()};
    // Read aside, so that a damaged record leaves the definition as it was.
    cKRAutoRef<cMaterialDefinition> fresh(new cMaterialDefinition);
    if (!reader.ReadFields(*fresh, header.mVersion)) return false;
    mMaterialName = fresh->mMaterialName;
    mMaterialType = fresh->mMaterialType;
    mProperties.swap(fresh->mProperties);
    mTextures.swap(fresh->mTextures);
    return true;
}

bool cMaterialDefinition::Write(cIKRPersistOutputSerializer* serializer) {
    cKRSerialClassInfo header;
    GetClassInfo(&header);
    cIKRPersistOutputSerializer* s = serializer;
    bool ok = s->WriteClassHeader(header) && cSGResource::Write(s);
    ok = ok && s->WriteString(cKRString(mMaterialName.GetString())) && s->WriteString(cKRString(mMaterialType.GetString()));
    ok = ok && s->WriteUint32(uint32_t(mProperties.size()));
    for (const tProperty& p : mProperties) {
        const std::string value = MaterialGroupFreeValue(p.second.GetString());
        ok = ok && s->WriteString(cKRString(p.first.GetString())) &&
             s->WriteString(cKRString(value.data(), uint32_t(value.size())));
    }
    ok = ok && s->WriteUint32(uint32_t(mTextures.size()));
    for (const tTexture& t : mTextures) ok = ok && s->WriteString(cKRString(t.first.GetString()));
    return ok;
}
