// The texture names of the materials a subtree's shapes are bound to, as the scene graph
// collects them through the material manager.
#include "materials/tests/MaterialTestSupport.h"

#include "scenegraph/nodes/IShapeRefNode.h"
#include "scenegraph/nodes/ShapeRefNode.h"
#include "scenegraph/nodes/TransformNode.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"
#include "scenegraph/persist/SGHandles.h"
#include "scenegraph/resources/IShape.h"
#include "scenegraph/resources/Shape.h"
#include "scenegraph/walks/SGNodeSearch.h"
#include "scenegraph/nodes/SGQueryAs.h"

#include <string>
#include <vector>

using namespace materialtest;

namespace materialtexturenamestest {

class MaterialTextureNamesTest : public MaterialFixture {
protected:
    void SetUp() override {
        MaterialFixture::SetUp();
        AddSceneGraphSystem();
        ASSERT_TRUE(mFrameWork->StartServices(1));
    }
    void TearDown() override {
        mFrameWork->StopServices(1);
        MaterialFixture::TearDown();
    }
    static void Register(const char* material, std::vector<const char*> textures) {
        cKRAutoRef<cMaterialDefinition> definition = NewDefinition();
        auto* names = static_cast<cIMaterialDefinition*>(definition.Get());
        names->SetName(material);
        for (const char* texture : textures) names->AddTextureName(texture);
        GetSGMaterialManager()->RegisterDefinition(names, 2);
    }
    // A shape reference node showing one shape whose parts are bound to the materials.
    static cKRAutoRef<cICompositionTreeNode> ShapeRef(std::vector<std::pair<const char*, const char*>> bindings) {
        cKRAutoRef<cICompositionTreeNode> node;
        cKRAutoRef<cIShape> shape;
        EXPECT_TRUE(KRCreateInstance(cShapeRefNode::kCLSID, node.Receive()));
        EXPECT_TRUE(KRCreateInstance(cShape::kCLSID, shape.Receive()));
        for (auto [part, material] : bindings) shape->SetMaterialBinding(material, part);
        SGQueryAs<cIShapeRefNode>(node.Get())->AddShape(shape.Get());
        return node;
    }
    static std::vector<std::string> Texts(const std::vector<cSGNameHandle>& names) {
        std::vector<std::string> texts;
        for (const cSGNameHandle& name : names) texts.push_back(name.GetString());
        return texts;
    }
};

TEST_F(MaterialTextureNamesTest, ShapesOfTheSubtreeGiveTheirMaterialsTexturesInOrder) {
    Register("Skin", {"SkinA", "Detail"});
    Register("Hair", {"HairTex"});
    cKRAutoRef<cICompositionTreeNode> root;
    ASSERT_TRUE(KRCreateInstance(cTransformNode::kCLSID, root.Receive()));
    cKRAutoRef<cICompositionTreeNode> body = ShapeRef({{"body", "Skin"}, {"face", "Skin"}});
    cKRAutoRef<cICompositionTreeNode> hair = ShapeRef({{"hair", "hair"}});
    ASSERT_TRUE(root->AddChild(body));
    ASSERT_TRUE(body->AddChild(hair));
    std::vector<cSGNameHandle> names;
    CollectMaterialTextureNames(&names, root);
    // Duplicates stay: two parts bound to one material list its textures twice.
    // A definition keeps its texture names sorted.
    EXPECT_EQ(Texts(names), (std::vector<std::string>{"detail", "skina", "detail", "skina", "hairtex"}));
    // Appended to what the array held; a subtree without shapes adds nothing.
    cKRAutoRef<cICompositionTreeNode> bare;
    ASSERT_TRUE(KRCreateInstance(cTransformNode::kCLSID, bare.Receive()));
    CollectMaterialTextureNames(&names, bare);
    CollectMaterialTextureNames(&names, hair);
    EXPECT_EQ(Texts(names).size(), 6u);
    EXPECT_EQ(Texts(names).back(), "hairtex");
}

}  // namespace materialtexturenamestest
