#pragma once
#include "scenegraph/api/IMaterialDefinition.h"
#include "scenegraph/persist/SGHandles.h"
#include "scenegraph/persist/SGResource.h"

#include <cstdint>
#include <utility>
#include <vector>

// The resource base and the definition both have a GetName: this keeps the definition's
// (the material name) apart from the resource's (the record name).
class cMaterialDefinitionNames : public cIMaterialDefinition {
public:
    const char* GetName() final { return GetMaterialName(); }

protected:
    virtual const char* GetMaterialName() = 0;
};

// The material definition resource ("_txmt"). Its record is read with every version's
// rules (see MaterialDefinitionRecord.cpp); records come from strangers, so every count is
// checked against the bytes left, and a damaged record fails its read with the field
// named while the definition keeps what it held.
class cMaterialDefinition final : public cSGResource, public cMaterialDefinitionNames {
public:
    static constexpr uint32_t kCLSID = kMaterialDefinitionCLSID;
    // Answers the object itself, without a reference: how definitions reach each other's
    // fields for the equality tests.
    static constexpr uint32_t kSelfIID = 0x4db89b60;
    static constexpr char kClassName[] = "cMaterialDefinition";
    static constexpr uint32_t kVersion = 11;

    using tProperty = std::pair<cSGNameHandle, cSGNameHandle>;
    using tTexture = std::pair<cSGNameHandle, cSGTextureHandle>;

    cMaterialDefinition() = default;
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cSGResource::AddRef(); }
    uint32_t Release() override { return cSGResource::Release(); }

    bool Read(cIKRPersistInputSerializer* serializer) override;
    void GetClassInfo(cKRSerialClassInfo* out) override;
    bool Write(cIKRPersistOutputSerializer* serializer) override;
    cIKRPersistObject* GetIdentity() override { return cSGResource::GetIdentity(); }
    cIKRPersistResource* GetPersistResource() override { return cSGResource::GetPersistResource(); }
    const char* GetNameSuffix() override { return "_txmt"; }
    const char* GetTypeCode() override { return "5tm"; }
    // The resource's own name stays reachable beside the material's.
    using cSGResource::SetName;

    cIMaterialDefinition* Clone() override;
    void SetName(const char* name) override;
    void ClearTypeAndProperties() override;
    void SetMaterialType(const char* type) override;
    void SetProperty(const char* name, const char* value) override;
    bool MergeVectorComponentProperties() override;
    void AddTexture(int32_t textureIndex) override;
    void AddTextureName(const char* name) override;
    bool IsIdentical(cIMaterialDefinition* other) override;
    bool IsEquivalent(cIMaterialDefinition* other) override;
    const char* GetMaterialName() override { return TextOrNull(mMaterialName); }
    const char* GetMaterialType() override { return TextOrNull(mMaterialType); }
    uint32_t GetPropertyCount() override { return uint32_t(mProperties.size()); }
    bool GetProperty(uint32_t index, const char** name, const char** value) override;
    const char* GetPropertyValue(const char* name) override;
    const char* FindPropertyValueNoCase(const char* name) override;
    uint32_t GetTextureCount() override { return uint32_t(mTextures.size()); }
    const char* GetTextureName(uint32_t index) override;

    // The lists themselves, for the record code and tests.
    const std::vector<tProperty>& Properties() const { return mProperties; }
    const std::vector<tTexture>& Textures() const { return mTextures; }

private:
    ~cMaterialDefinition() override = default;

    static const char* TextOrNull(const cSGNameHandle& name) { return name.IsEmpty() ? nullptr : name.GetString(); }
    // The definition behind another's interface, when it is one of these.
    static cMaterialDefinition* Own(cIMaterialDefinition* other);
    void SortProperties();
    void SortTextures();
    // Index of the first property named exactly name (linear, valid on any order); -1.
    int64_t FindProperty(const char* name) const;

    cSGNameHandle mMaterialName;
    cSGNameHandle mMaterialType;
    std::vector<tProperty> mProperties;
    std::vector<tTexture> mTextures;

    friend struct sMaterialRecordReader;
};
