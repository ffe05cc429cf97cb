// The tree dump's shape lines over a real shape: the shape's counts, its geometry's parts
// with their vertex format and storage, and the material each subset is bound to.
#include "geometry/tests/GeometryTestSupport.h"

#include "scenegraph/extensions/SGTextStringOStream.h"
#include "scenegraph/api/IGeometryNode.h"
#include "scenegraph/api/IGeometryParts.h"
#include "scenegraph/nodes/IShapeRefNode.h"
#include "scenegraph/nodes/ShapeRefNode.h"
#include "scenegraph/resources/IShape.h"
#include "scenegraph/resources/Shape.h"
#include "scenegraph/debug/SGCompositionTreeDumper.h"
#include "scenegraph/generated/SGGeneratedMeshes.h"
#include "scenegraph/nodes/SGQueryAs.h"

#include <string>

namespace shapedumptest {

using namespace geomtest;

// Each test builds a generated geometry, passes it through DumpOf and searches the returned text
// for fragments.
class ShapeDumpTest : public GeometryFixture {
protected:
    // The dump of a shape reference node showing one shape with the geometry as level 0.
    static std::string DumpOf(cIGeometryNode* geometry, uint32_t flags) {
        cKRAutoRef<cICompositionTreeNode> node;
        cKRAutoRef<cIShape> shape;
        EXPECT_TRUE(KRCreateInstance(cShapeRefNode::kCLSID, node.Receive()));
        EXPECT_TRUE(KRCreateInstance(cShape::kCLSID, shape.Receive()));
        // The expectations above don't stop the function, so this return keeps a failed creation
        // from being dereferenced; the caller then searches an empty string.
        if (!node || !shape) return {};
        node->SetName("holder");
        geometry->Rebuild();
        shape->AddGeometry(geometry, 0);
        SGQueryAs<cIShapeRefNode>(node.Get())->AddShape(shape);
        cKRAutoRef<cISGCompositionTreeDumper> dumper;
        EXPECT_TRUE(KRCreateInstance(cSGCompositionTreeDumper::kCLSID, dumper.Receive()));
        cKRAutoRef<cSGTextStringOStream> text(new cSGTextStringOStream);
        dumper->SetOutputStream(text);
        dumper->SetFlags(flags);
        dumper->Visit(node);
        // The std::string result is built before the local references are released, so the text
        // outlives its stream.
        return text->GetText();
    }
    // Every flag the full expected listing relies on; a test wanting less passes its own mask.
    static constexpr uint32_t kShapeFlags =
        cSGCompositionTreeDumper::kTag | cSGCompositionTreeDumper::kVertexFormats |
        cSGCompositionTreeDumper::kMaterialBindings | cSGCompositionTreeDumper::kShapeCounts |
        cSGCompositionTreeDumper::kGeometryStorage;
};

TEST_F(ShapeDumpTest, ShapesListTheirGeometryPartsAndBindings) {
    cKRAutoRef<cIGeometryNode> square;
    square.Adopt(CreateRectGeometryNode(0.5f, 0.0f, 1.0f, 0.0f, 0.0f));
    // Stops the test here on null, because DumpOf calls Rebuild on the geometry unchecked.
    ASSERT_TRUE(square);
    // Four vertices of 20 bytes and six 2-byte indices.
    const std::string expected =
        "\nShapeRef [Tag holder]"
        "\n  ->Shape #0 [Tag NULL] [bones 0] [morphs 0]"
        "\n    ->Geometry #0 [Tag NULL] [LOD 0]"
        "\n      subset 'layer'"
        "\n        part #0 [swvp] [id:1{0 pos0:3f tc0:2f}] [storage 92B] [#verts 4] [#indices 6]"
        "\n      subset 'layer' not bound"
        "\n      Total geom storage: 92B\n";
    // A position of three floats and a texture coordinate of two make 12 + 8 = 20 bytes, so
    // storage is 4 * 20 + 6 * 2 = 92 bytes.
    const std::string text = DumpOf(square, kShapeFlags);
    EXPECT_NE(text.find(expected), std::string::npos) << text;
    // Without the format flag the part keeps its counts only.
    const std::string counts = DumpOf(square, cSGCompositionTreeDumper::kShapeCounts);
    EXPECT_EQ(counts.find("->Geometry"), std::string::npos) << counts;
    // The counts follow the shape number directly, which also shows that the tag is left out
    // without kTag.
    EXPECT_NE(counts.find("->Shape #0 [bones 0] [morphs 0]"), std::string::npos) << counts;
}

TEST_F(ShapeDumpTest, StorageAbove2047BytesIsShownInKilobytes) {
    cKRAutoRef<cIGeometryNode> grid;
    // 20 x 20 vertices give 400, and 19 x 19 cells of two triangles give 361 * 6 = 2166 indices.
    // At two bytes each the indices alone take 4332 bytes, already past the limit.
    grid.Adopt(CreateGridGeometryNode(20, 20, 0, true, true, true, kGridSplitBD));
    ASSERT_TRUE(grid);
    const std::string text = DumpOf(grid, kShapeFlags);
    // The match starts at the unit, so the test doesn't depend on the exact size or its rounding.
    EXPECT_NE(text.find("K] [#verts 400] [#indices 2166]"), std::string::npos) << text;
    EXPECT_NE(text.find("Total geom storage: "), std::string::npos);
    // No bracketed size may end in B, which rules out "KB" as well as plain bytes. The total line
    // has no bracket after its unit, so this check doesn't cover it.
    EXPECT_EQ(text.find("B]"), std::string::npos) << text;
}

}  // namespace shapedumptest
