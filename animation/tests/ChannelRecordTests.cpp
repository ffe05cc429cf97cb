/*
 * Checks the persisted form of animation objects in both directions against records produced by an
 * encoder script. A test builds an object through its interfaces, saves it inside a holder
 * resource and compares the bytes with the encoder's; it then loads the encoder's bytes and
 * inspects the object that comes back. Comparing with an independent encoder keeps a mistake
 * shared by a class's writer and reader from cancelling out. Outlets are the exception: they are
 * read back from their own saved bytes. Records with one damaged field, or cut short, must give a
 * null object.
 */
#include "animation/channels/ChannelData.h"
#include "animation/channels/ChannelTypes.h"
#include "animation/channels/EventChannel.h"
#include "animation/channels/EventKey.h"
#include "animation/channels/EventKeyList.h"
#include "animation/channels/IChannelType.h"
#include "animation/channels/SharedChannelCubicKeys.h"
#include "animation/channels/SharedChannelFunctionHair.h"
#include "animation/channels/SharedChannelUniformFrames.h"
#include "animation/outlets/ChannelUberOutletAttribute.h"
#include "animation/outlets/ChannelUberOutletQ.h"
#include "animation/outlets/ChannelUberOutletXYZ.h"
#include "animation/tests/ChannelRecordSupport.h"
#include "framework/text/KRString.h"

