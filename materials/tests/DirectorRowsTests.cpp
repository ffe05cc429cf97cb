// With the geometry and materials libraries linked, the scene-graph director makes the class
// of every row of its table: all 73.
#include "materials/tests/MaterialTestSupport.h"

#include "geometry/GeometryClasses.h"
#include "scenegraph/tests/SceneGraphDirectorRows.h"

#include <iterator>

namespace directorrowstest {

using namespace sgtest;

class DirectorRowsTest : public materialtest::MaterialFixture {};

TEST_F(DirectorRowsTest, EveryRowIsBoundWithTheGeometryAndMaterialsLibraries) {
    GeometryAddClasses();
    ASSERT_EQ(std::size(kDirectorRows), 73u);
    for (const sDirectorRow& row : kDirectorRows)
        EXPECT_TRUE(IsBoundByDirector(row.classId)) << "unbound row " << row.row << ": " << row.name;
}

}  // namespace directorrowstest
