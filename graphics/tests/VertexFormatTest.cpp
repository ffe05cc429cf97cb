/*
 * Tests how vertex formats are ordered, interned, looked up and dropped, and how they are fitted
 * to a device's stream limits. MakeFormat feeds the process-wide registry, and Text and Layout
 * turn the result into a string that shows streams, element order and types at once. The registry
 * outlives the single tests, so ids vary with what ran before and most layouts are compared
 * without them. The validation tests change the limits and flags of a fake device and compare the
 * rebuilt format.
 */
#include "framework/com/KRAutoRef.h"
#include "framework/text/KRString.h"
#include "graphics/shaders/KRGraphic4VertexFormatRegistry.h"
#include "graphics/tests/FakeDevice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace nKRGraphic4;
using namespace nKRGraphic4::testing;

struct sAdd {
    uint32_t stream;
    int32_t type;
    uint32_t component;
    uint32_t usage;
};

// Uses EXPECT and not ASSERT, since a fatal assertion can only stand in a function that returns
// void.
cKRAutoRef<cIVertexFormat> MakeFormat(const std::vector<sAdd>& adds) {
    cIVertexFormatRegistry* registry = GetVertexFormatRegistry();
    registry->BeginFormat();
    EXPECT_TRUE(registry->IsBuilding());
    for (const sAdd& add : adds) registry->AddElement(add.stream, add.type, add.component, add.usage);
    cKRAutoRef<cIVertexFormat> format;
    registry->CommitFormat(format.Receive());
    EXPECT_FALSE(registry->IsBuilding());
    return format;
}

std::string Text(cIVertexFormat* format) {
    cKRString text;
    format->ToText(&text);
    return text.CStr();
}

// The text with its id part replaced by "N", since ids depend on what else is held.
std::string Layout(cIVertexFormat* format) {
    const std::string text = Text(format);
    const size_t brace = text.find('{');
    // A format without streams prints no brace, so its layout is just "id:N".
    return "id:N" + (brace == std::string::npos ? std::string() : text.substr(brace));
}

// The elements are sorted at commit, so two orders of adding give the same object and not merely
// an equal one.
TEST(VertexFormat, EitherOrderInternsToOneFormatWithPositionFirst) {
    auto a = MakeFormat({{0, kElementFloat2, kComponentTc, 0}, {0, kElementFloat3, kComponentPos, 0}});
    auto b = MakeFormat({{0, kElementFloat3, kComponentPos, 0}, {0, kElementFloat2, kComponentTc, 0}});
    EXPECT_EQ(a.Get(), b.Get());
    EXPECT_EQ(a->GetId(), b->GetId());
    EXPECT_EQ(Layout(a), "id:N{0 pos0:3f tc0:2f}");
    EXPECT_EQ(GetVertexFormatRegistry()->GetFormat(a->GetId()), a.Get());
}

TEST(VertexFormat, Draw2DFormatTextAndOffsets) {
    auto format = MakeFormat({{0, kElementFloat2, kComponentPos, 0},
                              {0, kElementARGB, kComponentCol, 0},
                              {0, kElementFloat2, kComponentTc, 0}});
    // A two-float position does not lead as a three-float one does. It follows the 4-byte colour
    // and the 8-byte texture coordinates, hence offset 12 and stride 20.
    EXPECT_EQ(Text(format), "id:" + std::to_string(format->GetId()) + "{0 col0:argb tc0:2f pos0:2f}");
    EXPECT_EQ(format->GetElementOffset(kComponentCol, 0), 0u);
    EXPECT_EQ(format->GetElementOffset(kComponentTc, 0), 4u);
    EXPECT_EQ(format->GetElementOffset(kComponentPos, 0), 12u);
    EXPECT_EQ(format->GetStreamStride(0), 20u);
    EXPECT_EQ(format->GetTotalElementCount(), 3u);
}

TEST(VertexFormat, GeneralRanksSortAfterFixedFunctionOnes) {
    // "col" 0 of four floats is not the diffuse colour: it takes 500, after "norm" 1 (401).
    auto format = MakeFormat({{0, kElementFloat4, kComponentCol, 0},
                              {0, kElementFloat3, kComponentNorm, 1},
                              {0, kElementFloat3, kComponentPos, 0}});
    EXPECT_EQ(Layout(format), "id:N{0 pos0:3f norm1:3f col0:4f}");
}

TEST(VertexFormat, LookupsBeyondTheFormatAnswerTheNoneRecord) {
    // Using only stream 1 still makes two streams; stream 0 exists but is empty and prints as
    // "{0}".
    auto format = MakeFormat({{1, kElementFloat3, kComponentPos, 0}});
    EXPECT_EQ(format->GetStreamCount(), 2u);
    EXPECT_EQ(format->GetElementCount(0), 0u);
    EXPECT_EQ(Layout(format), "id:N{0}{1 pos0:3f}");
    sVertexElement element;
    // The three cases are an empty stream, an index past the last element and a stream past the
    // last stream.
    for (auto [stream, index] : {std::pair{0u, 0u}, {1u, 1u}, {7u, 0u}}) {
        format->GetElement(&element, stream, index);
        EXPECT_EQ(element.type, kElementNone);
        EXPECT_EQ(element.componentId, 0u);
        // The none record carries 2, which equals the stream count here, and not the stream asked
        // for: a lookup in stream 7 gives 2 as well.
        EXPECT_EQ(element.stream, 2u);
    }
    format->FindElement(&element, kComponentNorm, 0);
    EXPECT_EQ(element.type, kElementNone);
    format->FindElement(&element, kComponentPos, 0);
    EXPECT_EQ(element.stream, 1u);
    // -1 marks an absent component, because 0 is a valid usage index.
    EXPECT_EQ(format->GetMaxUsageIndex(kComponentTc), -1);
    EXPECT_EQ(format->GetStreamStride(9), 0u);
    EXPECT_EQ(GetVertexFormatRegistry()->GetFormat(GetVertexFormatRegistry()->GetSlotCount()), nullptr);
}

