/*
 * Stores a cube texture handle and a small table of floats for an environment-mapping effect, and
 * moves both between memory and a persisted record. Setters and getters work on the stored data
 * directly, and Clone copies the same state into a new object. Write and Read must keep the same
 * field order: class header, light part, texture name, row values.
 */
#include "scenegraph/resources/EnvironmentCubeLight.h"

#include "framework/text/KRString.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"
#include "scenegraph/api/SGMaterialsInterfaces.h"

#include <cstring>

namespace {
constexpr float kDefaultRowValue = 1.0f;
// 4 rows of 4 values give 16 floats, stored row by row: value 6 is row 1, column 2.
constexpr uint32_t kAllRowValues = cIEnvironmentCubeLight::kRowCount * cEnvironmentCubeLight::kRowValues;

// The texture manager's name for the handle; "" when there is none.
const char* TextureName(const cSGTextureHandle& handle) {
    cIKRSceneGraphTextureManager* textures = GetSGTextureManager();
    const char* name = nullptr;
    int32_t count = 0;
    if (textures && !handle.IsEmpty()) textures->GetTextureInfo(handle.GetIndex(), &name, &count);
    return name ? name : "";
}
}  // namespace

cEnvironmentCubeLight::cEnvironmentCubeLight() {
    for (auto& row : mRows)
        for (float& value : row) value = kDefaultRowValue;
}

void cEnvironmentCubeLight::SetCubeTexture(const char* name) { mCubeTexture = cSGTextureHandle(name); }

bool cEnvironmentCubeLight::SetRow(uint32_t index, const float values[4]) {
    if (index >= kRowCount || !values) return false;
    // The size comes from the member row, 16 bytes, because the array parameter is really a
    // pointer and its sizeof would be a pointer's.
    std::memcpy(mRows[index], values, sizeof(mRows[index]));
    return true;
}

bool cEnvironmentCubeLight::GetRow(float out[4], uint32_t index) {
    if (index >= kRowCount || !out) return false;
    std::memcpy(out, mRows[index], sizeof(mRows[index]));
    return true;
}

// The rows are copied too: a clone that reset them would lose the light's data.
bool cEnvironmentCubeLight::Clone(uint32_t, uint32_t iid, void** out, cSGCloneContext*) {
    if (!out) return false;
    // The auto reference frees the clone on return if QueryInterface refuses iid.
    cKRAutoRef<cEnvironmentCubeLight> clone(new cEnvironmentCubeLight);
    CopyLightPartInto(clone);
    clone->mCubeTexture = mCubeTexture;
    std::memcpy(clone->mRows, mRows, sizeof(mRows));
    return clone->QueryInterface(iid, out);
}

void cEnvironmentCubeLight::GetClassInfo(cKRSerialClassInfo* out) {
    out->mName = kClassName;
    out->mTag = kCLSID;
    out->mVersion = kVersion;
}

bool cEnvironmentCubeLight::Read(cIKRPersistInputSerializer* serializer) {
    cKRSerialClassInfo header;
    if (!serializer->ReadClassHeader(&header) || !ReadLightPart(serializer)) return false;
    cKRString name;
    if (!serializer->ReadString(name)) return false;
    // An empty name leaves the texture handle as it was.
    if (name.Length() > 0) SetCubeTexture(name.CStr());
    // A version 1 record ends here, so the rows keep their present values, 1.0 in a newly
    // constructed light.
    if (header.mVersion < kFirstVersionWithRows) return true;
    // Reading into a local array leaves mRows untouched if the read fails, although the light part
    // and texture may already have changed.
    float rows[kAllRowValues] = {};
    if (!serializer->ReadFloat32Array(rows, kAllRowValues)) return false;
    std::memcpy(mRows, rows, sizeof(mRows));
    return true;
}

bool cEnvironmentCubeLight::Write(cIKRPersistOutputSerializer* serializer) {
    cKRString name;
    name.AssignCString(TextureName(mCubeTexture));
    return WriteHeader(serializer, kClassName, kCLSID, kVersion) && WriteLightPart(serializer) &&
           serializer->WriteString(name) && serializer->WriteFloat32Array(&mRows[0][0], kAllRowValues);
}
