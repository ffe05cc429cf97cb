// The orbit camera's saved state: a version-4 round trip, the older versions, and hostile
// streams that must leave the camera as it was.
#include "camera/cameras/NQCameraMessages.h"
#include "camera/cameras/tests/OrbitCameraFixture.h"
#include "framework/files/KRMemoryStream.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using orbittest::OrbitFixture;

// Little-endian bytes of a state, built field by field.
class OrbitStateBytes {
public:
    // Each state starts with these 64 bytes, before its version byte.
    OrbitStateBytes& Reserved() {
        bytes.insert(bytes.end(), 64, 0);
        return *this;
    }
    OrbitStateBytes& Byte(uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    // Shifting puts the low byte first on a host of either byte order: 0x01020304 becomes 04 03 02
    // 01.
    OrbitStateBytes& Word(uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
        return *this;
    }
    OrbitStateBytes& Int(int32_t v) { return Word(uint32_t(v)); }
    // The bits are kept exactly, so NaN and infinity reach the reader unchanged.
    OrbitStateBytes& Float(float v) { return Word(std::bit_cast<uint32_t>(v)); }
    // A present record without the carried words.
    OrbitStateBytes& Record(int32_t zoomIndex, float distance, int32_t headingIndex, float heading, float blend,
                            Vector3f centre) {
        // With its presence byte the record takes 35 bytes. Version 4 appends two 4-byte words,
        // which makes the 42 bytes after the presence byte that the round trip counts.
        Byte(1).Int(zoomIndex).Byte(0).Float(distance).Int(headingIndex).Byte(0).Float(heading).Float(blend);
        return Float(centre.x).Float(centre.y).Float(centre.z);
    }
    std::vector<uint8_t> bytes;
};

class OrbitState : public OrbitFixture {
protected:
    bool Read(cNQOrbitCameraController* orbit, const std::vector<uint8_t>& bytes) {
        cKRAutoRef<cKRMemoryStream> stream{new cKRMemoryStream};
        // An empty vector may have a null data pointer, so nothing is written and the stream stays
        // empty.
        if (!bytes.empty()) stream->WriteBytes(bytes.data(), uint32_t(bytes.size()));
        return orbit->ReadState(*stream);
    }
    std::vector<uint8_t> Write(cNQOrbitCameraController* orbit) {
        cKRAutoRef<cKRMemoryStream> stream{new cKRMemoryStream};
        // EXPECT is used because ASSERT cannot return from a function that has a result.
        EXPECT_TRUE(orbit->WriteState(*stream));
        return std::vector<uint8_t>(stream->GetData(), stream->GetData() + stream->GetSize());
    }
    // What a read must not change.
    struct sSnapshot {
        std::vector<sNQOrbitSavedView> views;
        int32_t zoomIndex, headingIndex;
        float heading, zoom, blend;
        Vector3f centre;
        bool restored;
        // Floats are compared by value, so two snapshots holding NaN would never be equal.
        bool operator==(const sSnapshot&) const = default;
    };
    // Takes the current heading, zoom and blend along with the seven saved views, so a refused
    // read that moves only the camera is noticed too.
    sSnapshot Snapshot(cNQOrbitCameraController* orbit) {
        sSnapshot s{};
        for (size_t i = 0; i < 7; ++i) s.views.push_back(orbit->GetSavedView(i));
        s.zoomIndex = orbit->GetZoomIndex();
        s.headingIndex = orbit->GetHeadingIndex();
        s.heading = orbit->GetHeading();
        s.zoom = orbit->GetZoomDistance();
        s.blend = orbit->GetPitchBlend();
        orbit->GetCentre(&s.centre);
        s.restored = orbit->IsStateRestored();
        return s;
    }
};

// Two views are written: view 2, saved by message, and view 0, which the test never saves itself
// and which holds the current view with its carried words.
TEST_F(OrbitState, Version4RoundTripRestoresTheViewsAndCarriedWords) {
    camera->SetZoomIndex(3);
    camera->SetHeadingIndex(2);
    const cKRTypedFloat3 centre(std::vector<float>{4.0f, -2.0f, 0.5f}.data());
    Send(kNQMsgMoveTo, &centre);
    // Settle first, so that the distance the second camera reaches at the end can be compared
    // exactly.
    UpdateTimes(camera, 300, 50);
    // 53 is the character code of '5', and the save message takes it just as the key does: view 2
    // is filled.
    const cKRTypedValueOf<1> five{{kKRTypedWord}, {53}};
    Send(kNQMsgSavePosition, &five);
    // The carried words have no setter used here, so they are put into a captured view that is
    // then restored.
    sNQOrbitSavedView carried = camera->CaptureView();
    carried.carried[0] = 7;
    carried.carried[1] = -9;
    camera->RestoreCapturedView(carried);
    const std::vector<uint8_t> bytes = Write(camera);
    // 64 reserved bytes, version and count, seven presence bytes, two records of 42 bytes.
    EXPECT_EQ(bytes.size(), 64u + 2u + 7u + 2u * 42u);

    // A second camera shows that the values come from the stream and not from what the first still
    // holds.
    cNQOrbitCameraController* second = NewCamera();
    ASSERT_TRUE(Read(second, bytes));
    EXPECT_TRUE(second->IsStateRestored());
    for (size_t i = 0; i < 7; ++i) {
        const sNQOrbitSavedView& a = camera->GetSavedView(i);
        const sNQOrbitSavedView& b = second->GetSavedView(i);
        EXPECT_EQ(a.present, b.present) << i;
        // An absent view is stored as its presence byte alone, so there are no other fields to
        // compare.
        if (!a.present) continue;
        EXPECT_EQ(a.zoomIndex, b.zoomIndex) << i;
        // Exact comparison is right here, since the stream holds the float's bits.
        EXPECT_EQ(a.zoomDistance, b.zoomDistance) << i;
        EXPECT_EQ(a.headingIndex, b.headingIndex) << i;
        EXPECT_EQ(a.heading, b.heading) << i;
        EXPECT_EQ(a.pitchBlend, b.pitchBlend) << i;
        EXPECT_EQ(a.centre, b.centre) << i;
        EXPECT_EQ(a.carried[0], b.carried[0]) << i;
        EXPECT_EQ(a.carried[1], b.carried[1]) << i;
    }
    EXPECT_EQ(second->GetSavedView(0).carried[0], 7);
    EXPECT_EQ(second->GetSavedView(0).carried[1], -9);
    EXPECT_TRUE(second->GetSavedView(2).present);
    // The restored view is snapped, except the zoom, which comes in from the farthest level.
    Vector3f restored;
    second->GetCentre(&restored);
    EXPECT_EQ(restored, (Vector3f{4.0f, -2.0f, 0.5f}));
    EXPECT_EQ(second->GetZoomIndex(), 3);
    EXPECT_EQ(second->GetZoomDistance(), 56.0f);
    UpdateTimes(second, 300, 50);
    // The zoom has to land on its target exactly, not merely come close to it.
    EXPECT_EQ(second->GetZoomDistance(), camera->GetZoomDistance());
}

TEST_F(OrbitState, Version3RecordsCarryMinusOneWords) {
    OrbitStateBytes state;
    // The count is 2: one present record, then a lone zero byte for an absent one. Fewer records
    // than the camera's seven views are accepted.
    state.Reserved().Byte(3).Byte(2).Record(1, 40.0f, 3, 1.0f, 0.25f, {1, 2, 3}).Byte(0);
    ASSERT_TRUE(Read(camera, state.bytes));
    const sNQOrbitSavedView& record = camera->GetSavedView(0);
    ASSERT_TRUE(record.present);
    EXPECT_EQ(record.carried[0], -1);
    EXPECT_EQ(record.carried[1], -1);
    // The clip planes and field of view are not in the record, so the reader fills them in.
    EXPECT_EQ(record.nearClip, 1.0f);
    EXPECT_EQ(record.farClip, 100.0f);
    EXPECT_EQ(record.fieldOfView, 0.561996f);
    // Record 0 is also applied to the camera, which is why its indices and blend show up here.
    EXPECT_EQ(camera->GetZoomIndex(), 1);
    EXPECT_EQ(camera->GetHeadingIndex(), 3);
    EXPECT_EQ(camera->GetPitchBlend(), 0.25f);
}

TEST_F(OrbitState, OldVersionsSetIndicesAndCentreAndVersion2ThePitchBlend) {
    struct sCase {
        uint8_t version;
        float blend;
    } cases[] = {{2, 0.25f}, {1, 0.5f}, {0, 0.5f}};
    for (const sCase& c : cases) {
        camera->ResetToDefaults();
        // A view saved beforehand shows that reading an old version clears the saved views, which
        // those versions do not hold.
        camera->SaveView(4);
        OrbitStateBytes state;
        // Zoom index 2, heading index 9, then the centre. Nine wraps in the table of eight
        // headings to index 1, whose heading is 0.9599311 radians, or 55 degrees.
        state.Reserved().Byte(c.version).Word(2).Word(9).Float(1.0f).Float(2.0f).Float(3.0f);
        // Only version 2 ends with a pitch blend. For versions 1 and 0 the expected 0.5 is the
        // blend after the reset.
        if (c.version == 2) state.Float(0.25f);
        ASSERT_TRUE(Read(camera, state.bytes)) << int(c.version);
        EXPECT_EQ(camera->GetZoomIndex(), 2);
        EXPECT_EQ(camera->GetHeadingIndex(), 1);
        EXPECT_EQ(camera->GetHeading(), 0.9599311f);
        Vector3f centre;
        camera->GetCentre(&centre);
        EXPECT_EQ(centre, (Vector3f{1.0f, 2.0f, 3.0f}));
        EXPECT_EQ(camera->GetPitchBlend(), c.blend) << int(c.version);
        EXPECT_FALSE(camera->GetSavedView(4).present);
    }
    // Near clips without far clips have no pair: the clip planes stay.
    camera->ResetToDefaults();
    // Zoom index 0 has an entry in the near table but none in the far table, so reading must check
    // both lengths.
    camera->SetClipTables({2.0f}, {});
    OrbitStateBytes old;
    old.Reserved().Byte(1).Word(0).Word(0).Float(0.0f).Float(0.0f).Float(0.0f);
    ASSERT_TRUE(Read(camera, old.bytes));
    EXPECT_EQ(camera->GetNearClip(), 1.0f);
    EXPECT_EQ(camera->GetFarClip(), 100.0f);
}

// Truncated or non-finite states are refused and change nothing. Finite but absurd ones are
// accepted, with their indices brought into range, and the camera must still give a finite
// position afterwards.
TEST_F(OrbitState, HostileStatesAreRefusedWholeOrRepaired) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct sCase {
        std::string what;
        std::vector<uint8_t> bytes;
        bool ok;
    };
    std::vector<sCase> cases;
    cases.push_back({"empty", {}, false});
    cases.push_back({"no version", OrbitStateBytes().Reserved().bytes, false});
    cases.push_back({"no count", OrbitStateBytes().Reserved().Byte(4).bytes, false});
    {
        OrbitStateBytes s;
        // Version 4 needs two carried words after the record; with one, the stream ends four bytes
        // early.
        s.Reserved().Byte(4).Byte(1).Record(0, 20.0f, 0, 0.0f, 0.5f, {}).Int(1);
        cases.push_back({"short record", s.bytes, false});
    }
    {
        OrbitStateBytes s;
        // Version 3 needs no carried words, so the record is complete and the NaN is the only
        // reason to refuse it.
        s.Reserved().Byte(3).Byte(1).Record(0, nan, 0, 0.0f, 0.5f, {});
        cases.push_back({"NaN distance", s.bytes, false});
    }
    {
        OrbitStateBytes s;
        s.Reserved().Byte(3).Byte(1).Record(0, 20.0f, 0, inf, 0.5f, {});
        cases.push_back({"infinite heading", s.bytes, false});
    }
    {
        OrbitStateBytes s;
        s.Reserved().Byte(1).Word(0).Word(0).Float(0.0f).Float(-inf).Float(0.0f);
        cases.push_back({"infinite old centre", s.bytes, false});
    }
    {
        OrbitStateBytes s;
        // As signed numbers the indices are -1 and INT32_MIN, and the blend of 7 is far outside
        // the values used elsewhere.
        s.Reserved().Byte(2).Word(0xffffffff).Word(0x80000000).Float(0.0f).Float(1.0f).Float(0.0f).Float(7.0f);
        cases.push_back({"huge old indices", s.bytes, true});
    }
    {
        OrbitStateBytes s;
        s.Reserved().Byte(4).Byte(255);
        // The count says 255 but seven records follow. The read succeeds, so the reader stops at
        // the camera's seven views. 1e30 is finite, yet its square overflows a float.
        for (int i = 0; i < 7; ++i) s.Record(INT32_MIN, 1e30f, INT32_MAX, 1e30f, 9.0f, {1e30f, 0, 0}).Int(0).Int(0);
        cases.push_back({"huge values, count 255", s.bytes, true});
    }
    for (const sCase& c : cases) {
        // With empty tables no index is valid, so a reader or update that looked up an entry
        // unchecked would fail here.
        for (bool emptyTables : {false, true}) {
            camera->ResetToDefaults();
            if (emptyTables) {
                camera->SetZoomTables({}, {});
                camera->SetHeadingTable({});
            }
            // Gives the snapshot a saved view that a half-applied read could lose.
            camera->SaveView(5);
            const sSnapshot before = Snapshot(camera);
            EXPECT_EQ(Read(camera, c.bytes), c.ok) << c.what;
            if (!c.ok) {
                EXPECT_TRUE(Snapshot(camera) == before) << c.what;
            }
            // Bad values may do harm only once the pose is computed, so run updates before looking
            // at the position.
            UpdateTimes(camera, 5, 16);
            Vector3f position;
            camera->GetPosition(position);
            EXPECT_TRUE(std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z))
                << c.what << " " << emptyTables;
            const int32_t heading = camera->GetHeadingIndex();
            EXPECT_TRUE(heading >= 0 && heading < 8) << c.what;
        }
    }
}

}  // namespace
