/*
 * Checks how the face system blends a child's face from two parents, for six ages, two genders and
 * two levels. The fixture fills the catalog with a neutral grid face and named weight regions, and
 * each parent is made by moving the neutral corners with a simple formula. The positions and
 * report lines that BlendParents gives are compared with a Python script fed the same data as
 * JSON. Corner order ties it together: parents, reference and results all walk the face geometry
 * group by group, so index k means the same corner in each.
 */
#include "FaceTestCatalog.h"
#include "FaceSystemFixture.h"
#include "FaceTestGrid.h"

#include "catalogs/parts/NQPartItemFaceNeutral.h"
#include "catalogs/parts/NQPartItemFaceShape.h"
#include "catalogs/tests/CatalogServiceSupport.h"
#include "characters/faces/NQFaceInfoRecord.h"
#include "characters/faces/NQFaceResource.h"
#include "characters/faces/NQFaceSystem.h"
#include "framework/com/KRCOM.h"
#include "geometry/GeometryClasses.h"
#include "geometry/node/GeometryNode.h"
#include "scenegraph/api/IGeometryNode.h"
#include "scenegraph/persist/KRSceneGraphCOMDirector.h"
#include "scenegraph/resources/IShape.h"
#include "scenegraph/resources/Shape.h"
#include "scenegraph/tests/PythonScript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kFaceParentsGrid = 4;  // 5 x 5 shared vertices, 96 corners
// The level numbers are not consecutive, so a level and its place in this list differ: level 2 is
// the second entry.
const std::vector<int32_t> kFaceParentsLevels{0, 2};

using tFaceParentsAlpha = std::function<uint8_t(uint32_t, uint32_t)>;
using tFaceParentsMove = std::function<Vector3f(const Vector3f&, uint32_t, uint32_t)>;

// A corner does not carry its column, so it is recovered from u. The grid's offset comes off
// first: 0.75 left over times 4 gives column 3. Rounding absorbs float error, where a cast of
// 2.9999998 would give 2.
uint32_t FaceParentsColumn(const cNQFaceVertex& vertex) {
    return uint32_t(std::lround((vertex.u - kFaceGridOffset) * kFaceParentsGrid));
}
// Unlike u, v has no offset to take off: 0.5 gives row 2.
uint32_t FaceParentsRow(const cNQFaceVertex& vertex) { return uint32_t(std::lround(vertex.v * kFaceParentsGrid)); }

std::string FaceParentsJsonList(const std::vector<Vector3f>& points) {
    std::ostringstream out;
    // Nine significant digits bring any finite float back exactly, so the script computes on the
    // same values as the C++ side.
    out.precision(9);
    out << "[";
    for (size_t i = 0; i < points.size(); ++i)
        out << (i ? "," : "") << "[" << points[i].x << "," << points[i].y << "," << points[i].z << "]";
    out << "]";
    return out.str();
}

// The regions of the fixture face, by grid column and row.
const std::map<std::string, tFaceParentsAlpha>& FaceParentsRegions() {
    // The map iterates by name: brow, chin, left, mid, right. Left holds columns 0 and 1, right
    // columns 3 and 4, and mid only column 2 at partial weight, so these three never overlap. Brow
    // and chin are whole rows and cross all three.
    static const std::map<std::string, tFaceParentsAlpha> regions{
        {"left", [](uint32_t i, uint32_t) { return uint8_t(i <= 1 ? 255 : 0); }},
        {"right", [](uint32_t i, uint32_t) { return uint8_t(i >= 3 ? 255 : 0); }},
        {"mid", [](uint32_t i, uint32_t) { return uint8_t(i == 2 ? 128 : 0); }},
        {"brow", [](uint32_t, uint32_t j) { return uint8_t(j == kFaceParentsGrid ? 255 : 0); }},
        {"chin", [](uint32_t, uint32_t j) { return uint8_t(j == 0 ? 200 : 0); }},
    };
    return regions;
}

// The two parents: A lifted by rows and shifted in x, B lowered by columns and shifted in y.
Vector3f FaceParentsA(const Vector3f& base, uint32_t, uint32_t j) {
    // The lift depends on the row alone, from 1.0 at row 0 to 2.0 at row 4, so a corner matched to
    // the wrong row shows up in z.
    return Vector3f{base.x + 0.2f, base.y, base.z + 1.0f + 0.25f * float(j)};
}
Vector3f FaceParentsB(const Vector3f& base, uint32_t i, uint32_t) {
    // The depth change depends on the column alone: -1.0 at column 0, nothing at column 2, +1.0 at
    // column 4. The shift in y marks B even where its depth equals the neutral one.
    return Vector3f{base.x, base.y - 0.2f, base.z - 1.0f + 0.5f * float(i)};
}

