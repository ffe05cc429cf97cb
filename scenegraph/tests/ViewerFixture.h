#pragma once
// A fixture for the viewer tests: the light fixture (nodes, scenes, the recording display
// list, the application's property set, records through the scene-graph factory) with a
// materials library whose material manager names its materials, and the numpy reference.
#include "scenegraph/api/SGMaterialsInterfaces.h"
#include "scenegraph/tests/LightTestSupport.h"
#include "scenegraph/tests/PythonScript.h"

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace viewertest {

// Hands out one index per name and counts the references each index holds.
class NamingMaterialManager final : public cIKRSceneGraphMaterialManager {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    void Init() override {}
    void Shutdown() override {}
    void Update() override {}
    void ReleasePendingMaterials() override {}
    int32_t AcquireMaterial(const char* name) override {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) {
                ++references[i];
                return int32_t(i);
            }
        names.emplace_back(name);
        references.push_back(1);
        return int32_t(names.size() - 1);
    }
    void AddRefMaterial(int32_t index) override {
        if (index >= 0 && size_t(index) < references.size()) ++references[size_t(index)];
    }
    void ReleaseMaterial(int32_t index) override {
        if (index >= 0 && size_t(index) < references.size()) --references[size_t(index)];
    }
    int32_t RegisterDefinition(cIMaterialDefinition*, uint32_t) override { return 0; }
    void InvalidateDefinitions() override {}
    void ReloadInvalidDefinitions() override {}
    bool IsDefinitionCurrent(const char*) override { return false; }
    bool DefinitionExists(const char*) override { return false; }
    std::vector<int32_t> EnumerateMaterials() override { return {}; }
    cIMaterialDefinition* GetDefinition(int32_t) override { return nullptr; }
    const char* GetMaterialName(int32_t index) override {
        return index >= 0 && size_t(index) < names.size() ? names[size_t(index)].c_str() : nullptr;
    }
    const sSGMaterialParameters* GetMaterialParameters(int32_t) override { return nullptr; }
    cIKRSceneGraphShader* GetShader(int32_t, const cKRRenderShaderContext&, bool, uint32_t, uint32_t) override {
        return nullptr;
    }
    std::vector<cIKRSceneGraphShader*> EnumerateShaders(int32_t) override { return {}; }
    bool ShareObject(cIKRShareableRenderObject*, uint32_t, void**) override { return false; }
    void UnshareObject(cIKRShareableRenderObject*) override {}

    // The name of a handle's index, "" for an empty handle.
    std::string NameOf(int32_t index) {
        const char* name = GetMaterialName(index);
        return name ? name : "";
    }

    std::vector<std::string> names;
    std::vector<int32_t> references;
};

class NamingMaterialsLibrary final : public cISGMaterialsLibrary {
public:
    cIKRSceneGraphTextureManager* GetTextureManager() override { return nullptr; }
    cIKRSceneGraphMaterialManager* GetMaterialManager() override { return &manager; }
    cIKRSceneGraphMaterialParser* CreateMaterialParser() override { return nullptr; }
    NamingMaterialManager manager;
};

class ViewerFixture : public lighttest::LightFixture {
protected:
    void SetUp() override {
        mPreviousLibrary = SGGetMaterialsLibrary();
        SGSetMaterialsLibrary(&mLibrary);
        LightFixture::SetUp();
    }
    void TearDown() override {
        LightFixture::TearDown();
        SGSetMaterialsLibrary(mPreviousLibrary);  // other tests of the process may rely on it
    }
    NamingMaterialManager& Materials() { return mLibrary.manager; }

    // The numpy reference's floats for the arguments (empty when it failed).
    static std::vector<float> Reference(const std::vector<std::string>& arguments) {
        std::istringstream in(RunTestScript("viewers.py", arguments));
        std::vector<float> values;
        for (float v; in >> v;) values.push_back(v);
        return values;
    }

    NamingMaterialsLibrary mLibrary;
    cISGMaterialsLibrary* mPreviousLibrary = nullptr;
};

}  // namespace viewertest
