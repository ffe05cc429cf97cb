// A box drawn through a viewer reference node: the scene's walk, the display list and a
// real shader put it into the stand-in device's back buffer where numpy's projection of its
// corners says (materials/tests/viewer_box.py), within one pixel.
#include "materials/tests/DrawnSceneSupport.h"

#include "framework/com/KRCOM.h"
#include "scenegraph/api/IGeometryNode.h"
#include "scenegraph/nodes/ITransformNode.h"
#include "scenegraph/nodes/SceneNode.h"
#include "scenegraph/nodes/ShapeRefNode.h"
#include "scenegraph/nodes/ViewerRefNode.h"
#include "scenegraph/resources/IShape.h"
#include "scenegraph/resources/Shape.h"
#include "scenegraph/tests/PythonScript.h"
#include "scenegraph/generated/SGGeneratedMeshes.h"
#include "scenegraph/nodes/SGQueryAs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace drawnscenetest;

// The two colours must differ in their low 24 bits, because pixels are compared without the alpha
// byte.
constexpr uint32_t kViewerPictureClear = 0xff203040;
constexpr uint32_t kViewerPictureBox = 0xffffffff;

// BoxNode() builds the drawn object and Text() writes the same numbers for the script, so both
// pictures start from one set of values.
class ViewerPictureTest : public DrawnSceneFixture {
protected:
    // A shape reference node placed by (at, turn) holding the generated box bound to the
    // material "box".
    static cKRAutoRef<cICompositionTreeNode> BoxNode(const Vector3f& at, const Quaternionf& turn,
                                                     const Vector3f& minimum, const Vector3f& maximum) {
        cKRAutoRef<cICompositionTreeNode> node;
        cKRAutoRef<cIShape> shape;
        EXPECT_TRUE(KRCreateInstance(cShapeRefNode::kCLSID, node.Receive()));
        EXPECT_TRUE(KRCreateInstance(cShape::kCLSID, shape.Receive()));
        cKRAutoRef<cIGeometryNode> box;
        box.Adopt(CreateBoxGeometryNode(minimum, maximum));
        // Both queries return interfaces of the one node made above: it is placed through the
        // first and given its shape through the second.
        cKRAutoRef<cITransformNode> transform = SGQueryAs<cITransformNode>(node.Get());
        cKRAutoRef<cIShapeRefNode> holder = SGQueryAs<cIShapeRefNode>(node.Get());
        // A failed step is recorded as a test failure and an empty reference is returned, so the
        // caller has to check the result before adding it to the scene.
        if (!shape || !box || !transform || !holder) {
            ADD_FAILURE() << "the box node cannot be made";
            return {};
        }
        transform->SetLocalTransform(at, turn);
        shape->AddGeometry(box.Get(), 0);
        // The binding finds its material by name, so "box" must match the name the test adds to
        // materials.names.
        shape->SetMaterialBinding("box", "subset0");
        holder->AddShape(shape.Get());
        return node;
    }
    static std::string Text(float v) {
        char buffer[32];
        // Nine significant digits are enough to restore any 32-bit float exactly, so the script
        // computes with the values the scene used.
        std::snprintf(buffer, sizeof buffer, "%.9g", double(v));
        return buffer;
    }
};

TEST_F(ViewerPictureTest, ABoxDrawnThroughAViewerCoversThePixelsOfNumpysProjection) {
    materials.sets.push_back(FlatShaderSet(kViewerPictureBox, false));
    materials.names.push_back("box");
    const Vector3f eyeAt{0, 0, 1.5f};
    // A quaternion holds the half angle: sin(7.5°) = 0.1305262 and cos(7.5°) = 0.9914449 for 15
    // degrees. The box's 35 degrees likewise give sin and cos of 17.5°.
    const Quaternionf eyeTurn{-0.1305262f, 0, 0, 0.9914449f};  // looking 15 degrees down
    const Vector3f boxAt{0.5f, 7, 0};
    const Quaternionf boxTurn{0, 0, 0.3007058f, 0.9537170f};  // 35 degrees about z
    const Vector3f minimum{-1, -0.75f, -0.5f}, maximum{1, 0.75f, 1};

    cKRAutoRef<cSceneNode> scene = NewDrawnScene();
    const cKRAutoRef<cViewerRefNode> viewer = AddDrawnViewer(scene, eyeAt, eyeTurn);
    ASSERT_TRUE(viewer);
    cKRAutoRef<cICompositionTreeNode> box = BoxNode(boxAt, boxTurn, minimum, maximum);
    ASSERT_TRUE(box);
    scene->AddChild(box);

    DrawFrames(viewer, kViewerPictureClear);
    const std::vector<uint32_t> pixels = TargetPixels();
    // The loop below indexes by row and column without further checks, so a short read must stop
    // the test here.
    ASSERT_EQ(pixels.size(), size_t(kTargetWidth) * kTargetHeight);

    std::vector<std::string> arguments{std::to_string(kTargetWidth), std::to_string(kTargetHeight)};
    // The script receives bare numbers, so their order is the contract: width, height, then
    // position and turn of the eye, position and turn of the box, and its two corners. Each turn
    // has w last.
    for (float v : {eyeAt.x, eyeAt.y, eyeAt.z, eyeTurn.x, eyeTurn.y, eyeTurn.z, eyeTurn.w, boxAt.x, boxAt.y, boxAt.z,
                    boxTurn.x, boxTurn.y, boxTurn.z, boxTurn.w, minimum.x, minimum.y, minimum.z, maximum.x, maximum.y,
                    maximum.z})
        arguments.push_back(Text(v));
    std::istringstream rows(RunSourceScript("materials/tests/viewer_box.py", arguments));
    std::vector<std::string> expected;
    for (std::string row; std::getline(rows, row);) expected.push_back(row);
    ASSERT_EQ(expected.size(), kTargetHeight) << "viewer_box.py failed (python3-numpy missing?)";

    size_t inside = 0, wrong = 0;
    std::string drawn;
    for (uint32_t y = 0; y < kTargetHeight; ++y) {
        ASSERT_EQ(expected[y].size(), kTargetWidth);
        for (uint32_t x = 0; x < kTargetWidth; ++x) {
            const uint32_t pixel = pixels[size_t(y) * kTargetWidth + x];
            const char mark = expected[y][x];
            // The mark '~' stands for a pixel of neither colour, which counts as wrong wherever
            // the script is certain.
            drawn += pixel == (kViewerPictureBox & 0xFFFFFF) ? '#' : pixel == (kViewerPictureClear & 0xFFFFFF) ? '.' : '~';
            if (mark == '#') ++inside;
            // Only '#' and '.' in the script's picture are binding. Any other mark leaves the
            // pixel free, which gives the edges their tolerance.
            if ((mark == '#' && drawn.back() != '#') || (mark == '.' && drawn.back() != '.')) ++wrong;
        }
        drawn += '\n';
    }
    std::string wanted;
    for (const std::string& row : expected) wanted += row + "\n";
    // Without this check, a script picture with no box in it would agree with an empty frame.
    EXPECT_GT(inside, 150u) << "the box covers a good part of the target";
    EXPECT_EQ(wrong, 0u) << "drawn:\n" << drawn << "numpy:\n" << wanted;
}

}  // namespace
