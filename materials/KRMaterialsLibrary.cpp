/*
 * Connects the materials code to the scene graph, which reaches it through an interface and
 * through class ids. One call registers a creation function under each class id with the
 * scene-graph director, allows material definitions to be created from stored records, and then
 * hands over a library object. Through that object the scene graph gets the shared texture and
 * material managers and asks for parsers. Creating a parser goes back through the class ids, so
 * the registration has to come before the first request for one.
 */
#include "materials/KRMaterialsLibrary.h"

#include "framework/com/KRCOM.h"
#include "materials/definitions/MaterialDefinition.h"
#include "materials/displaylist/KRDisplayList.h"
#include "materials/displaylist/KRDisplayListHandle.h"
#include "materials/lod/KRLODCommandParser.h"
#include "materials/lod/KRLODManager.h"
#include "materials/manager/KRSceneGraphMaterialManager.h"
#include "materials/parser/KRSceneGraphMaterialParser.h"
#include "materials/shaders/KRClipSpaceRectRenderer.h"
#include "materials/shaders/KRMaterialAttributeTable.h"
#include "materials/shaders/KRMaterialShaderSet.h"
#include "materials/shaders/KRSceneGraphShader.h"
#include "materials/shaders/ShaderControllerContextPredicate.h"
#include "materials/shaders/ShaderControllerBindConstants.h"
#include "materials/shaders/ShaderControllerColor.h"
#include "materials/shaders/ShaderControllerFixedFunction.h"
#include "materials/shaders/ShaderControllerFFTextureMatrix.h"
#include "materials/shaders/ShaderControllerFixedFunctionPass.h"
#include "materials/shaders/ShaderControllerRenderTarget.h"
#include "materials/shaders/ShaderControllerStates.h"
#include "materials/shaders/ShaderControllerTextureAnimation.h"
#include "materials/textures/KRImageTextureInit.h"
#include "materials/textures/KRRenderTargetTextureInit.h"
#include "materials/textures/KRResourceTextureInit.h"
#include "materials/textures/KRSceneGraphTextureManager.h"
#include "resdb/persist/KRPersistableClasses.h"
#include "scenegraph/persist/KRSceneGraphCOMDirector.h"
#include "scenegraph/api/SGMaterialsInterfaces.h"

namespace {

// The managers are function-static; each system start gets a parser of its own.
class cKRMaterialsLibrary final : public cISGMaterialsLibrary {
public:
    cIKRSceneGraphTextureManager* GetTextureManager() override { return GetKRSceneGraphTextureManager(); }
    cIKRSceneGraphMaterialManager* GetMaterialManager() override { return GetKRSceneGraphMaterialManager(); }
    // Creates the parser by class id and not with new, so it works once KRLinkMaterialsLibrary has
    // registered that class. The caller receives the reference made here and has to release it.
    // The result is null when the class cannot be created.
    cIKRSceneGraphMaterialParser* CreateMaterialParser() override {
        cIKRSceneGraphMaterialParser* parser = nullptr;
        // Tests the pointer as well as the answer, because the parser is used straight away on the
        // next line.
        if (!KRCreateInstance(cKRSceneGraphMaterialParser::kCLSID, &parser) || parser == nullptr) return nullptr;
        // The command parser is initialised before the parser is handed out, so the caller does
        // not have to do it.
        parser->GetCommandParser()->Init(true);
        return parser;
    }
};

}  // namespace