// One allowed range for the depth difference between two regions. It names no age or gender; the
// test spreads it over all of them before the face system sees it.
struct sFaceParentsLimit {
    const char* regionA;
    const char* regionB;
    float minimum;
    float maximum;
};

// A neutral face of two levels for every age and gender, the fixture's regions, and the
// face system over them.
class FaceParents : public FaceSystemFixture<cFaceTestCatalog> {
protected:
    FaceParents() : FaceSystemFixture(0x7f000020, 0x200) {}
    void SetUp() override {
        CatalogServiceTest::SetUp();
        // A fatal failure inside a helper only returns from that helper, so the wrapper is needed
        // to stop SetUp here as well.
        ASSERT_NO_FATAL_FAILURE(StartFaceSystem());
        sFaceTestGrid neutral;
        neutral.n = kFaceParentsGrid;
        // Height is 0 along the first row and column and 1.6 at column 4, row 4, so the left and
        // right sides of the neutral face differ in shape.
        neutral.height = [](uint32_t i, uint32_t j) { return 0.1f * float(i * j); };
        cKRAutoRef<cNQPartItemFaceNeutral> item(new cNQPartItemFaceNeutral);
        item->SetShapeKey(AddShape(neutral.Build(), kFaceParentsLevels));
        catalog->neutrals.emplace_back(item.Get());
        // Each region is a shape of its own that carries its weights as alpha. It uses the same
        // grid size as the neutral face, so the weights fall on the face's vertices.
        for (const auto& [name, alpha] : FaceParentsRegions()) {
            sFaceTestGrid grid;
            grid.n = kFaceParentsGrid;
            grid.alpha = alpha;
            cKRAutoRef<cNQPartItemFaceRegion> region(new cNQPartItemFaceRegion);
            region->SetName(name.c_str());
            region->SetShapeKey(AddShape(grid.Build(), kFaceParentsLevels));
            catalog->regions.emplace_back(region.Get());
        }
        // Corners and Positions dereference the face geometry without a check, so a missing
        // neutral face has to end the test here.
        ASSERT_NE(faces->GetNeutralFaceShape(3, 0), nullptr);
    }
    // The face data of a parent for every face: position then a second vector per vertex.
    cKRAutoRef<cNQFaceResource> Parent(const tFaceParentsMove& move) {
        cKRAutoRef<cNQFaceResource> face;
        face.Adopt(static_cast<cNQFaceResource*>(static_cast<cKRPersistResource*>(cNQFaceResource::Create())));
        face->AddRef();
        // Two genders, six ages and two levels make 24 lists. All are built from the adult's level
        // 0 corners, which works only while the fixture serves the same neutral grid for every
        // face and level.
        for (int32_t gender = 0; gender < 2; ++gender)
            for (int32_t age = 0; age < 6; ++age)
                for (int32_t level : kFaceParentsLevels) {
                    // Holds 192 vectors for 96 corners: the position of corner k at 2k and its
                    // second vector at 2k + 1. Only the position is moved; the normal goes in as
                    // it is.
                    cINQFaceResource::tVectors vectors;
                    for (const cNQFaceVertex& vertex : Corners())
                        vectors.insert(vectors.end(), {move(vertex.basePosition, FaceParentsColumn(vertex),
                                                            FaceParentsRow(vertex)),
                                                       vertex.normal});
                    face->Add(NQPackFaceId(uint32_t(age), uint32_t(gender), uint32_t(level), true), &vectors);
                }
        return face;
    }
    // The adult face's corners (every face of the fixture is alike).
    std::vector<cNQFaceVertex> Corners() {
        // This is also called after a blend, so callers rely on basePosition still holding the
        // neutral position then; the blend shows in position.
        std::vector<cNQFaceVertex> out;
        for (const auto& group : faces->GetFaceGeometry(3, 0, 0)->groups) out.insert(out.end(), group.begin(), group.end());
        return out;
    }
    // Walks the groups in the same order as Corners, so entry k is the blended position of corner
    // k.
    std::vector<Vector3f> Positions(int32_t age, int32_t gender, int32_t level) {
        std::vector<Vector3f> out;
        for (const auto& group : faces->GetFaceGeometry(age, gender, level)->groups)
            for (const cNQFaceVertex& vertex : group) out.push_back(vertex.position);
        return out;
    }
    // The reference's report lines (without age and gender) and positions for one face.
    void Reference(const std::vector<std::array<std::string, 4>>& pairs, const std::vector<sFaceParentsLimit>& limits,
                   const std::map<std::string, int>& selections, std::vector<std::string>& report,
                   std::vector<Vector3f>& positions) {
        // The script works out a single face, because the fixture's faces all start from the same
        // grid and get the same parents. The caller compares that one result with each age, gender
        // and level.
        const std::vector<cNQFaceVertex> corners = Corners();
        std::vector<Vector3f> base, a, b;
        for (const cNQFaceVertex& vertex : corners) {
            base.push_back(vertex.basePosition);
            a.push_back(FaceParentsA(vertex.basePosition, FaceParentsColumn(vertex), FaceParentsRow(vertex)));
            b.push_back(FaceParentsB(vertex.basePosition, FaceParentsColumn(vertex), FaceParentsRow(vertex)));
        }
        std::ostringstream json;
        json.precision(9);
        json << "{\"base\":" << FaceParentsJsonList(base) << ",\"parentA\":" << FaceParentsJsonList(a)
             << ",\"parentB\":" << FaceParentsJsonList(b) << ",\"alpha\":{";
        bool first = true;
        for (const auto& [name, alpha] : FaceParentsRegions()) {
            json << (first ? "" : ",") << "\"" << name << "\":[";
            // Weights go out per corner, not per grid vertex, to line up with the position lists.
            // The cast to int matters because a uint8_t would be streamed as a character.
            for (size_t k = 0; k < corners.size(); ++k)
                json << (k ? "," : "") << int(alpha(FaceParentsColumn(corners[k]), FaceParentsRow(corners[k])));
            json << "]";
            first = false;
        }
        json << "},\"pairs\":[";
        for (size_t i = 0; i < pairs.size(); ++i)
            json << (i ? "," : "") << "[\"" << pairs[i][0] << "\",\"" << pairs[i][1] << "\",\"" << pairs[i][2]
                 << "\",\"" << pairs[i][3] << "\"]";
        json << "],\"limits\":{";
        // Only the first limits of a pair count.
        std::map<std::string, const sFaceParentsLimit*> firstLimits;
        // emplace leaves an existing key alone: with left|right given as 5 to 9 and then as -9 to
        // -5, the map keeps 5 to 9. The stored pointers stay valid because limits outlives the
        // map.
        for (const sFaceParentsLimit& limit : limits)
            firstLimits.emplace(std::string(limit.regionA) + "|" + limit.regionB, &limit);
        first = true;
        for (const auto& [key, limit] : firstLimits) {
            json << (first ? "" : ",") << "\"" << key << "\":[" << limit->minimum << "," << limit->maximum << "]";
            first = false;
        }
        json << "},\"selections\":{";
        first = true;
        for (const auto& [name, flag] : selections) {
            json << (first ? "" : ",") << "\"" << name << "\":" << flag;
            first = false;
        }
        json << "}}";
        const std::string path = Host("parents.json");
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the script opens it.
        std::ofstream(path) << json.str();
        std::istringstream out(RunSourceScript("characters/tests/parent_blend.py", {path}));
        report.clear();
        positions.clear();
        // Lines starting with R are report texts and lines starting with P are positions; other
        // output is ignored. A P line counts only if three numbers can be read after its tag.
        for (std::string line; std::getline(out, line);) {
            if (line.rfind("R ", 0) == 0) report.push_back(line.substr(2));
            std::istringstream point(line);
            std::string tag;
            Vector3f p;
            if (line.rfind("P ", 0) == 0 && point >> tag >> p.x >> p.y >> p.z) positions.push_back(p);
        }
        ASSERT_EQ(positions.size(), corners.size()) << "the reference did not run";
    }

};

