// Text displays under a node: the node, square, material definition and texture they make,
// one display per name and parent, lines redrawn into the device texture, and removal
// keeping the texture with its lines for a display made again.
#include "materials/tests/MaterialTestSupport.h"

#include "fonts/IKRFontSystem.h"
#include "fonts/KRFontSystem.h"
#include "framework/com/KRSystemService.h"
#include "geometry/GeometryClasses.h"
#include "materials/manager/KRSceneGraphMaterialManager.h"
#include "platform/Drives.h"
#include "scenegraph/nodes/IShapeRefNode.h"
#include "scenegraph/nodes/TransformNode.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"
#include "scenegraph/persist/SGAsciiCase.h"
#include "scenegraph/resources/IShape.h"
#include "scenegraph/nodes/SGQueryAs.h"
#include "scenegraph/debug/SGTextOutput.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace texturetest;
using namespace materialtest;

namespace textoutputdisplaytest {

constexpr char kMonoFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
constexpr uint32_t kFontSize = 12;

class TextOutputDisplayTest : public MaterialFixture {
protected:
    // The order matters: the geometry classes and the scene graph system are in place before the
    // font service starts, and the font is registered before the device event and before a test
    // makes a display.
    void SetUp() override {
        MaterialFixture::SetUp();
        GeometryAddClasses();
        AddSceneGraphSystem();
        cIKRUnknown* made = cKRFontSystem::Create();
        // The fixture keeps the service interface for the later registration, and the font
        // interface is queried from that same object, so the font file lands in the service that
        // was started.
        ASSERT_TRUE(made->QueryInterface(cIKRSystemService::kIID, fontService.ReceiveVoid()));
        ASSERT_TRUE(mFrameWork->AddSystemService(fontService));
        ASSERT_TRUE(mFrameWork->StartServices(1));
        cKRAutoRef<cIKRFontSystem> fonts;
        ASSERT_TRUE(fontService->QueryInterface(cIKRFontSystem::kIID, fonts.ReceiveVoid()));
        ASSERT_TRUE(fonts->RegisterFontFile(platform::ProgramPathFromHostPath(kMonoFont).c_str()));
        system->SendDeviceEvent(1);
        parent = NewParent();
    }
    // The parent node goes first, while the services still run; the font service reference is
    // dropped after the stop and before the base fixture takes down the rest.
    void TearDown() override {
        parent.Reset();
        mFrameWork->StopServices(1);
        fontService.Reset();
        MaterialFixture::TearDown();
    }
    static cKRAutoRef<cICompositionTreeNode> NewParent() {
        cKRAutoRef<cICompositionTreeNode> node;
        // EXPECT is used because ASSERT needs a function returning void; a failed creation
        // therefore still returns the reference, which is then empty.
        EXPECT_TRUE(KRCreateInstance(cTransformNode::kCLSID, node.Receive()));
        return node;
    }
    // The result is a snapshot of plain pointers in sibling order. It does not follow later
    // changes, so the tests call this again after adding or removing a display.
    static std::vector<cICompositionTreeNode*> Children(cICompositionTreeNode* node) {
        std::vector<cICompositionTreeNode*> children;
        for (cICompositionTreeNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) children.push_back(c);
        return children;
    }
    // The display texture's level 0 as the device holds it.
    static std::vector<uint8_t> Shown(const sSGTextOutput& display) {
        // An absent texture and one without device resources both give an empty vector, so the
        // caller needs no check of its own before reading.
        if (!display.texture || !display.texture->HasDeviceResources()) return {};
        return ReadLevel0(static_cast<cITexture*>(display.texture->GetDeviceTexture(0)));
    }
    static bool AllZero(const std::vector<uint8_t>& bytes) {
        // Empty input counts as not blank. Without that test all_of would be true for no bytes,
        // and a display that was never uploaded would pass as a cleared one.
        return !bytes.empty() && std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; });
    }
    // The registered definition's property, "" when missing.
    static std::string Property(const std::string& material, const char* name) {
        cIKRSceneGraphMaterialManager* materials = GetSGMaterialManager();
        const int32_t index = materials->AcquireMaterial(material.c_str());
        const char* value = materials->GetDefinition(index)->GetPropertyValue(name);
        // A null value must be replaced here, since building a std::string from a null pointer is
        // undefined.
        return value ? value : "";
    }

    cKRAutoRef<cIKRSystemService> fontService;
    cKRAutoRef<cICompositionTreeNode> parent;
};

