#pragma once
// Stand-ins for the materials code's manager and shaders, and a geometry that records what
// it is asked, for the routines that meet materials and geometry in the scene graph.
#include "scenegraph/api/IGeometryParts.h"
#include "scenegraph/api/SGMaterialsInterfaces.h"

#include <vector>

namespace drawitemtest {

class FakeShader final : public cIKRSceneGraphShader {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    void ReleaseDeviceResources() override {}
    void SetShared(bool) override {}
    bool IsShared() override { return false; }
    uint32_t GetHash() override { return 0; }
    bool IsEqual(cIKRShareableRenderObject*) override { return false; }
    uint32_t GetCreationSerial() override { return serial; }
    bool InitDeviceResourcesAndValidate(nKRGraphic4::cIDevice*, const cKRShaderDescription&, nKRGraphic4::cIBuffer* const*,
                                        const cKRRenderShaderContext&, bool) override {
        return true;
    }
    const cKRShaderRenderInfo& GetRenderInfo() override { return info; }
    bool IsSupported(const cKRRenderShaderContext&, const cKRRenderShaderContext&, nKRGraphic4::cIBuffer* const*,
                     nKRGraphic4::cIDevice*) override {
        return true;
    }
    void Render(cKRRenderContext*, const cKRDisplayListEntry* entry) override {
        if (rendered) rendered->push_back({entry->geometry, entry->partIndex});
    }
    void Dump(cIKROStream*, int32_t) override {}

    // A shader with passes: firstPass points at something.
    void SetPasses(uint32_t count, int32_t layer, bool hardwareStreams) {
        info.firstPass = count != 0 ? this : nullptr;
        info.passCount = count;
        info.layer = layer;
        info.anyHardwareStreams = hardwareStreams;
    }

    cKRShaderRenderInfo info;
    uint32_t serial = 0;
    // Where Render lists the parts it draws, when set.
    std::vector<std::pair<cIGeometryParts*, uint32_t>>* rendered = nullptr;
};

// Answers the shader it was given for every context and lists the shaders it was given
// for enumeration; records the contexts asked for.
// A material manager that keeps nothing, not counted: the base of the test managers, which
// answer shaders their own way.
class NullMaterialManager : public cIKRSceneGraphMaterialManager {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    void Init() override {}
    void Shutdown() override {}
    void Update() override {}
    void ReleasePendingMaterials() override {}
    int32_t AcquireMaterial(const char*) override { return 0; }
    void AddRefMaterial(int32_t) override {}
    void ReleaseMaterial(int32_t) override {}
    int32_t RegisterDefinition(cIMaterialDefinition*, uint32_t) override { return 0; }
    void InvalidateDefinitions() override {}
    void ReloadInvalidDefinitions() override {}
    bool IsDefinitionCurrent(const char*) override { return false; }
    bool DefinitionExists(const char*) override { return false; }
    std::vector<int32_t> EnumerateMaterials() override { return {}; }
    cIMaterialDefinition* GetDefinition(int32_t) override { return nullptr; }
    const char* GetMaterialName(int32_t) override { return nullptr; }
    const sSGMaterialParameters* GetMaterialParameters(int32_t) override { return nullptr; }
    cIKRSceneGraphShader* GetShader(int32_t, const cKRRenderShaderContext&, bool, uint32_t, uint32_t) override {
        return nullptr;
    }
    std::vector<cIKRSceneGraphShader*> EnumerateShaders(int32_t) override { return {}; }
    bool ShareObject(cIKRShareableRenderObject*, uint32_t, void**) override { return false; }
    void UnshareObject(cIKRShareableRenderObject*) override {}
};

class RecordingMaterialManager final : public NullMaterialManager {
public:
    cIKRSceneGraphShader* GetShader(int32_t index, const cKRRenderShaderContext& context, bool, uint32_t,
                                    uint32_t) override {
        asked.push_back({index, context});
        if (index >= 0 && size_t(index) < byMaterial.size() && byMaterial[size_t(index)]) return byMaterial[size_t(index)];
        return variant;
    }
    std::vector<cIKRSceneGraphShader*> EnumerateShaders(int32_t index) override {
        enumerated.push_back(index);
        return shaders;
    }

    struct sAsked {
        int32_t material;
        cKRRenderShaderContext context;
    };
    cIKRSceneGraphShader* variant = nullptr;
    std::vector<cIKRSceneGraphShader*> byMaterial;  // a shader per material index, when set
    std::vector<cIKRSceneGraphShader*> shaders;
    std::vector<sAsked> asked;
    std::vector<int32_t> enumerated;
};

// A geometry of given parts that records the PrepareForDevice calls and answers them.
class RecordingGeometry final : public cIGeometryParts {
public:
    explicit RecordingGeometry(uint32_t partCount = 1) {
        description.partCount = partCount;
        description.parts.resize(partCount);
    }
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    bool PrepareForDevice(bool makeStateBlocks) override {
        prepared.push_back(makeStateBlocks);
        return ready;
    }
    const sGeometryDescription* GetDescription() override { return &description; }
    const sGeometryPart* GetPart(uint32_t index) override { return &description.parts[index]; }
    int32_t ProcessPartVertices(uint32_t, cKRRenderContext*, nKRGraphic4::cIVertexDeclaration*, bool) override {
        return -1;
    }
    int32_t DrawProcessedPart(uint32_t, cKRRenderContext*, int32_t) override { return 0; }
    int32_t DrawPart(uint32_t, cKRRenderContext*, bool, bool) override { return -1; }
    uint32_t GetCreationSerial() override { return serial; }

    sGeometryDescription description;
    std::vector<bool> prepared;
    bool ready = true;
    uint32_t serial = 0;
};

}  // namespace drawitemtest