// One report text against the reference's: the same fields, the difference within 1e-4.
void FaceParentsExpectLine(const std::string& made, const std::string& prefix, const std::string& expected,
                           const char* what) {
    // The last field is a number and is compared with a tolerance; the text before the last comma
    // must match exactly. The prefix supplies the age and gender that the reference leaves out,
    // such as "3,0," for age 3 and gender 0.
    const size_t cut = made.rfind(','), expectedCut = expected.rfind(',');
    ASSERT_NE(cut, std::string::npos) << what;
    EXPECT_EQ(made.substr(0, cut), prefix + expected.substr(0, expectedCut)) << what;
    EXPECT_NEAR(std::atof(made.c_str() + cut + 1), std::atof(expected.c_str() + expectedCut + 1), 1e-4) << what;
    // "%f": six decimals.
    EXPECT_EQ(made.size() - cut - 1 - made.substr(cut + 1).find('.'), 7u) << what << " " << made;
}

// A child's face from the two fixture parents, for every face, against the numpy reference:
// each pair's regions blended from the chosen parent by their weights (0.5 lands halfway),
// the pair's depth difference reported and held within its limits.
TEST_F(FaceParents, ChildFacesFollowTheReference) {
    using tPairs = std::vector<std::array<std::string, 4>>;
    // A pair names the two regions compared, then the region moved when their difference is above
    // the maximum, then the one moved when it is below the minimum. The second pair spells "Left"
    // with a capital, so names have to match in any case.
    const tPairs standard{{"left", "right", "brow", "chin"}, {"mid", "Left", "brow", "chin"}};
    // The field chosen restates selections in the form the script takes, so the two must be
    // changed together.
    struct sCase {
        const char* what;
        tPairs pairs;
        std::vector<sFaceParentsLimit> limits;
        std::vector<std::string> selections;
        std::map<std::string, int> chosen;  // the reference's reading of the selections
        bool limitsOn = true;
    };
    // Ranges of 5 to 9 and -9 to -5 lie far to either side of zero and so force the below and the
    // above branch. The selection "1" has no region name and no entry in chosen, so it must change
    // nothing.
    const std::vector<sCase> cases{
        {"no selection takes parent A", standard, {}, {}, {}},
        {"flag 0 takes parent B", standard, {}, {"left,0"}, {{"left", 0}}},
        {"flag 2 and flag 1, any case", standard, {}, {"LEFT,2", "right,1", "1"}, {{"left", 2}, {"right", 1}}},
        {"below the minimum moves the below region", standard, {{"left", "right", 5, 9}}, {}, {}},
        {"above the maximum moves the above region", standard, {{"left", "right", -9, -5}}, {"mid,0"}, {{"mid", 0}}},
        {"above without above weights still reports",
         {{"left", "right", "nothere", "chin"}}, {{"left", "right", -9, -5}}, {}, {}},
        {"below without below weights reports nothing",
         {{"left", "right", "brow", "nothere"}, {"mid", "right", "brow", "chin"}}, {{"left", "right", 5, 9}}, {}, {}},
        {"limits off", standard, {{"left", "right", 5, 9}}, {}, {}, false},
        {"limits added twice use the first", standard, {{"left", "right", 5, 9}, {"left", "right", -9, -5}}, {}, {}},
        {"a region without weights skips its pair", {{"nothere", "right", "brow", "chin"}}, {}, {}, {}},
        {"no pairs: the neutral face", {}, {}, {}, {}},
    };
    // All cases share these two parents, so a blend that altered them would upset the cases after
    // it.
    cKRAutoRef<cNQFaceResource> parentA = Parent(FaceParentsA), parentB = Parent(FaceParentsB);
    for (const sCase& c : cases) {
        // Drops the pairs and limits of the previous case, which would otherwise count in this one
        // too.
        faces->ClearFaceInfo();
        sNQFaceInfo info;
        for (const auto& pair : c.pairs)
            info.pairs.push_back({cKRString(pair[0].c_str()), cKRString(pair[1].c_str()), cKRString(pair[2].c_str()),
                                  cKRString(pair[3].c_str())});
        // A limit applies to one age and gender, so each row of the case becomes 12 entries. Two
        // rows for the same pair keep their order, so for every face the first row's range comes
        // first.
        for (const sFaceParentsLimit& limit : c.limits)
            for (uint32_t gender = 0; gender < 2; ++gender)
                for (uint32_t age = 0; age < 6; ++age)
                    info.limits.push_back({age, gender, cKRString(limit.regionA), cKRString(limit.regionB),
                                           limit.minimum, limit.maximum});
        faces->AddFaceInfo(info);
        faces->SetBlendLimitsEnabled(c.limitsOn);
        std::vector<cKRString> selections;
        for (const std::string& text : c.selections) selections.emplace_back(text.c_str());
        // The stale line shows that BlendParents replaces the report: if it only appended, the
        // size check below would be off by one.
        std::vector<cKRString> report{cKRString("stale")};
        faces->BlendParents(parentA, parentB, selections, report);

        std::vector<std::string> expectedLines;
        std::vector<Vector3f> expectedPositions;
        Reference(c.pairs, c.limitsOn ? c.limits : std::vector<sFaceParentsLimit>{}, c.chosen, expectedLines,
                  expectedPositions);
        // Every face and level repeats the reference's lines: two lines from the script mean 12 *
        // 2 * 2 = 48 in the report, and none means an empty one.
        ASSERT_EQ(report.size(), 12 * kFaceParentsLevels.size() * expectedLines.size()) << c.what;
        size_t line = 0;
        for (int32_t gender = 0; gender < 2; ++gender)
            for (int32_t age = 0; age < 6; ++age)
                for (int32_t level : kFaceParentsLevels) {
                    // The text names age and gender but not the level, so only the order tells the
                    // levels apart. The loops must nest as the report does: gender, age, level,
                    // then pair.
                    const std::string prefix = std::to_string(age) + "," + std::to_string(gender) + ",";
                    for (const std::string& expected : expectedLines)
                        FaceParentsExpectLine(report[line++].CStr(), prefix, expected, c.what);
                    const std::vector<Vector3f> made = Positions(age, gender, level);
                    ASSERT_EQ(made.size(), expectedPositions.size()) << c.what;
                    for (size_t k = 0; k < made.size(); ++k) {
                        EXPECT_NEAR(made[k].x, expectedPositions[k].x, 1e-5f) << c.what << " " << k;
                        EXPECT_NEAR(made[k].y, expectedPositions[k].y, 1e-5f) << c.what << " " << k;
                        EXPECT_NEAR(made[k].z, expectedPositions[k].z, 1e-5f) << c.what << " " << k;
                    }
                    EXPECT_EQ(faces->GetFaceGeometry(age, gender, level)->progress, 0) << c.what;
                }
    }
    // Leaves the limits switched on, whichever case stands last in the table.
    faces->SetBlendLimitsEnabled(true);
}