TEST_F(TextOutputDisplayTest, MakesANamedNodeWithTheSquareBoundToABillboardMaterial) {
    // The three numbers after the parent are the node's translation, checked below as (0, 0, 3).
    // The background is given alpha first, so {1, 0, 0, 0} is opaque black.
    CreateTextOutput(parent, 0, 0, 3, "AnimBillboard", 512, 128, {1.0f, 0.0f, 0.0f, 0.0f}, 20);
    const std::vector<cICompositionTreeNode*> children = Children(parent);
    ASSERT_EQ(children.size(), 1u);
    EXPECT_STREQ(children[0]->GetName(), "@@TextOutput_AnimBillboard");
    cKRRigidTransform local;
    children[0]->GetLocalRigidTransform(&local);
    EXPECT_EQ(local.translation, Vector3f(0, 0, 3));

    const std::string material = SGTextOutputResourceName(parent, "AnimBillboard");
    EXPECT_EQ(material.rfind("@@TextOutput_", 0), 0u);
    // 14 is the length of "_AnimBillboard": one underscore and 13 letters. The part between prefix
    // and suffix is left unchecked because it depends on the parent.
    EXPECT_EQ(material.substr(material.size() - 14), "_AnimBillboard");
    cKRAutoRef<cIShapeRefNode> holder = SGQueryAs<cIShapeRefNode>(children[0]);
    ASSERT_TRUE(holder);
    std::vector<cIKRUnknown*> shapes;
    holder->GetShapes(&shapes);
    ASSERT_EQ(shapes.size(), 1u);
    cKRAutoRef<cIShape> shape = SGQueryAs<cIShape>(shapes[0]);
    ASSERT_TRUE(shape);
    ASSERT_NE(shape->GetGeometry(0), nullptr);
    // Material names are kept lower-cased.
    EXPECT_TRUE(SGEqualsNoCase(shape->GetBoundMaterialName("layer"), material.c_str()));

    EXPECT_EQ(Property(material, "width"), "512");
    EXPECT_EQ(Property(material, "height"), "128");
    EXPECT_EQ(Property(material, "textureName"), material);
    EXPECT_EQ(Property(material, "enableAlphaBlend"), "false");
    // The property text puts alpha last, whereas the argument had it first: {1, 0, 0, 0} becomes
    // (0,0,0,1).
    EXPECT_EQ(Property(material, "backgroundColor"), "(0,0,0,1)");
    EXPECT_STREQ(GetSGMaterialManager()->GetDefinition(GetSGMaterialManager()->AcquireMaterial(material.c_str()))
                     ->GetMaterialType(),
                 "BillboardTextOutputMaterial");
    EXPECT_TRUE(GetSGTextureManager()->HasTexture(material.c_str()));

    // A second display of the name under the same parent is not made, whatever its sizes.
    CreateTextOutput(parent, 1, 1, 1, "AnimBillboard", 64, 64, {0.5f, 1.0f, 1.0f, 1.0f}, 10);
    // The refused call asked for 64 by 64, so a width still at 512 shows that the definition was
    // not rewritten either.
    EXPECT_EQ(Children(parent).size(), 1u);
    EXPECT_EQ(Property(material, "width"), "512");

    // Blending stays on for anything but an exactly opaque background.
    CreateTextOutput(parent, 0, 0, 0, "Faint", 64, 32, {0.999f, 0.25f, 0.5f, 1.0f}, kFontSize);
    const std::string faint = SGTextOutputResourceName(parent, "Faint");
    EXPECT_EQ(Property(faint, "enableAlphaBlend"), "true");
    EXPECT_EQ(Property(faint, "backgroundColor"), "(0.25,0.5,1,0.999)");
}

