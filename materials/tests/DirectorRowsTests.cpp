// With the geometry and materials libraries linked, the scene-graph director makes the class
// of every row of its table but the render-target, constant-binding, clip-space and
// texture-matrix controllers the material language's program and texture commands bring.
#include "materials/tests/MaterialTestSupport.h"

#include "geometry/GeometryClasses.h"
#include "scenegraph/tests/SceneGraphDirectorRows.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace directorrowstest {

using namespace sgtest;

class DirectorRowsTest : public materialtest::MaterialFixture {};

constexpr uint32_t kRowsAwaitingTheirCommands[] = {56, 67, 68, 69};

TEST_F(DirectorRowsTest, EveryRowIsBoundWithTheGeometryAndMaterialsLibraries) {
    GeometryAddClasses();
    ASSERT_EQ(std::size(kDirectorRows), 73u);
    for (const sDirectorRow& row : kDirectorRows) {
        const bool awaited = std::find(std::begin(kRowsAwaitingTheirCommands), std::end(kRowsAwaitingTheirCommands),
                                       row.row) != std::end(kRowsAwaitingTheirCommands);
        const bool bound = IsBoundByDirector(row.classId);
        if (!awaited) {
            EXPECT_TRUE(bound) << "unbound row " << row.row << ": " << row.name;
        }
        // Named when it comes, so the list shrinks until all 73 are asserted.
        if (awaited && bound) std::printf("row %u (%s) is bound now\n", row.row, row.name);
    }
}

}  // namespace directorrowstest