// The blend is written into the neutral face's mesh, and a later blend of the entries
// starts from the parents' mix.
TEST_F(FaceParents, TheChildIsWrittenBackAndKeptForTheEntries) {
    sNQFaceInfo info;
    info.pairs.push_back({cKRString("left"), cKRString("right"), cKRString("brow"), cKRString("chin")});
    faces->AddFaceInfo(info);
    cKRAutoRef<cNQFaceResource> parentA = Parent(FaceParentsA), parentB = Parent(FaceParentsB);
    std::vector<cKRString> report;
    faces->BlendParents(parentA, parentB, {}, report);
    const std::vector<Vector3f> blended = Positions(3, 0, 0);
    cKRAutoRef<cIGeometryDataContainer> mesh;
    ASSERT_TRUE(faces->GetNeutralFaceShape(3, 0)->GetGeometry(0)->GetGeometryDataContainer(mesh.Receive()));
    cGeometryVector3Range range;
    mesh->GetVector3Values(&range, 0);
    std::vector<Vector3f> written;
    // Copies the mesh's vectors into an array, because the check below needs them by positionIndex
    // and the range only steps forward here.
    for (; !range.first->Equals(range.end.Get()); range.first->Next()) written.push_back(range.first->Get());
    const cNQFaceGeometry& adult = *faces->GetFaceGeometry(3, 0, 0);
    // k follows the corner order of Positions, while positionIndex names a mesh vertex that
    // several corners share. Each corner of a shared vertex must therefore agree with the one
    // value written for it.
    size_t k = 0;
    for (const auto& group : adult.groups)
        for (const cNQFaceVertex& vertex : group) {
            ASSERT_LT(vertex.positionIndex, written.size());
            EXPECT_EQ(written[vertex.positionIndex], blended[k++]);
        }
    faces->AddMarkerEntry();
    // Rebuilding after an entry was added must give the blended positions again; a rebuild from
    // the neutral face would lose the parents' mix.
    faces->RebuildFace(3, 0, false);
    EXPECT_EQ(Positions(3, 0, 0), blended);
}

