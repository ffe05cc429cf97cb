/*
 * Checks keyed point paths under three strategies: a polyline, one that holds the first point, and
 * a spline. MakePath adds the points, sets the strategy and validates, which builds the keys and
 * segment tables that position, heading, length and segment queries then read. Edits to a path
 * clear its valid flag, and the built values stay as they were until the next Validate. The spline
 * tests go below the path to its windows and their tables of arc length against parameter,
 * comparing positions with a reference script and feeding extreme coordinates to see that the
 * tables stay bounded.
 */
#include "animation/tests/AnimPathSupport.h"
#include "scenegraph/tests/PythonScript.h"

#include <cmath>
#include <sstream>

using namespace animtest;

namespace {

constexpr float kPathTestPi = 3.14159265f;

// The segment data of spline window a: point 0 carries windows 0 to 3, point k window k + 3.
cIAnimSegmentData* PathTestWindow(cIAnimKeyedPointList* path, int32_t a) {
    // Window 4 is therefore segment 0 of point 1, and a path of n points has n + 3 windows. The
    // pointer belongs to the path's point, so it must not outlive the path.
    return a > 3 ? path->GetPoint(a - 3)->GetSegment(0) : path->GetPoint(0)->GetSegment(a);
}

// Copies the table as pairs of length first and parameter second, so tests can compare whole
// tables or walk neighbouring entries.
std::vector<std::pair<float, float>> PathTestTable(cIAnimSegmentData* segment) {
    std::vector<std::pair<float, float>> out;
    for (uint32_t i = 0; i < segment->GetTableEntryCount(); ++i) {
        float length = 0, parameter = 0;
        segment->GetTableEntry(i, &length, &parameter);
        out.emplace_back(length, parameter);
    }
    return out;
}

Vector3f PathTestAt(cIAnimKeyedPointList* path, float key) {
    Vector3f out;
    path->GetPosition(&out, key);
    return out;
}

}  // namespace

class AnimPathTest : public AnimPathFixture {};

// The chords are 3 and 4 long, giving keys 0, 3 and 7. Key 5 lies 2 into the second chord, at (3,
// 2, 0), and keys outside 0..7 answer the nearer end point.
TEST_F(AnimPathTest, ThePolylineKeysAreChordLengthsAndItsPointsLieOnTheChords) {
    cKRAutoRef<cIAnimKeyedPointList> path = MakePath(kStrategyB, {{0, 0, 0}, {3, 0, 0}, {3, 4, 0}});
    EXPECT_EQ(path->GetPointKey(0), 0.0f);
    EXPECT_EQ(path->GetPointKey(1), 3.0f);
    EXPECT_EQ(path->GetPointKey(2), 7.0f);
    EXPECT_EQ(path->GetLength(), 7.0f);
    EXPECT_EQ(path->GetPointStartKey(2), 7.0f);
    EXPECT_EQ(PathTestAt(path, 5.0f), (Vector3f{3, 2, 0}));
    EXPECT_EQ(PathTestAt(path, -1.0f), (Vector3f{0, 0, 0}));
    EXPECT_EQ(PathTestAt(path, 9.0f), (Vector3f{3, 4, 0}));
    // Headings are measured from +y, so the first chord, along +x, reads as minus a quarter turn.
    EXPECT_FLOAT_EQ(path->GetHeading(1.0f), -kPathTestPi / 2);
    EXPECT_FLOAT_EQ(path->GetHeading(5.0f), 0.0f) << "along +y";
    Vector3f tangent;
    path->GetTangent(&tangent, 7.0f);
    EXPECT_EQ(tangent, (Vector3f{0, 4, 0})) << "the end direction, not normalised";
}

TEST_F(AnimPathTest, TheFixedPointStrategyAnswersTheFirstPointAlongTheFirstChord) {
    cKRAutoRef<cIAnimKeyedPointList> path = MakePath(kStrategyA, {{1, 1, 0}, {1, 3, 0}, {4, 3, 0}});
    // Replaces the keys with 0, 5 and 10, which differ from the chord lengths 2 and 3, so the
    // checks can tell point keys from start keys.
    for (int i = 0; i < 3; ++i) path->GetPoint(i)->SetKey(5.0f * float(i));
    // MakePath has already validated the path, so the strategy is set again after the key changes
    // and before the second Validate.
    path->SetStrategy(path->GetStrategy());
    ASSERT_TRUE(path->Validate());
    EXPECT_EQ(path->GetPointKey(1), 5.0f) << "the caller's keys stay";
    EXPECT_EQ(path->GetPointStartKey(1), 2.0f) << "start keys are the chord lengths";
    EXPECT_EQ(PathTestAt(path, 3.0f), (Vector3f{1, 1, 0}));
    EXPECT_EQ(PathTestAt(path, 7.0f), (Vector3f{1, 1, 0}));
    // Past the last key of 10 the answer jumps to the last point; before it the position stays on
    // the first, even at key 7 in the second segment.
    EXPECT_EQ(PathTestAt(path, 12.0f), (Vector3f{4, 3, 0}));
    EXPECT_FLOAT_EQ(path->GetHeading(3.0f), 0.0f) << "the first chord runs along +y";
}