void KRLinkMaterialsLibrary() {
    // Static because the scene graph is given its address below and uses it after this function
    // has returned.
    static cKRMaterialsLibrary library;
    static bool linked = false;
    if (linked) return;
    // Set before the work starts, so a later call returns at once and neither adds the classes
    // again nor replaces the library.
    linked = true;
    cKRSceneGraphCOMDirector* director = GetKRSceneGraphCOMDirector();
    // Plain and cube textures share one initializer class but have an id and a creation function
    // each, so the id alone decides which kind is made.
    director->AddClass(cIKRResourceTextureInit::kPlainCLSID, &cKRResourceTextureInit::CreatePlain);
    director->AddClass(cIKRResourceTextureInit::kCubeCLSID, &cKRResourceTextureInit::CreateCube);
    director->AddClass(cKRImageTextureInit::kCLSID, &cKRImageTextureInit::Create);
    director->AddClass(cIKRRenderTargetTextureInit::kCLSID, &cKRRenderTargetTextureInit::Create);
    // This class appears twice: here for creation by id, and below in the list of classes that may
    // be made from a stored record. A new class that is stored in records needs both entries.
    director->AddClass(cMaterialDefinition::kCLSID, &cMaterialDefinition::Create);
    director->AddClass(cIDisplayList::kCLSID, &cKRDisplayList::Create);
    director->AddClass(cIDisplayListHandle::kCLSID, &cKRDisplayListHandle::Create);
    director->AddClass(cIKRLODManager::kCLSID, &cKRLODManager::Create);
    director->AddClass(cKRLODCommandParser::kCLSID, &cKRLODCommandParser::Create);
    // The shader controllers follow the same pattern as the classes above. A controller added to
    // the library needs its own line, with the id and the creation function of the same class; a
    // mismatched pair would still compile and create the wrong object.
    director->AddClass(cShaderControllerContextPredicate::kCLSID, &cShaderControllerContextPredicate::Create);
    director->AddClass(cShaderControllerFixedFunctionPass::kCLSID, &cShaderControllerFixedFunctionPass::Create);
    director->AddClass(cShaderControllerBindConstants::kCLSID, &cShaderControllerBindConstants::Create);
    director->AddClass(cKRClipSpaceRectRenderer::kCLSID, &cKRClipSpaceRectRenderer::Create);
    director->AddClass(cShaderControllerFFLighting::kCLSID, &cShaderControllerFFLighting::Create);
    director->AddClass(cShaderControllerFFMatCoef::kCLSID, &cShaderControllerFFMatCoef::Create);
    director->AddClass(cShaderControllerFFScaleModelTransform::kCLSID, &cShaderControllerFFScaleModelTransform::Create);
    director->AddClass(cShaderControllerFFDepthOffset::kCLSID, &cShaderControllerFFDepthOffset::Create);
    director->AddClass(cShaderControllerTextureLightColor::kCLSID, &cShaderControllerTextureLightColor::Create);
    director->AddClass(cShaderControllerLightRadiance::kCLSID, &cShaderControllerLightRadiance::Create);
    director->AddClass(cShaderControllerAnimAlpha::kCLSID, &cShaderControllerAnimAlpha::Create);
    director->AddClass(cShaderControllerNonStandardLight::kCLSID, &cShaderControllerNonStandardLight::Create);
    director->AddClass(cShaderControllerForceDepthTestFail::kCLSID, &cShaderControllerForceDepthTestFail::Create);
    director->AddClass(cShaderControllerReflectionStencil::kCLSID, &cShaderControllerReflectionStencil::Create);
    director->AddClass(cShaderControllerSendNotifyString::kCLSID, &cShaderControllerSendNotifyString::Create);
    director->AddClass(cShaderControllerRenderTarget::kCLSID, &cShaderControllerRenderTarget::Create);
    director->AddClass(cShaderControllerFFTextureMatrix::kCLSID, &cShaderControllerFFTextureMatrix::Create);
    director->AddClass(cShaderControllerTextureMatrixAnimation::kCLSID,
                       &cShaderControllerTextureMatrixAnimation::Create);
    director->AddClass(cShaderControllerTextureTileAnimation::kCLSID, &cShaderControllerTextureTileAnimation::Create);
    director->AddClass(cKRMaterialAttributeTable::kCLSID, &cKRMaterialAttributeTable::Create);
    director->AddClass(cKRMaterialShaderSet::kCLSID, &cKRMaterialShaderSet::Create);
    director->AddClass(cKRSceneGraphShader::kCLSID, &cKRSceneGraphShader::Create);
    // CreateMaterialParser asks for this id; without the entry it would return null.
    director->AddClass(cKRSceneGraphMaterialParser::kCLSID, &cKRSceneGraphMaterialParser::Create);
    // Definitions are stored records: the serializer may create them from a record.
    KRAddPersistableClass(cMaterialDefinition::kCLSID);
    // Handed over last, so that whoever gets the library finds the classes it depends on already
    // registered.
    SGSetMaterialsLibrary(&library);
}