// A parent whose list is too short for the vertices its regions blend leaves that level
// neutral and unreported; the other levels and faces are blended.
TEST_F(FaceParents, AShortParentListSkipsItsLevel) {
    sNQFaceInfo info;
    info.pairs.push_back({cKRString("left"), cKRString("right"), cKRString("brow"), cKRString("chin")});
    faces->AddFaceInfo(info);
    cKRAutoRef<cNQFaceResource> parentA = Parent(FaceParentsA), parentB = Parent(FaceParentsB);
    const uint32_t shortened = NQPackFaceId(3, 0, 2, true);
    // Works on a copy of the stored list, which Add then puts back under the same id. Dropping two
    // vectors removes one corner, its position and second vector, so 192 become 190.
    cINQFaceResource::tVectors cut(*parentB->Find(shortened));
    // The right region's last vertex is the last corner.
    cut.resize(cut.size() - 2);
    parentB->Add(shortened, &cut);
    std::vector<cKRString> report;
    // Selecting right with flag 0 takes that region from parent B, whose list was cut. Without it
    // the region would come from parent A, whose list is whole.
    faces->BlendParents(parentA, parentB, {cKRString("right,0")}, report);
    // One pair gives one line per face and level, so 24 less the skipped level is 23.
    EXPECT_EQ(report.size(), 12u * 2u - 1u);
    // The adult's level 0 still reports.
    EXPECT_EQ(std::count_if(report.begin(), report.end(),
                            [](const cKRString& text) { return std::string(text.CStr()).rfind("3,0,", 0) == 0; }),
              1);
    for (const cNQFaceVertex& vertex : faces->GetFaceGeometry(3, 0, 2)->groups[0])
        EXPECT_EQ(vertex.position, vertex.basePosition);
    // Both levels start from the same grid, so they differ only because level 0 was blended and
    // level 2 was not.
    EXPECT_NE(Positions(3, 0, 0), Positions(3, 0, 2));
    // A parent without the face's data, or no parent, skips the face silently.
    parentA->Remove(NQPackFaceId(4, 1, 0, true));
    // Just level 0 of age 4, gender 1 lost its data, while the cut level is still skipped, which
    // leaves 22 lines.
    faces->BlendParents(parentA, parentB, {cKRString("right,0")}, report);
    EXPECT_EQ(report.size(), 12u * 2u - 2u);
    // The report still holds the 22 lines of the call before, so this also shows that a null
    // parent empties it.
    faces->BlendParents(nullptr, parentB, {}, report);
    EXPECT_TRUE(report.empty());
}