namespace animtest {
namespace {

// Asks the object for its serializable interface, which Save needs. The returned reference keeps
// the object alive by itself, so a temporary such as CubicFixture() can be passed in. The argument
// must not be null; the result is null when the interface is refused.
cKRAutoRef<cIKRSerializable> Serializable(cIKRUnknown* object) {
    cKRAutoRef<cIKRSerializable> serializable;
    object->QueryInterface(cIKRSerializable::kIID, serializable.ReceiveVoid());
    return serializable;
}

cKRAutoRef<cIEventKey> Key(float time, int32_t id, const char* parameters) {
    cKRAutoRef<cIEventKey> key;
    // The time is not given to FromPacked but set afterwards as a float, so a test states it
    // directly, such as 50.0f.
    key.Adopt(cEventKey::FromPacked(0, id, parameters));
    key->SetTime(time);
    return key;
}

// The fixed contents of the encoder's objects, built through the interfaces.
cKRAutoRef<cISharedChannelCubicKeys> CubicFixture() {
    // Create returns a plain cIKRUnknown pointer. The downcast must name an interface that the
    // pointer really came through, because a class with several interface bases has a different
    // address for each.
    cKRAutoRef<cISharedChannelCubicKeys> channel(static_cast<cISharedChannelCubicKeys*>(cSharedChannelCubicKeys::Create()));
    channel->SetName("l_Arm");
    channel->SetChannelType(GetChannelTypeQ(), 7);
    channel->SetLinkedChainName("neck");
    // The fifth argument is the component: two keys go to component 0, one to component 1 and none
    // to component 2, which gives the counts 2, 1 and 0 checked after a read. The 2 in this first
    // key is its out tangent.
    channel->AppendKey(0, 10, 1, 2, 0, true);
    channel->AppendKey(100, 20, 0, 0, 0, true);
    channel->AppendKey(0, -5, 0, 0, 1, true);
    // The modified flag is part of the version 3 record, so the bytes match the encoder's only
    // with it set.
    channel->MarkModified();
    return channel;
}

// Types are compared by address elsewhere in these tests, so a read has to give back the shared
// instance and not an equal copy.
TEST_F(ChannelRecordFixture, ChannelTypesWriteTheirHeadersAndReadAsTheOneInstance) {
    const struct {
        const char* name;
        cIChannelType* type;
    } cases[] = {{"F1", GetChannelTypeF1()}, {"F2", GetChannelTypeF2()}, {"F3", GetChannelTypeF3()},
                 {"F4", GetChannelTypeF4()}, {"XYZ", GetChannelTypeXYZ()}, {"Q", GetChannelTypeQ()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes encoded = Encoded(std::string("type:") + c.name);
        // Stops the whole test, not just this type, when the script yields no record to compare
        // with.
        ASSERT_FALSE(encoded.empty());
        EXPECT_EQ(Save(Serializable(c.type)), encoded);
        // Q and XYZ consume two headers: anything else would leave bytes unread and fail.
        EXPECT_EQ(Load<cIChannelType>(encoded).Get(), c.type);
    }
}

TEST_F(ChannelRecordFixture, ChannelDataRoundTripsAsTheEncoderWritesIt) {
    cKRAutoRef<cIChannelData> data(static_cast<cIChannelData*>(cChannelData::Create()));
    // CopyFrom is given no count, so the type has to be set first to tell how many floats belong
    // to the value.
    data->SetType(GetChannelTypeQ());
    const float values[] = {1.5f, -2.0f, 3.25f, 0.5f};
    data->CopyFrom(values);
    const Bytes encoded = Encoded("data:Q");
    EXPECT_EQ(Save(Serializable(data)), encoded);
    cKRAutoRef<cIChannelData> read = Load<cIChannelData>(encoded);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetType(), GetChannelTypeQ());
    EXPECT_EQ(read->GetComponent(3), 0.5f);
    // The test never sets this flag by name, yet the value read from the record must carry it.
    EXPECT_TRUE(read->GetFlag());
}

TEST_F(ChannelRecordFixture, CubicKeysRoundTripAndKeepStoredNameIds) {
    const Bytes encoded = Encoded("cubic:3");
    EXPECT_EQ(Save(Serializable(CubicFixture())), encoded);
    cKRAutoRef<cISharedChannelCubicKeys> read = Load<cISharedChannelCubicKeys>(encoded);
    ASSERT_TRUE(read);
    EXPECT_STREQ(read->GetName(), "l_Arm");
    cKRString mirrored;
    // The fixture sets only "l_Arm"; the other side's name is expected to follow from it by
    // exchanging the side prefix.
    read->GetMirroredName(mirrored);
    EXPECT_STREQ(mirrored.CStr(), "r_Arm");
    EXPECT_EQ(read->GetTypeParam(), 7u);
    EXPECT_EQ(read->GetKeyCount(0), 2u);
    EXPECT_EQ(read->GetKeyCount(1), 1u);
    EXPECT_EQ(read->GetKeyCount(2), 0u);
    // The duration is the latest key time over all components: the keys lie at 0 and 100 in
    // component 0 and at 0 in component 1.
    EXPECT_EQ(read->GetDuration(), 100.0f);
    EXPECT_TRUE(read->IsModified());

    // Version 2 has no modified flag.
    cKRAutoRef<cISharedChannelCubicKeys> old = Load<cISharedChannelCubicKeys>(Encoded("cubic:2"));
    ASSERT_TRUE(old);
    EXPECT_FALSE(old->IsModified());
    // The keys of the older record must still be read correctly, so a value from the first key is
    // checked as well as the flag.
    EXPECT_EQ(old->GetKeyOutTangent(0, 0), 2.0f);
}

TEST_F(ChannelRecordFixture, UniformFramesRoundTrip) {
    cKRAutoRef<cISharedChannel> channel(static_cast<cISharedChannel*>(cSharedChannelUniformFrames::Create()));
    channel->SetName("root");
    channel->SetChannelType(GetChannelTypeXYZ(), 0);
    cKRAutoRef<cIUniformFrames> frames;
    // The frames are reached through a second interface of the same object, so frames appended
    // here are saved with the channel.
    ASSERT_TRUE(channel->QueryInterface(cIUniformFrames::kIID, frames.ReceiveVoid()));
    for (int i = 0; i < 3; ++i) {
        cKRAutoRef<cIChannelData> frame(static_cast<cIChannelData*>(cChannelData::Create()));
        frame->SetType(GetChannelTypeXYZ());
        // Every component gets its own number, (0,1,2), (3,4,5) and (6,7,8), so swapped frames or
        // components would show. The last component of frame 2 is 3 * 2 + 2 = 8.
        for (uint32_t c = 0; c < 3; ++c) frame->SetComponent(float(3 * i + c), c);
        frames->AppendFrame(frame);
    }
    const Bytes encoded = Encoded("frames");
    EXPECT_EQ(Save(channel), encoded);
    cKRAutoRef<cIUniformFrames> read = Load<cIUniformFrames>(encoded);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->GetFrameCount(), 3u);
    EXPECT_EQ(read->GetFrame(2)->GetComponent(2), 8.0f);
}

// A hair channel's record is its spring after the shared part; a version-1 record ends
// before the still flag. The channel names its controller, never ends and samples nothing.
TEST_F(ChannelRecordFixture, HairChannelsRoundTripAndOldOnesAreNotStill) {
    cKRAutoRef<cISharedChannel> channel(static_cast<cISharedChannel*>(cSharedChannelFunctionHair::Create()));
    channel->SetName("hair_l");
    channel->SetChannelType(GetChannelTypeQ(), 0);
    channel->SetLinkedChainName("head");
    cKRAutoRef<cIHairParameters> hair;
    ASSERT_TRUE(channel->QueryInterface(cIHairParameters::kIID, hair.ReceiveVoid()));
    // These three are the values of a new channel and must be checked before the setters below
    // replace them. The upper limit starts at the largest finite float, so it does not restrict
    // anything.
    EXPECT_EQ(hair->GetMode(), cIHairParameters::kModeMove);
    EXPECT_EQ(hair->GetMaximumLimit().y, 3.4028235e38f);
    EXPECT_EQ(hair->GetDamping().z, 10.0f);
    EXPECT_TRUE(hair->SetMode(cIHairParameters::kModeTurn));
    hair->SetInertia(2.0f);
    // The rotation is stored x, y, z, w and is a turn of 45 degrees about Z: sin 22.5 degrees is
    // 0.38268343 and cos 22.5 degrees is 0.92387953.
    hair->SetRestTransform({{0.1f, 0.2f, 0.3f}, {0.0f, 0.0f, 0.38268343f, 0.92387953f}});
    hair->SetMinimumLimit({-0.5f, -0.6f, -0.7f});
    hair->SetMaximumLimit({0.5f, 0.6f, 0.7f});
    hair->SetOffset({0.0f, 0.0f, -0.2f});
    hair->SetStiffness({30.0f, 31.0f, 32.0f});
    hair->SetDamping({9.0f, 8.0f, 7.0f});
    hair->SetWind(true);
    hair->SetStill(true);
    // Only version 2 is compared with what is written; version 1 is covered by reading alone.
    EXPECT_EQ(Save(channel), Encoded("hair:2"));
    for (uint32_t version : {1u, 2u}) {
        SCOPED_TRACE(version);
        cKRAutoRef<cIHairParameters> read = Load<cIHairParameters>(Encoded("hair:" + std::to_string(version)));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->GetMode(), cIHairParameters::kModeTurn);
        EXPECT_EQ(read->GetInertia(), 2.0f);
        EXPECT_EQ(read->GetRestTransform().rotation.z, 0.38268343f);
        EXPECT_EQ(read->GetMinimumLimit().y, -0.6f);
        EXPECT_EQ(read->GetOffset().z, -0.2f);
        EXPECT_EQ(read->GetStiffness().x, 30.0f);
        EXPECT_EQ(read->GetDamping().z, 7.0f);
        EXPECT_TRUE(read->GetWind());
        EXPECT_EQ(read->GetStill(), version == 2);
        EXPECT_EQ(read->GetControllerClassId(), 0xcc1e854cu);
    }
    cKRAutoRef<cIControlledChannel> controlled;
    ASSERT_TRUE(channel->QueryInterface(cIControlledChannel::kIID, controlled.ReceiveVoid()));
    EXPECT_EQ(controlled->GetControllerClassId(), 0xcc1e854cu);
    // This is 2^31 - 256, which a float holds exactly and which still fits an int32_t.
    EXPECT_EQ(channel->GetDuration(), 2147483392.0f);
    EXPECT_TRUE(channel->GetValueFlag());
    EXPECT_FALSE(channel->UpdateConstant());
    EXPECT_FALSE(channel->IsConstant());
    cKRAutoRef<cIChannelData> value(static_cast<cIChannelData*>(cChannelData::Create()));
    value->SetType(GetChannelTypeQ());
    int32_t hints[4] = {};
    EXPECT_FALSE(channel->Sample(0.0f, hints, value));
}