TEST(VertexFormat, EmptyCommitIsTheSharedEmptyFormat) {
    auto a = MakeFormat({});
    auto b = MakeFormat({});
    EXPECT_EQ(a.Get(), b.Get());
    EXPECT_EQ(a->GetStreamCount(), 0u);
    EXPECT_EQ(Text(a), "id:" + std::to_string(a->GetId()));
}

TEST(VertexFormat, UnheldFormatIsDroppedAtBeginAndItsIdReused) {
    auto held = MakeFormat({{0, kElementFloat1, kComponentBinorm, 3}});
    auto dropped = MakeFormat({{0, kElementFloat1, kComponentTangent, 5}});
    const int32_t droppedId = dropped->GetId();
    dropped.Reset();
    cIVertexFormatRegistry* registry = GetVertexFormatRegistry();
    // Losing the last outside reference does not remove the format; it stays in the registry until
    // the next BeginFormat.
    ASSERT_NE(registry->GetFormat(droppedId), nullptr);
    // Usage index 6 differs from the dropped 5, so this is a new format that needs an id and not
    // the old one found again.
    auto next = MakeFormat({{0, kElementFloat1, kComponentTangent, 6}});
    // Less or equal, because a still lower id may be free from earlier tests.
    EXPECT_LE(next->GetId(), droppedId);
    EXPECT_NE(registry->GetFormat(held->GetId()), nullptr);
    EXPECT_EQ(registry->GetFormat(held->GetId()), held.Get());
}

TEST(VertexFormat, ComponentNames) {
    EXPECT_STREQ(GetVertexComponentName(kComponentTargetIdx), "targetidx");
    EXPECT_STREQ(GetVertexComponentName(0x12345678), "UNKNOWN");
    EXPECT_TRUE(IsVertexComponentId(kComponentUVDelta));
    EXPECT_FALSE(IsVertexComponentId(0));
}

class VertexStreamValidation : public ::testing::Test {
protected:
    void SetUp() override {
        device = new FakeDevice;
        caps = device->caps;
        // Two streams and a wide stride are the starting point; tests narrow them through caps
        // after the device is made.
        caps->limits[kLimitHWStreams] = 2;
        caps->limits[kLimitHWStreamStride] = 255;
    }
    cKRAutoRef<FakeDevice> device;
    FakeDeviceCaps* caps = nullptr;
};

TEST_F(VertexStreamValidation, FoldsStreamsIntoTheDevicesLastAndUByte4ToARGB) {
    // Four streams must fit into two: stream 0 stays, while 1, 2 and 3 all land in stream 1 and
    // are sorted together there, which puts tc1 before blendidx1.
    auto description = MakeFormat({{0, kElementFloat3, kComponentPos, 0},
                                   {1, kElementFloat2, kComponentTc, 0},
                                   {2, kElementUByte4, kComponentBlendIdx, 1},
                                   {3, kElementFloat2, kComponentTc, 1}});
    cKRAutoRef<cIVertexFormat> out;
    caps->flags[kFlagUByte4] = false;
    ASSERT_TRUE(ValidateVertexStreamFormat(out.Receive(), device, description));
    EXPECT_EQ(Layout(out), "id:N{0 pos0:3f}{1 tc0:2f tc1:2f blendidx1:argb}");
    out.Reset();
    caps->flags[kFlagUByte4] = true;
    ASSERT_TRUE(ValidateVertexStreamFormat(out.Receive(), device, description));
    EXPECT_EQ(Layout(out), "id:N{0 pos0:3f}{1 tc0:2f tc1:2f blendidx1:ub4}");
}

TEST_F(VertexStreamValidation, NoStreamsOrTooWideAStreamFail) {
    auto description = MakeFormat({{0, kElementFloat4, kComponentPos, 1}, {0, kElementFloat4, kComponentNorm, 1}});
    cKRAutoRef<cIVertexFormat> out;
    // Two four-float elements take 32 bytes, twice the 16 allowed.
    caps->limits[kLimitHWStreamStride] = 16;
    EXPECT_FALSE(ValidateVertexStreamFormat(out.Receive(), device, description));
    EXPECT_NE(out.Get(), nullptr);  // the caller gets the format all the same
    // Cleared so that the null check below cannot see the format of the first call.
    out.Reset();
    caps->limits[kLimitHWStreams] = 0;
    EXPECT_FALSE(ValidateVertexStreamFormat(out.Receive(), device, description));
    EXPECT_EQ(out.Get(), nullptr);
}

TEST_F(VertexStreamValidation, ElementOfOneStreamMovesToTheTarget) {
    auto description = MakeFormat({{0, kElementFloat3, kComponentPos, 0}, {1, kElementUByte4, kComponentCol, 2}});
    cKRAutoRef<cIVertexFormat> out;
    // The first number is the target stream and the second the source: colour 2 moves from stream
    // 1 to stream 2, the position of stream 0 is left out, and streams 0 and 1 remain empty.
    ValidateVertexElement(out.Receive(), description, 2, 1);
    EXPECT_EQ(Layout(out), "id:N{0}{1}{2 col2:ub4}");
    out.Reset();
    // Stream 5 does not exist in the description, so no format comes out.
    ValidateVertexElement(out.Receive(), description, 0, 5);
    EXPECT_EQ(out.Get(), nullptr);
}

}  // namespace
