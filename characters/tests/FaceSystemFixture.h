#pragma once
// What the face tests stand on: a face system started over a test catalog of the given
// type, and test meshes kept as shapes in the resource manager's cache under made-up keys,
// so that the catalog's items can name them.
#include "catalogs/tests/CatalogServiceSupport.h"
#include "characters/faces/NQFaceSystem.h"
#include "framework/com/KRCOM.h"
#include "geometry/GeometryClasses.h"
#include "geometry/container/GeometryDataContainer.h"
#include "geometry/node/GeometryNode.h"
#include "resdb/managers/KRPersistResourceManagerInterface.h"
#include "scenegraph/api/IGeometryNode.h"
#include "scenegraph/persist/KRSceneGraphCOMDirector.h"
#include "scenegraph/resources/IShape.h"
#include "scenegraph/resources/Shape.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

template <class tCatalog>
class FaceSystemFixture : public CatalogServiceTest {
protected:
    // Keys of the meshes and shapes are made in group, counting up from firstInstance.
    FaceSystemFixture(uint32_t group, uint32_t firstInstance) : mKeyGroup(group), mInstance(firstInstance) {}

    // Links and starts the geometry classes and the scene graph, adds the catalog and the
    // resource manager, then makes and starts the face system.
    void StartFaceSystem() {
        static const bool linked = [] {
            GeometryAddClasses();
            KRGetCOMDirector()->AddDirector(GetKRSceneGraphCOMDirector());
            return true;
        }();
        ASSERT_TRUE(linked);
        ASSERT_TRUE(GetKRSceneGraphCOMDirector()->OnStart(mFrameWork->GetCOM()));
        ASSERT_TRUE(mFrameWork->StartServices(1));
        catalog = new tCatalog;
        mFrameWork->AddSystemService(catalog);
        StartManager();
        faces = static_cast<cNQFaceSystem*>(static_cast<cIKRSystemService*>(cNQFaceSystem::Create()));
        mFrameWork->AddSystemService(faces);
        ASSERT_TRUE(faces->Init());
    }
    void TearDown() override {
        if (faces) {
            faces->Shutdown();
            mFrameWork->RemoveSystemService(faces);
        }
        CatalogServiceTest::TearDown();
    }
    // The mesh as a shape of the levels, both in the manager's cache; the shape's key, and the
    // shape itself through made.
    cKRResKey AddShape(cIGeometryDataContainer* container, const std::vector<int32_t>& levels,
                       cIShape** made = nullptr) {
        Cache(container, cKRResKey{cGeometryDataContainer::kCLSID, mKeyGroup, ++mInstance, 0});
        cKRAutoRef<cIShape> shape;
        EXPECT_TRUE(KRCreateInstance(cShape::kCLSID, shape.Receive()));
        for (int32_t level : levels) {
            cKRAutoRef<cIGeometryNode> node;
            EXPECT_TRUE(KRCreateInstance(cGeometryNode::kCLSID, node.Receive()));
            node->SetGeometryDataContainer(container);
            shape->AddGeometry(node, level);
        }
        const cKRResKey shapeKey{cShape::kCLSID, mKeyGroup, ++mInstance, 0};
        Cache(shape, shapeKey);
        if (made) *made = shape.Get();
        return shapeKey;
    }
    void Cache(cIKRUnknown* object, const cKRResKey& key) {
        cKRAutoRef<cIKRPersistResource> resource;
        ASSERT_TRUE(object->QueryInterface(cIKRPersistResource::kIID, resource.ReceiveVoid()));
        resource->SetKey(key);
        ASSERT_TRUE(mManager->AddResourceWithKey(key, resource));
    }

    tCatalog* catalog = nullptr;
    cNQFaceSystem* faces = nullptr;

private:
    uint32_t mKeyGroup;
    uint32_t mInstance;
};
