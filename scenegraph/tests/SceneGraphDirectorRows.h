/*
 * Gives tests the expected class table as constant data, together with a probe that asks the
 * running director for one class by its id. The table is the full list, while the probe's answer
 * depends on which libraries are linked into the test program. A test can thus walk the rows and
 * compare what is bound with what it expects for that build.
 */
#pragma once
// The scene-graph director's class table as the engine lays it out (row, class id, class),
// and whether the director makes a class: the scene graph binds its own rows, the geometry
// and materials libraries add theirs when they are linked.
#include "framework/com/KRUnknown.h"
#include "scenegraph/persist/KRSceneGraphCOMDirector.h"

#include <cstdint>

namespace sgtest {

// The director's class table: row, class id, class.
struct sDirectorRow {
    // Counts from 1 in table order, so it is one more than the index in kDirectorRows.
    uint32_t row;
    uint32_t classId;
    const char* name;
};
// Rows run from 1 to 73 without a gap. Look classes up by id and not by name: rows 48 and 49 have
// the same name under two ids. Some ids also serve as resource types; the one of cImageData,
// 0x1c4a276c, is the type that names ending in "_txtr" get.
inline constexpr sDirectorRow kDirectorRows[] = {
    {1, 0x65074b5e, "cKRSceneGraphSystem"},
    {2, 0xe5259c1b, "cKRSceneGraphResourceFactory"},
    {3, 0x25232b11, "cSceneNode"},
    {4, 0xe519c933, "cResourceNode"},
    {5, 0xfc700d40, "cCompositionTreeNode"},
    {6, 0x65246462, "cTransformNode"},
    {7, 0x5d3a239c, "cExplicitBoundNode"},
    {8, 0xebfda967, "cLooseOctreePartitionNode"},
    {9, 0x65245517, "cShapeRefNode"},
    {10, 0xfc6eb1f7, "cShape"},
    {11, 0x253d2018, "cLightRefNode"},
    {12, 0xc9c81b9b, "cAmbientLight"},
    {13, 0xc9c81ba3, "cDirectionalLight"},
    {14, 0xc9c81ba9, "cPointLight"},
    {15, 0xc9c81bad, "cSpotLight"},
    {16, 0x6a97042f, "cEnvironmentCubeLight"},
    {17, 0xac06a66f, "cLinearFogLight"},
    {18, 0xac06a676, "cDrawStateLight"},
    {19, 0xdca76dbb, "cViewerRefNode"},
    {20, 0x0c152b8e, "cViewerRefNodeRecursive"},
    {21, 0xbca76ddc, "cViewer"},
    {22, 0x7ba3838c, "cGeometryNode"},
    {23, 0xac4f8687, "cGeometryDataContainer"},
    {24, 0xbbf93bbe, "cSGCompositionTreeDumper"},
    {25, 0x9bffc10d, "cIndexedMeshBuilder"},
    {26, 0xdcdda078, "cCompactorBuilder"},
    {27, 0x1cfeceb8, "cBoundingVolumeBuilder"},
    {28, 0x5d054225, "cTangentSpaceBuilder"},
    {29, 0x5ce7e026, "cProcessDeformationsBuilder"},
    {30, 0xac689a41, "cAlphaSortBuilder"},
    {31, 0x4d87df09, "cOptimizedGeometryBuilder"},
    {32, 0x5ca10ca7, "cSGNamedNodeCollector"},
    {33, 0x9d054f52, "cSGNodeCollector"},
    {34, 0x9a809646, "cTagExtension"},
    {35, 0xfca0e8b3, "cSkinExtension"},
    {36, 0xe9075bc5, "cBoneDataExtension"},
    {37, 0x6a836d56, "cDataListExtension"},
    {38, 0x49d02f15, "cKRDisplayList"},
    {39, 0x0bcf4e33, "cKRDisplayListHandle"},
    {40, 0x4973819d, "cKRNameIndexRegistry"},
    {41, 0xebfb3834, "cKRSceneGraphShader"},
    {42, 0x7c17ff25, "cKRMaterialShaderSet"},
    {43, 0x6ced5005, "cKRClipSpaceRectRenderer"},
    {44, 0xaad7c8cf, "cKRMaterialAttributeTable"},
    {45, 0x49596978, "cMaterialDefinition"},
    {46, 0x1c4a276c, "cImageData"},
    {47, 0xed534136, "cLevelInfo"},
    {48, 0x2a956dad, "cKRResourceTextureInit"},
    {49, 0x4a956dd2, "cKRResourceTextureInit"},
    {50, 0x2b96cc2b, "cKRRenderTargetTextureInit"},
    {51, 0x6b81dfe9, "cKRImageTextureInit"},
    {52, 0x2c674b2c, "cKRLODManager"},
    {53, 0x8c6828aa, "cKRLODCommandParser"},
    {54, 0x2d2f66ad, "cShaderControllerContextPredicate"},
    {55, 0xaa60fff1, "cShaderControllerBindConstants"},
    {56, 0xec181829, "cShaderControllerRenderTarget"},
    {57, 0xad081810, "cShaderControllerForceDepthTestFail"},
    {58, 0x6df17b6f, "cShaderControllerReflectionStencil"},
    {59, 0xec0819ae, "cShaderControllerFFLighting"},
    {60, 0x0ba655e3, "cShaderControllerLightRadiance"},
    {61, 0x4c168c03, "cShaderControllerNonStandardLight"},
    {62, 0xca0ca1d9, "cShaderControllerFixedFunctionPass"},
    {63, 0x2a8b1e9b, "cShaderControllerTextureLightColor"},
    {64, 0xab94424b, "cShaderControllerFFScaleModelTransform"},
    {65, 0x89ff754b, "cShaderControllerFFMatCoef"},
    {66, 0x9cb89ab9, "cShaderControllerAnimAlpha"},
    {67, 0x8aa6d94b, "cShaderControllerFFTextureMatrix"},
    {68, 0x1c992c0e, "cShaderControllerTextureMatrixAnimation"},
    {69, 0x7ca91c19, "cShaderControllerTextureTileAnimation"},
    {70, 0x2c4cc940, "cShaderControllerSendNotifyString"},
    {71, 0xcd30a7c0, "cShaderControllerFFDepthOffset"},
    {72, 0x2a5fe3e7, "cSGVolumeHitVisitor"},
    {73, 0x6a7b33c3, "cSGDataList"},
};

// Answers true when the director hands out an object for the id through the base interface, so the
// class needs no other interface to be probed. An id from the table whose library is not linked
// gives false.
inline bool IsBoundByDirector(uint32_t classId) {
    cIKRUnknown* object = nullptr;
    // On failure there is nothing to release, so the function returns before touching the pointer.
    if (!GetKRSceneGraphCOMDirector()->GetClassObject(classId, cIKRUnknown::kIID, reinterpret_cast<void**>(&object)))
        return false;
    // The successful call handed over a counted reference; without this release each probe would
    // leave one behind.
    object->Release();
    return true;
}

}  // namespace sgtest