// The displacement of the vertices wholly in a region (weight exactly 1) from the neutral
// face, on level 0.
TEST_F(FaceParents, RegionDisplacementAveragesTheWholeVertices) {
    sNQFaceInfo info;
    info.pairs.push_back({cKRString("left"), cKRString("mid"), cKRString("brow"), cKRString("chin")});
    faces->AddFaceInfo(info);
    cKRAutoRef<cNQFaceResource> parentA = Parent(FaceParentsA), parentB = Parent(FaceParentsB);
    std::vector<cKRString> report;
    faces->BlendParents(parentA, parentB, {}, report);
    // The mean runs over corners, so a vertex used by more triangles counts more often. Parent A
    // ignores the column, hence the 0 passed below; its offset is 0.2 in x, 0 in y and 1 + 0.25 *
    // row in z.
    Vector3f sum{};
    int count = 0;
    for (const cNQFaceVertex& vertex : Corners())
        if (FaceParentsColumn(vertex) <= 1) {
            sum = sum + (FaceParentsA(vertex.basePosition, 0, FaceParentsRow(vertex)) - vertex.basePosition);
            ++count;
        }
    Vector3f displacement;
    ASSERT_TRUE(faces->GetRegionDisplacement(3, 0, "LEFT", &displacement));
    EXPECT_NEAR(displacement.x, sum.x / float(count), 1e-5f);
    EXPECT_NEAR(displacement.y, sum.y / float(count), 1e-5f);
    EXPECT_NEAR(displacement.z, sum.z / float(count), 1e-5f);
    // The region mid does have weights, but 128 of 255 puts no vertex wholly inside it, so there
    // is nothing to average and the call fails as for an unknown name.
    for (const char* none : {"", "nothere", "mid"}) EXPECT_FALSE(faces->GetRegionDisplacement(3, 0, none, &displacement)) << none;
    EXPECT_FALSE(faces->GetRegionDisplacement(3, 0, nullptr, &displacement));
    // Ages run from 0 to 5, so 6 is the first one out of range.
    EXPECT_FALSE(faces->GetRegionDisplacement(6, 0, "left", &displacement));
}

}  // namespace