// The keys are 0, 1, 3 and 6. A segment excludes its start key and includes its end key: key 1
// still belongs to segment 0, key 0 to none (-1), and key 7, past the end, answers the last point.
TEST_F(AnimPathTest, FindSegmentAnswersThePointThatStartsTheSegment) {
    cKRAutoRef<cIAnimKeyedPointList> path = MakePath(kStrategyB, {{0, 0, 0}, {1, 0, 0}, {3, 0, 0}, {6, 0, 0}});
    const struct {
        float key;
        // The search starts at from and does not look back: key 0.5 from 2 answers 1, the index
        // before the start, although the key lies in segment 0. A negative from acts like 0.
        int32_t from, expected;
    } cases[] = {{-1, 0, -1}, {0, 0, -1}, {0.5f, 0, 0}, {1, 0, 0}, {1.5f, 0, 1}, {3, 0, 1},
                 {5, 0, 2},   {6, 0, 2}, {7, 0, 3},    {0.5f, 2, 1}, {0, -5, -1}};
    for (const auto& c : cases) EXPECT_EQ(path->FindSegment(c.key, c.from), c.expected) << c.key << " from " << c.from;
    // Asked directly, a point compares with its own key, here 1: key 2 lies past it and gives 0,
    // key 0.5 does not and gives -1.
    EXPECT_EQ(path->GetPoint(1)->FindSegment(2.0f, 0), 0);
    EXPECT_EQ(path->GetPoint(1)->FindSegment(0.5f, 0), -1);
}