TEST_F(TextOutputDisplayTest, LinesRedrawTheDeviceTextureAndEachParentHasItsOwnDisplay) {
    cKRAutoRef<cICompositionTreeNode> other = NewParent();
    CreateTextOutput(parent, 0, 0, 0, "Log", 128, 64, {1.0f, 0.0f, 0.0f, 0.0f}, kFontSize);
    CreateTextOutput(other, 0, 0, 0, "Log", 128, 64, {1.0f, 0.0f, 0.0f, 0.0f}, kFontSize);
    // Both displays are called "Log", so the parent has to enter the resource name; otherwise the
    // two would share one material and one texture.
    EXPECT_NE(SGTextOutputResourceName(parent, "Log"), SGTextOutputResourceName(other, "Log"));
    sSGTextOutput mine = FindTextOutput(parent, "Log");
    sSGTextOutput theirs = FindTextOutput(other, "Log");
    ASSERT_TRUE(mine.texture && mine.lines && theirs.lines);
    EXPECT_NE(mine.lines.Get(), theirs.lines.Get());
    // The textures are put on the device before a line is added, so the blank check below reads
    // real pixels and the later changes come from redrawing.
    mine.texture->InitDeviceResources();
    theirs.texture->InitDeviceResources();
    EXPECT_TRUE(AllZero(Shown(mine)));

    // The colour is packed as alpha, red, green, blue from the top byte down: FF FF FF 00 is
    // opaque yellow. It is passed by address.
    const uint32_t yellow = 0xFFFFFF00;
    AddTextOutputLine(parent, "Log", &yellow, "Zum");
    EXPECT_FALSE(AllZero(Shown(mine)));
    // The other parent's texture is read after the line was added, to show that the redraw stayed
    // within one display.
    EXPECT_TRUE(AllZero(Shown(theirs)));
    ClearTextOutput(parent, "Log");
    EXPECT_TRUE(AllZero(Shown(mine)));

    // A display that does not exist takes nothing and makes nothing.
    AddTextOutputLine(parent, "Missing", &yellow, "lost");
    ClearTextOutput(parent, "Missing");
    EXPECT_FALSE(FindTextOutput(parent, "Missing").lines);
    // The one child is the "Log" display made at the start; a node for "Missing" would make it
    // two.
    EXPECT_EQ(Children(parent).size(), 1u);
}

TEST_F(TextOutputDisplayTest, RemovalTakesOnlyTheNamedNodeAndADisplayMadeAgainKeepsItsLines) {
    CreateTextOutput(parent, 0, 0, 0, "Log", 128, 64, {1.0f, 0.0f, 0.0f, 0.0f}, kFontSize);
    CreateTextOutput(parent, 0, 0, 0, "Kept", 128, 64, {1.0f, 0.0f, 0.0f, 0.0f}, kFontSize);
    // Taken before the removal, this result supplies the line ring that the last check compares by
    // pointer.
    sSGTextOutput before = FindTextOutput(parent, "Log");
    ASSERT_TRUE(before.lines);

    // A display node renamed meanwhile is not found by its display name.
    for (cICompositionTreeNode* child : Children(parent))
        if (std::string(child->GetName()) == "@@TextOutput_Kept") child->SetName("Renamed");
    // The name searched for is that of the node, which is now "Renamed", so nothing matches and
    // both children stay.
    RemoveTextOutput(parent, "Kept");
    EXPECT_EQ(Children(parent).size(), 2u);

    RemoveTextOutput(parent, "Log");
    // The repeated call runs with no such child and has to leave the renamed node alone.
    RemoveTextOutput(parent, "Log");  // nothing left of that name
    std::vector<cICompositionTreeNode*> left = Children(parent);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_STREQ(left[0]->GetName(), "Renamed");
    // The material and texture stay; a display made again reuses the texture's line ring.
    EXPECT_TRUE(GetSGTextureManager()->HasTexture(SGTextOutputResourceName(parent, "Log").c_str()));
    CreateTextOutput(parent, 0, 0, 0, "Log", 128, 64, {1.0f, 0.0f, 0.0f, 0.0f}, kFontSize);
    // The two children are the renamed node and the new "Log" node. The node is new, while the
    // ring compared below is the one from before the removal.
    EXPECT_EQ(Children(parent).size(), 2u);
    EXPECT_EQ(FindTextOutput(parent, "Log").lines.Get(), before.lines.Get());
}

}  // namespace textoutputdisplaytest