TEST_F(ChannelRecordFixture, EventChannelsAndListsRoundTripAndSortOnRead) {
    cKRAutoRef<cIEventChannel> channel(static_cast<cIEventChannel*>(cEventChannel::Create()));
    cKRAutoRef<cIEventKeyList> list(static_cast<cIEventKeyList*>(cEventKeyList::Create()));
    // The first element spells out std::tuple so that the list's type can be deduced; the braced
    // ones then convert to it. The channel and the list each get a key object of their own.
    for (auto [time, id, text] : {std::tuple{0.0f, 3, ""}, {50.0f, 7, "a=1\n"}, {100.0f, 7, "side=L\n"}}) {
        channel->AddEventKey(Key(time, id, text));
        list->AddEventKey(Key(time, id, text));
    }
    EXPECT_EQ(Save(channel), Encoded("events"));
    EXPECT_EQ(Save(list), Encoded("eventlist"));
    // This record holds its keys out of time order. The parameters are checked along with the
    // times, to show that whole keys were moved.
    cKRAutoRef<cIEventChannel> read = Load<cIEventChannel>(Encoded("eventsunsorted"));
    ASSERT_TRUE(read);
    ASSERT_EQ(read->GetEventKeyCount(), 3u);
    EXPECT_EQ(read->GetEventKey(0)->GetTime(), 0.0f);
    EXPECT_EQ(read->GetEventKey(2)->GetTime(), 100.0f);
    EXPECT_STREQ(read->GetEventKey(2)->GetParameters(), "side=L\n");
}