TEST_F(AnimPathTest, TheTableInterpolatesAndExtrapolatesAlongItsLastInterval) {
    cKRAutoRef<cIAnimSegmentData> tag;
    ASSERT_TRUE(KRCreateInstance(0x1c38b7a0, reinterpret_cast<cIAnimPointTag**>(tag.Receive())));
    EXPECT_EQ(tag->ParameterAtLength(1.0f), 0.0f) << "no table";
    // A single entry spans no interval, so the length is still zero.
    tag->AddTableEntry(0, 0);
    EXPECT_EQ(tag->GetSegmentLength(), 0.0f);
    // The table now maps length 0..2 to parameter 0..1. Length 3 continues the slope to 1.5 and
    // parameter 2 to length 4, while arguments below the first entry are held at 0.
    tag->AddTableEntry(2, 1);
    const struct {
        float argument;
        bool ofLength;
        float expected;
    } cases[] = {{1, true, 0.5f}, {3, true, 1.5f}, {-1, true, 0}, {0.5f, false, 1}, {-1, false, 0}, {2, false, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(c.ofLength ? tag->ParameterAtLength(c.argument) : tag->LengthAtParameter(c.argument), c.expected)
            << c.argument;
    EXPECT_EQ(tag->GetSegmentLength(), 2.0f);
}

TEST_F(AnimPathTest, EditsClearTheValidFlagAndQueriesOnShortPathsAreSafe) {
    cKRAutoRef<cIAnimKeyedPointList> path;
    ASSERT_TRUE(KRCreateInstance(0x1c1d06ad, path.Receive()));
    EXPECT_FALSE(path->Validate()) << "no strategy";
    EXPECT_EQ(path->GetLength(), 0.0f);
    EXPECT_EQ(PathTestAt(path, 1.0f), Vector3f{}) << "empty: the origin";
    path->AddPoint({2, 0, 0}, 0, 7);
    EXPECT_EQ(path->GetLength(), 0.0f);
    EXPECT_EQ(path->GetPoint(0)->GetUserValue(), 7);
    EXPECT_EQ(path->GetPoint(0)->GetOwner(), path.Get());
    path->AddPoint({4, 0, 0}, 0, 0);
    cKRAutoRef<cIAnimPointStrategy> strategy;
    ASSERT_TRUE(KRCreateInstance(kStrategyB, strategy.Receive()));
    path->SetStrategy(strategy);
    EXPECT_TRUE(path->Validate());
    EXPECT_TRUE(path->IsValid());
    path->SetPointPosition(1, {5, 0, 0});
    EXPECT_FALSE(path->IsValid());
    // The length comes from the keys of the last validation, 4 - 2 = 2. Once rebuilt it is 5 - 2 =
    // 3.
    EXPECT_EQ(path->GetLength(), 2.0f) << "not rebuilt until validated";
    EXPECT_TRUE(path->Validate());
    EXPECT_EQ(path->GetLength(), 3.0f);
    // Inserting at index 0 moves the others up, so the point at x = 5 becomes number 2. A search
    // starting at 3 begins past the last point and finds nothing.
    path->InsertPoint({0, 0, 0}, 0, 0, 0);
    EXPECT_FALSE(path->IsValid());
    EXPECT_EQ(path->FindPointAt({5, 0, 0}, 0), 2);
    EXPECT_EQ(path->FindPointAt({5, 0, 0}, 3), -1);
    // This reference keeps the point alive after the path lets go of it, so its cleared owner can
    // be checked.
    cKRAutoRef<cIAnimKeyedPoint> removed = path->GetPoint(0);
    path->RemovePoint(0);
    EXPECT_EQ(removed->GetOwner(), nullptr);
    EXPECT_EQ(path->IndexOfPoint(removed), -1);
    path->RemovePoint(9);
    path->SetPointPosition(-1, {});
    path->InsertPoint({}, 5, 0, 0);
    EXPECT_EQ(path->GetPointCount(), 2) << "indices outside the points change nothing";
    EXPECT_EQ(path->GetPoint(2), nullptr);
}

// The distances from the origin are 0, 1, 3 and 1. Walking forward, point 1 at exactly 1 is not
// beyond 1, so point 2 answers; walking from the end, point 3 is the first one beyond 0.5.
TEST_F(AnimPathTest, FindPointBeyondWalksFromEitherEnd) {
    cKRAutoRef<cIAnimKeyedPointList> path = MakePath(kStrategyB, {{0, 0, 0}, {1, 0, 0}, {3, 0, 0}, {0, 1, 0}});
    EXPECT_EQ(path->FindPointBeyond({0, 0, 0}, 10.0f, false), -1);
    EXPECT_EQ(path->FindPointBeyond({0, 0, 0}, 1.0f, false), 2) << "strictly farther";
    EXPECT_EQ(path->FindPointBeyond({0, 0, 0}, 0.5f, true), 3);
}

TEST_F(AnimPathTest, TheChordPositionProjectsTheCurvePointOntoTheChord) {
    cKRAutoRef<cIAnimKeyedPointList> path = MakePath(kStrategyB, {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {4, 2, 0}});
    Vector3f out;
    path->GetChordPosition(&out, 0.0f, false);
    EXPECT_EQ(out, (Vector3f{0, 0, 0}));
    path->GetChordPosition(&out, 3.0f, false);
    EXPECT_EQ(out, (Vector3f{2, 1, 0}));
    // With point 1 passed over, the chord of key 3 runs from point 0 to point 2.
    path->GetPoint(1)->SetType(1);
    // Key 3 is the point (2, 1) on the polyline. Its foot on the chord from (0, 0) to (2, 2) is
    // ((2 + 1) / 2, (2 + 1) / 2) = (1.5, 1.5); key 1 at (1, 0) gives (0.5, 0.5) in the same way.
    // The last argument turns the passing over on.
    path->GetChordPosition(&out, 3.0f, true);
    EXPECT_FLOAT_EQ(out.x, 1.5f);
    EXPECT_FLOAT_EQ(out.y, 1.5f);
    path->GetChordPosition(&out, 1.0f, true);
    EXPECT_FLOAT_EQ(out.x, 0.5f);
    EXPECT_FLOAT_EQ(out.y, 0.5f);
}

TEST_F(AnimPathTest, EachStrategyIsOneSharedInstanceUntilItsLastRelease) {
    for (uint32_t id : {kStrategyA, kStrategyB, kSpline}) {
        // Both references are held together, because the instance is shared only while someone
        // still holds it.
        cKRAutoRef<cIAnimPointStrategy> a, b;
        ASSERT_TRUE(KRCreateInstance(id, a.Receive()));
        ASSERT_TRUE(KRCreateInstance(id, b.Receive()));
        EXPECT_EQ(a.Get(), b.Get());
        void* own = nullptr;
        EXPECT_FALSE(a->QueryInterface(id == kSpline ? 0x3c1e3416 : 0x7c27c50d, &own));
    }
}

TEST_F(AnimPathTest, ATwoPointSplineRunsFromEndToEndThroughFiveWindows) {
    cKRAutoRef<cIAnimKeyedPointList> path = MakePath(kSpline, {{1, 2, 3}, {4, -2, 3}});
    EXPECT_EQ(path->GetPoint(0)->GetSegmentCount(), 4);
    EXPECT_EQ(path->GetPoint(1)->GetSegmentCount(), 1);
    float sum = 0.0f;
    // The second point's key is the sum of all five window lengths, compared exactly, so the keys
    // must be added up from the same tables in the same order.
    for (int32_t a = 0; a < 5; ++a) sum += PathTestWindow(path, a)->GetSegmentLength();
    EXPECT_EQ(path->GetPointKey(1), sum);
    EXPECT_NEAR(path->GetLength(), 5.0f, 1e-3f) << "a straight spline is as long as its chord";
    EXPECT_EQ(PathTestAt(path, 0.0f), (Vector3f{1, 2, 3}));
    EXPECT_EQ(PathTestAt(path, path->GetLength()), (Vector3f{4, -2, 3}));
    Vector3f start, end;
    // The curve touches its end points: parameter 0 of the first window and parameter 1 of the
    // last give them exactly.
    ASSERT_TRUE(path->GetStrategy()->EvaluatePosition(PathTestWindow(path, 0), 0.0f, &start));
    ASSERT_TRUE(path->GetStrategy()->EvaluatePosition(PathTestWindow(path, 4), 1.0f, &end));
    EXPECT_EQ(start, (Vector3f{1, 2, 3}));
    EXPECT_EQ(end, (Vector3f{4, -2, 3}));
    // Windows whose control polygon is shorter than 0.03 are not walked.
    const std::vector<std::pair<float, float>> still{{0, 0}, {0, 1}};
    // Length 0 at both parameters means the curve stands still on its end point through the whole
    // window, yet the table still covers 0 to 1.
    EXPECT_EQ(PathTestTable(PathTestWindow(path, 0)), still);
    EXPECT_EQ(PathTestTable(PathTestWindow(path, 4)), still);
}

TEST_F(AnimPathTest, SplineTablesMarkEveryHundredthOfAUnit) {
    // Points 0 and 1 lie only 0.01 apart, which makes a window short enough to get just its two
    // end entries.
    cKRAutoRef<cIAnimKeyedPointList> path = MakePath(kSpline, {{0, 0, 0}, {0.01f, 0, 0}, {2, 1, 0}, {3, -1, 1}});
    EXPECT_EQ(PathTestTable(PathTestWindow(path, 1)).size(), 2u) << "a window of 0.02 units";
    // Four points give 4 + 3 = 7 windows.
    for (int32_t a = 0; a < 7; ++a) {
        const auto table = PathTestTable(PathTestWindow(path, a));
        ASSERT_GE(table.size(), 2u);
        EXPECT_EQ(table.front(), (std::pair<float, float>{0, 0}));
        EXPECT_EQ(table.back().second, 1.0f);
        // Leaves out the last entry, which closes the window at parameter 1 wherever its length
        // falls. The entries before it lie 0.01 apart, and their parameters must rise strictly so
        // that a length maps back to one parameter.
        for (size_t i = 1; i + 1 < table.size(); ++i) {
            EXPECT_NEAR(table[i].first, 0.01f * float(i), 1e-5f) << a << " " << i;
            EXPECT_LT(table[i].second, 1.0f);
            EXPECT_GT(table[i].second, table[i - 1].second);
        }
        EXPECT_LT(table.back().first - table[table.size() - 2].first, 0.0101f);
    }
}

TEST_F(AnimPathTest, SplinePositionsMatchTheBSplineReference) {
    const std::vector<Vector3f> points{{0, 0, 0}, {1, 2, 0}, {3, 2, 1}, {4, -1, 1}, {6, 0, -2}};
    cKRAutoRef<cIAnimKeyedPointList> path = MakePath(kSpline, points);
    std::vector<std::string> arguments{"windows"};
    // The points are printed with nine significant digits, enough for the script to recover the
    // same floats.
    for (const std::string& p : PointArguments(points)) arguments.push_back(p);
    const std::string out = RunSourceScript("animation/tests/anim_spline.py", arguments);
    ASSERT_FALSE(out.empty()) << "anim_spline.py failed (python3-scipy missing?)";
    std::istringstream lines(out);
    int a = 0, count = 0;
    float t = 0;
    Vector3f expected;
    while (lines >> a >> t >> expected.x >> expected.y >> expected.z) {
        Vector3f got;
        ASSERT_TRUE(path->GetStrategy()->EvaluatePosition(PathTestWindow(path, a), t, &got));
        EXPECT_NEAR(got.x, expected.x, 1e-5f) << a << " " << t;
        EXPECT_NEAR(got.y, expected.y, 1e-5f) << a << " " << t;
        EXPECT_NEAR(got.z, expected.z, 1e-5f) << a << " " << t;
        ++count;
    }
    // Five points have 8 windows, with five samples each. The loop above stops at the first line
    // it cannot parse, so without this count a short or garbled output would pass.
    EXPECT_EQ(count, 8 * 5);
}

TEST_F(AnimPathTest, TheSplineKeysAreRescaledChordLengthsAndCoincidentPointsStayAtZero) {
    cKRAutoRef<cIAnimKeyedPointList> path = MakePath(kSpline, {{0, 0, 0}, {2, 0, 0}, {4, 0, 0}});
    EXPECT_EQ(path->GetPointKey(0), 0.0f);
    // The two chords are equal, so the middle key is half the curve's length, not the chord length
    // itself.
    EXPECT_NEAR(path->GetPointKey(1), path->GetLength() / 2, 1e-6f);
    // All chords are zero here, so there is no total to scale by; the keys have to come out as 0
    // rather than as NaN.
    cKRAutoRef<cIAnimKeyedPointList> still = MakePath(kSpline, {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}});
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(still->GetPointKey(i), 0.0f) << i;
    EXPECT_EQ(PathTestAt(still, 0.5f), (Vector3f{1, 1, 1}));
}

// Points 0 and 1 coincide and give no direction, so the tangent comes from the first point that
// differs: (0, 3, 0).
TEST_F(AnimPathTest, TheTangentAtTheStartSkipsPointsOnTheFirstOne) {
    cKRAutoRef<cIAnimKeyedPointList> path = MakePath(kSpline, {{0, 0, 0}, {0, 0, 0}, {0, 3, 0}});
    Vector3f tangent;
    path->GetTangent(&tangent, 0.0f);
    EXPECT_EQ(tangent, (Vector3f{0, 3, 0}));
    EXPECT_FLOAT_EQ(path->GetHeading(0.0f), 0.0f);
}

TEST_F(AnimPathTest, MillionUnitCoordinatesFinishWithBoundedTables) {
    cKRAutoRef<cIAnimKeyedPointList> path = MakePath(
        kSpline, {{1e6f, 1e6f, 0}, {1e6f + 1, 1e6f, 0}, {-1e6f, 1e6f, 5e5f}, {-1e6f, -1e6f, 0}, {-1e6f + 0.5f, -1e6f, 0}});
    // One entry per 0.01 over about 2e6 units would need some 2e8 entries, so long windows have to
    // be cut off at 4096. The last entry must reach parameter 1 all the same.
    for (int32_t a = 0; a < 8; ++a) {
        const auto table = PathTestTable(PathTestWindow(path, a));
        EXPECT_LE(table.size(), 4096u) << a;
        EXPECT_EQ(table.back().second, 1.0f);
    }
    // The curve cuts the corners of its 6.1e6-unit control polygon.
    EXPECT_GT(path->GetLength(), 3e6f);
    EXPECT_LT(path->GetLength(), 6.1e6f);
}

TEST_F(AnimPathTest, CoordinatesWhoseDistancesOverflowFinishWithBoundedTables) {
    cKRAutoRef<cIAnimKeyedPointList> path =
        MakePath(kSpline, {{0, 0, 0}, {6e37f, 0, 0}, {0, 0, 0}, {1e19f, -1e19f, 0}, {-1e19f, 0, 1e19f}});
    for (int32_t a = 0; a < 8; ++a) {
        const auto table = PathTestTable(PathTestWindow(path, a));
        EXPECT_LE(table.size(), 4096u) << a;
        EXPECT_EQ(table.back().second, 1.0f) << a;
    }
}
