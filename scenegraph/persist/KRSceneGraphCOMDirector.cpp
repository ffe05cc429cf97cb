/*
 * Builds the module director through which the scene-graph classes can be created by class id. The
 * constructor does the part that needs no running framework: it links two other directors, pairs
 * class ids with creators, marks the classes that may be objects of records and installs the name
 * mapper for resource folders. OnStart does the rest: it asks COM for the system service by the
 * class id registered in the constructor and adds the result to the framework.
 */
#include "scenegraph/persist/KRSceneGraphCOMDirector.h"

#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRFrameWork.h"
#include "framework/com/KRSystemService.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/script/KRCommandParserCOMDirector.h"
#include "resdb/managers/KRResourceFolderNameMapper.h"
#include "resdb/persist/KRPersistableClasses.h"
#include "scenegraph/extensions/BoneDataExtension.h"
#include "scenegraph/extensions/DataListExtension.h"
#include "scenegraph/extensions/SGDataList.h"
#include "scenegraph/extensions/SkinExtension.h"
#include "scenegraph/extensions/TagExtension.h"
#include "scenegraph/nodes/CompositionTreeNode.h"
#include "scenegraph/nodes/ExplicitBoundNode.h"
#include "scenegraph/nodes/LightRefNode.h"
#include "scenegraph/nodes/LooseOctreePartitionNode.h"
#include "scenegraph/nodes/ResourceNode.h"
#include "scenegraph/nodes/SGNodeCollector.h"
#include "scenegraph/nodes/SGVolumeHitVisitor.h"
#include "scenegraph/nodes/SceneNode.h"
#include "scenegraph/nodes/ShapeRefNode.h"
#include "scenegraph/nodes/SGTypedValueKinds.h"
#include "scenegraph/nodes/TransformNode.h"
#include "scenegraph/nodes/ViewerRefNode.h"
#include "scenegraph/nodes/ViewerRefNodeRecursive.h"
#include "scenegraph/persist/KRSGFileNameMapper.h"
#include "scenegraph/persist/KRSceneGraphResourceFactory.h"
#include "scenegraph/persist/KRSceneGraphSystem.h"
#include "scenegraph/registries/KRNameIndexRegistry.h"
#include "math/KRIntersectionCOMDirector.h"
#include "scenegraph/resources/AmbientLight.h"
#include "scenegraph/resources/DirectionalLight.h"
#include "scenegraph/resources/DrawStateLight.h"
#include "scenegraph/resources/EnvironmentCubeLight.h"
#include "scenegraph/resources/ImageData.h"
#include "scenegraph/resources/LevelInfo.h"
#include "scenegraph/resources/LinearFogLight.h"
#include "scenegraph/resources/PointLight.h"
#include "scenegraph/resources/Shape.h"
#include "scenegraph/resources/SpotLight.h"
#include "scenegraph/resources/Viewer.h"
#include "scenegraph/debug/SGCompositionTreeDumper.h"