// Damaged records fail their read; the object is not kept.
TEST_F(ChannelRecordFixture, DamagedRecordsFail) {
    const struct {
        const char* object;
        const char* bad;
    } cases[] = {{"data:F3", "count"}, {"data:Q", "type"}, {"cubic:3", "count"}, {"frames", "count"},
                 {"events", "count"},  {"events", "keyclass"}, {"eventlist", "count"},
                 {"hair:2", "mode"},   {"hair:1", "nan"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.object) + " " + c.bad);
        const Bytes record = Encoded(c.object, c.bad);
        // An empty record would fail to load too, and the case would then pass without testing the
        // damage.
        ASSERT_FALSE(record.empty());
        // Asking for the interface the holder already stores means that a null result comes from
        // the failed read, not from an interface the object lacks.
        EXPECT_FALSE(Load<cIKRSerializable>(record));
    }
    // A short record fails too.
    for (const char* object : {"cubic:3", "hair:2"}) {
        Bytes cut = Encoded(object);
        cut.resize(cut.size() - 6);
        EXPECT_FALSE(Load<cIKRSerializable>(cut)) << object;
    }
}

// An outlet's record is its class header and the extension's: it reads back as an
// outlet of its class with nothing connected, and one byte short fails.
TEST_F(ChannelRecordFixture, UberOutletsPersistTheirHeadersOnly) {
    // Each class is paired with the interface that only its own kind of outlet is asked for, since
    // the shared outlet interface would not tell them apart.
    const struct {
        cIKRUnknown* (*create)();
        uint32_t ownIID;
    } cases[] = {{cChannelUberOutletQ::Create, cIChannelUberOutletQ::kIID},
                 {cChannelUberOutletXYZ::Create, cIChannelUberOutletXYZ::kIID},
                 {cChannelUberOutletAttribute::Create, cIChannelUberOutletAttribute::kIID}};
    for (const auto& c : cases) {
        cKRAutoRef<cIKRUnknown> outlet(c.create());
        const Bytes saved = Save(Serializable(outlet));
        ASSERT_FALSE(saved.empty());
        cKRAutoRef<cIChannelUberOutlet> loaded = Load<cIChannelUberOutlet>(saved);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->GetChannelCount(), 0u);
        cKRAutoRef<cIKRUnknown> own;
        EXPECT_TRUE(loaded->QueryInterface(c.ownIID, own.ReceiveVoid()));
        // The earlier check that the record is not empty makes end() - 1 valid here.
        EXPECT_FALSE(Load<cIChannelUberOutlet>(Bytes(saved.begin(), saved.end() - 1)));
    }
}

}  // namespace
}  // namespace animtest