// KRAddPersistableClass, SGRegisterTypedValueKinds and KRSetResourceFolderNameMapperMaker are free
// functions, so building this object has effects beyond the director itself. A new class that
// records may contain needs two entries here: its AddClass line and its place among the
// persistable classes below.
cKRSceneGraphCOMDirector::cKRSceneGraphCOMDirector() : cKRCOMDirector(kDirectorID) {
    AddDirector(KRGetCommandParserCOMDirector());
    // Lights make their bounding volumes by class id.
    AddDirector(GetKRIntersectionCOMDirector());
    AddClass(cKRSceneGraphSystem::kCLSID, cKRSceneGraphSystem::Create);
    // The factory is one shared object, so its creator takes the interface id and answers from the
    // existing instance. A creator given to AddClass, such as cKRSceneGraphSystem::Create, returns
    // a new object instead.
    AddClassCreator(cKRSceneGraphResourceFactory::kCLSID, cKRSceneGraphResourceFactory::Create);
    AddClass(cKRNameIndexRegistry::kCLSID, cKRNameIndexRegistry::Create);
    AddClass(cTagExtension::kCLSID, cTagExtension::Create);
    AddClass(cSkinExtension::kCLSID, cSkinExtension::Create);
    AddClass(cBoneDataExtension::kCLSID, cBoneDataExtension::Create);
    AddClass(cDataListExtension::kCLSID, cDataListExtension::Create);
    AddClass(cImageData::kCLSID, cImageData::Create);
    AddClass(cLevelInfo::kCLSID, cLevelInfo::Create);
    AddClass(cSGDataList::kCLSID, cSGDataList::Create);
    AddClass(cCompositionTreeNode::kCLSID, cCompositionTreeNode::Create);
    AddClass(cTransformNode::kCLSID, cTransformNode::Create);
    AddClass(cResourceNode::kCLSID, cResourceNode::Create);
    AddClass(cSceneNode::kCLSID, cSceneNode::Create);
    AddClass(cExplicitBoundNode::kCLSID, cExplicitBoundNode::Create);
    AddClass(cLooseOctreePartitionNode::kCLSID, cLooseOctreePartitionNode::Create);
    AddClass(cLightRefNode::kCLSID, cLightRefNode::Create);
    // Class ids double as resource types: cKRSceneGraphResourceFactory::DoCreateResource passes
    // the type straight to CreateInstance. A type the factory is to make therefore needs a creator
    // registered under the same number.
    AddClass(cShape::kCLSID, cShape::Create);
    AddClass(cShapeRefNode::kCLSID, cShapeRefNode::Create);
    AddClass(cAmbientLight::kCLSID, cAmbientLight::Create);
    AddClass(cDirectionalLight::kCLSID, cDirectionalLight::Create);
    AddClass(cPointLight::kCLSID, cPointLight::Create);
    AddClass(cSpotLight::kCLSID, cSpotLight::Create);
    AddClass(cEnvironmentCubeLight::kCLSID, cEnvironmentCubeLight::Create);
    AddClass(cLinearFogLight::kCLSID, cLinearFogLight::Create);
    AddClass(cDrawStateLight::kCLSID, cDrawStateLight::Create);
    AddClass(cViewerRefNode::kCLSID, cViewerRefNode::Create);
    AddClass(cViewerRefNodeRecursive::kCLSID, cViewerRefNodeRecursive::Create);
    AddClass(cViewer::kCLSID, cViewer::Create);
    // The hit visitor, the two collectors and the dumper are creatable by class id but are not
    // added to the persistable classes below, unlike the nodes, the shape, the viewer, the lights
    // and the extensions.
    AddClass(cSGVolumeHitVisitor::kCLSID, cSGVolumeHitVisitor::Create);
    AddClass(cSGNodeCollector::kCLSID, cSGNodeCollector::Create);
    AddClass(cSGNamedNodeCollector::kCLSID, cSGNamedNodeCollector::Create);
    AddClass(cSGCompositionTreeDumper::kCLSID, cSGCompositionTreeDumper::Create);
    // Tree nodes are objects of the records of their collections and scenes.
    for (uint32_t node : {cCompositionTreeNode::kCLSID, cTransformNode::kCLSID, cResourceNode::kCLSID,
                          cSceneNode::kCLSID, cExplicitBoundNode::kCLSID, cLooseOctreePartitionNode::kCLSID,
                          cLightRefNode::kCLSID, cShapeRefNode::kCLSID, cViewerRefNode::kCLSID,
                          cViewerRefNodeRecursive::kCLSID})
        KRAddPersistableClass(node);
    // Lights are objects of records too: a reference node embeds its override copy.
    KRAddPersistableClass(cShape::kCLSID);
    KRAddPersistableClass(cViewer::kCLSID);
    for (uint32_t light : {cAmbientLight::kCLSID, cDirectionalLight::kCLSID, cPointLight::kCLSID, cSpotLight::kCLSID,
                           cEnvironmentCubeLight::kCLSID, cLinearFogLight::kCLSID, cDrawStateLight::kCLSID})
        KRAddPersistableClass(light);
    SGRegisterTypedValueKinds();
    // Extensions are objects of their node's record: records may name them.
    for (uint32_t extension : {cTagExtension::kCLSID, cSkinExtension::kCLSID, cBoneDataExtension::kCLSID,
                               cDataListExtension::kCLSID})
        KRAddPersistableClass(extension);
    // Resource folders opened from now on name their files by resource names.
    KRSetResourceFolderNameMapperMaker(cKRSGFileNameMapper::Make);
}

bool cKRSceneGraphCOMDirector::OnStart(cIKRCOM* com) {
    cIKRFrameWork* framework = com ? com->GetFrameWork() : nullptr;
    cKRAutoRef<cIKRSystemService> system;
    // A null com leaves framework null, so the first test ends the condition before com is used.
    // The same branch thus handles no COM object, no framework and a failed creation.
    if (!framework || !com->CreateInstance(cKRSceneGraphSystem::kCLSID, cIKRSystemService::kIID, system.ReceiveVoid())) {
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log("KRSceneGraph", 2, "scene-graph system (class 0x%08x) cannot be created\n", cKRSceneGraphSystem::kCLSID);
        // The failure shows only in the log: the caller still gets true, and no service has been
        // added, so users of the service must be ready to find none.
        return true;
    }
    // The local reference ends with this function; the director keeps no pointer to the service
    // and has no part in its later life.
    framework->AddSystemService(system);
    return true;
}

// The function-local static is constructed once, even if several threads make the first call
// together. Callers get a pointer to it and must not delete it.
cKRSceneGraphCOMDirector* GetKRSceneGraphCOMDirector() {
    static cKRSceneGraphCOMDirector director;
    return &director;
}
