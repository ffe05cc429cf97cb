// The effects extension on a node with a bone below it, over a recording effects
// component: bones and locators, duplicate keys, the debug effect, flushing, binding, the
// saved table's bytes and what reading it makes.
#include "camera/NQCameraCOMDirector.h"
#include "camera/cameras/tests/FakeGameSetup.h"
#include "camera/effects/NQEffectsExtension.h"
#include "camera/effects/NQEffectsRecord.h"
#include "console/INQGameComponents.h"
#include "framework/com/KRConnectionRegistry.h"
#include "framework/files/KRMemoryStream.h"
#include "materials/tests/TextureTestSupport.h"
#include "scenegraph/nodes/TransformNode.h"
#include "scenegraph/persist/KRSceneGraphCOMDirector.h"
#include "scenegraph/walks/SGNodeSearch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace {

// An effect that remembers what it was told.
class RecordedEffect final : public cKRUnknownOf<cINQEffect> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out || (iid != kIID && iid != cIKRUnknown::kIID)) return false;
        return KRAnswerInterface<cINQEffect>(this, out);
    }
    // Each call's argument is kept in order, so a test can check both how often the effect was
    // started and in which way.
    void Start(bool immediately) override {
        running = true;
        starts.push_back(immediately);
    }
    void Stop(bool immediately) override {
        running = false;
        stops.push_back(immediately);
    }
    bool IsRunning() override { return running; }
    bool IsFinished() override { return finished; }
    void SetOptionB(bool on) override { optionB = on; }
    void SetOptionA(bool on) override { optionA = on; }
    void Notify(uint32_t a, uint32_t b, uint32_t c) override { notified = {a, b, c}; }
    // Only the latest target is kept, and without a reference; it serves for comparing addresses.
    // Unbinding shows up as a null target.
    void Attach(int32_t kind, cIKRUnknown* target) override {
        attachedKind = kind;
        attached = target;
    }

    bool running = false;
    bool finished = false;
    bool optionA = false, optionB = false;
    std::vector<bool> starts, stops;
    std::vector<uint32_t> notified;
    int32_t attachedKind = -1;
    cIKRUnknown* attached = nullptr;
};

// Makes effects of the names it knows and keeps every name it was asked for.
class EffectsMaker final : public cKRUnknownOf<cINQEffectsComponent> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out || (iid != kIID && iid != cIKRUnknown::kIID)) return false;
        return KRAnswerInterface<cINQEffectsComponent>(this, out);
    }
    bool Init() override { return true; }
    void AddConfigurationSource(const char*) override {}
    void SetEffectsFile(const char*) override {}
    void RegisterTransformer(const char*, cIKRUnknown*) override {}
    void RegisterShape(const char*, cIKRUnknown*) override {}
    cIKRCommandParser* GetCommandParser() override { return nullptr; }
    bool Shutdown() override { return true; }
    // The name is noted before the lookup, so refused names appear in the list as well. A made
    // effect ends up with two holders: the explicit AddRef pays for the pointer handed out in the
    // record, and the list of made effects holds its own.
    bool CreateEffect(const char* name, sNQEffectRecord* record) override {
        asked.push_back(name);
        if (!known.count(name)) return false;
        cKRAutoRef<RecordedEffect> effect(new RecordedEffect);
        effect->AddRef();
        record->effect = effect.Get();
        made.push_back(effect);
        return true;
    }

    // The tests use "fog" as the name that no effect has, so it must stay out of this set.
    std::set<std::string> known{"sparkle", "smoke", "debugEffect"};
    std::vector<std::string> asked;
    // The component keeps each effect it made, as the game's does.
    std::vector<cKRAutoRef<RecordedEffect>> made;
};

// A node "Owner" with a bone "Hand" below it carrying the extension, the set-up service
// with the effects component, the extension's messages captured.
class EffectsExtension : public FrameWorkFixture {
protected:
    void SetUp() override {
        FrameWorkFixture::SetUp();
        ASSERT_TRUE(mFrameWork->GetCOM()->Init());
        LinkDirectors({GetNQCameraCOMDirector(), GetKRSceneGraphCOMDirector()});
        ASSERT_TRUE(mFrameWork->AddSystemService(new cKRConnectionRegistry));
        ASSERT_TRUE(GetKRSceneGraphCOMDirector()->OnStart(mFrameWork->GetCOM()));
        ASSERT_TRUE(mFrameWork->StartServices(1));
        maker = new EffectsMaker;
        // The extension reaches the effects component through this service; taking the service
        // away is how a test gets an extension without a component.
        setup = new cFakeGameSetup(nullptr, static_cast<cINQEffectsComponent*>(maker.Get()));
        ASSERT_TRUE(mFrameWork->AddSystemService(setup.Get()));
        ASSERT_TRUE(KRCreateInstance(cTransformNode::kCLSID, owner.Receive()));
        ASSERT_TRUE(KRCreateInstance(cTransformNode::kCLSID, hand.Receive()));
        owner->SetName("Owner");
        hand->SetName("Hand");
        // The bone lookup searches by name below the owner, so the hand must be its child before a
        // test adds effects on it.
        owner->AddChild(hand);
        extension = NewExtension();
    }
    // The extension and the nodes go first, while the services are still there, and the framework
    // goes last.
    void TearDown() override {
        extension.Reset();
        hand.Reset();
        owner.Reset();
        mFrameWork->RemoveSystemService(setup.Get());
        setup.Reset();
        maker.Reset();
        mFrameWork->StopServices(1);
        FrameWorkFixture::TearDown();
    }
    // A new extension made by class id, carried by the owner, its owner name taken.
    cKRAutoRef<cNQEffectsExtension> NewExtension() {
        cKRAutoRef<cIExtension> made;
        EXPECT_TRUE(KRGetCOM()->CreateInstance(cINQEffectsExtension::kCLSID, cIExtension::kIID, made.ReceiveVoid()));
        owner->AddExtension(made.Get());
        cKRAutoRef<cNQEffectsExtension> concrete(static_cast<cNQEffectsExtension*>(made.Get()));
        // Log lines and the status text start with the name taken here, which the tests compare in
        // full. The owner keeps the extensions it was given before, so a test may call this again
        // for a second, empty table.
        concrete->UpdateOwnerName();
        return concrete;
    }
    // The cast holds because EffectsMaker is the only source of effects in these tests, and it
    // makes nothing but RecordedEffect.
    RecordedEffect* Recorded(cINQEffect* effect) { return static_cast<RecordedEffect*>(effect); }
    // Writing is not a pure read: it flushes the table first, so idle entries may be gone
    // afterwards.
    std::vector<uint8_t> Written(cNQEffectsExtension* from) {
        cKRAutoRef<cKRMemoryStream> stream(new cKRMemoryStream);
        from->Write(stream.Get());
        return std::vector<uint8_t>(stream->GetData(), stream->GetData() + stream->GetSize());
    }

    cKRAutoRef<EffectsMaker> maker;
    cKRAutoRef<cFakeGameSetup> setup;
    cKRAutoRef<cITransformNode> owner, hand;
    cKRAutoRef<cNQEffectsExtension> extension;
};

// "LOCATOR" in any case, an empty name and a null name all mean the owner. Other names are looked
// up without regard to case, as "hand" finds "Hand", and the owner's own name counts too.
TEST_F(EffectsExtension, BoneNamesBindToTheOwnerOrTheNodeBelowIt) {
    struct sCase {
        const char* bone;
        bool owner;  // else the hand; nothing for an unknown bone
        bool found;
    } const cases[] = {
        {"LOCATOR", true, true}, {"locator", true, true}, {"", true, true}, {nullptr, true, true},
        {"hand", false, true},   {"Owner", true, true},   {"Foot", false, false},
    };
    uint32_t id = 0;
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.bone ? c.bone : "(null)");
        // The id goes up for each case, so the repeated effect name never makes a duplicate key.
        // The case "hand" is the fifth, which is why the id list below holds just 5.
        cINQEffect* effect = extension->AddEffect(0, "sparkle", c.bone, ++id);
        ASSERT_EQ(effect != nullptr, c.found);
        if (!effect) continue;
        EXPECT_EQ(Recorded(effect)->attachedKind, cINQEffect::kAttachToNode);
        EXPECT_EQ(Recorded(effect)->attached,
                  c.owner ? static_cast<cIKRUnknown*>(owner.Get()) : static_cast<cIKRUnknown*>(hand.Get()));
        EXPECT_TRUE(Recorded(effect)->starts.empty()) << "added, not started";
    }
    EXPECT_TRUE(extension->IsBound()) << "the first effect binds the table";
    std::vector<uint16_t> ids;
    EXPECT_TRUE(extension->GetEffectIdsOnBone("hand", &ids));
    EXPECT_EQ(ids, std::vector<uint16_t>{5});
}

TEST_F(EffectsExtension, ProblemsAreLoggedAndTheFirstEntryIsKept) {
    texturetest::MessageCapture messages;
    cINQEffect* first = extension->AddEffect(0, "sparkle", "hand", 7);
    ASSERT_NE(first, nullptr);
    // The tag differs from the first call's, yet the entry is a duplicate: the key is effect name,
    // bone and id. The new effect is refused and the old one stays findable.
    EXPECT_EQ(extension->AddEffect(3, "sparkle", "hand", 7), nullptr);
    EXPECT_EQ(extension->FindEffect("sparkle", "hand", 7), first);
    // The message prints the tag before the id, each as eight hex digits.
    EXPECT_EQ(messages.Count("Owner: AddEffect:\n  sparkle/hand/0x00000003/0x00000007:\n  already exists.\n"), 1u)
        << messages.Text();
    EXPECT_EQ(extension->AddEffect(0, "fog", "hand", 1), nullptr);
    EXPECT_EQ(messages.Count("Owner:   AddEffect:\n  fog/hand/0x00000000/0x00000001:\n  no such effect.\n"), 1u);
    EXPECT_EQ(extension->AddEffect(0, "sparkle", "Foot", 1), nullptr);
    EXPECT_EQ(messages.Count("  no such bone.\n"), 1u);
    // The key is case-sensitive in its names.
    EXPECT_EQ(extension->FindEffect("Sparkle", "hand", 7), nullptr);
    // Id 8 was never added, so the removal fails with its own message and must not also report a
    // success.
    EXPECT_FALSE(extension->RemoveEffect("sparkle", "hand", 8));
    EXPECT_EQ(messages.Count("Owner:   RemoveEffect:\n  sparkle/hand/0x00000008:\n  no such effect.\n"), 1u);
    EXPECT_EQ(messages.Count("effect removed"), 0u);
    // Three failed additions and a failed removal have left the table with its first entry alone.
    EXPECT_EQ(extension->GetEntries().size(), 1u);
}

TEST_F(EffectsExtension, WithoutTheEffectsComponentNothingIsMade) {
    mFrameWork->RemoveSystemService(setup.Get());
    texturetest::MessageCapture messages;
    EXPECT_EQ(extension->AddEffect(0, "sparkle", "", 1), nullptr);
    // A missing component is reported like an unknown name, with the same message.
    EXPECT_EQ(messages.Count("no such effect."), 1u);
    EXPECT_FALSE(extension->DoEffectAction({sNQEffectAction::kOneShot, "sparkle", "", 0, 0}));
    // The service goes back in because TearDown takes it out again.
    ASSERT_TRUE(mFrameWork->AddSystemService(setup.Get()));
}

TEST_F(EffectsExtension, TheDebugEffectStandsInUnderTheGivenName) {
    extension->SetDebugEffect(true);
    cINQEffect* effect = extension->AddEffect(0, "fog", "", 2);
    ASSERT_NE(effect, nullptr);
    // The maker is asked for "debugEffect" alone, so "fog" does not have to exist. The entry is
    // still filed under "fog", and later lookups need not know about the switch.
    EXPECT_EQ(maker->asked, std::vector<std::string>{"debugEffect"});
    EXPECT_EQ(extension->FindEffect("fog", "", 2), effect);
}

TEST_F(EffectsExtension, ActionsStartStopAndRemove) {
    // The last number is the id. Starting an effect that is not in the table adds it first, which
    // the lookup below relies on.
    ASSERT_TRUE(extension->DoEffectAction({sNQEffectAction::kStart, "smoke", "hand", 0, 4}));
    RecordedEffect* smoke = Recorded(extension->FindEffect("smoke", "hand", 4));
    ASSERT_NE(smoke, nullptr);
    // kStart passes false to the effect and kStartNow passes true. The second action finds the
    // entry by its key and starts the same object.
    EXPECT_EQ(smoke->starts, std::vector<bool>{false});
    ASSERT_TRUE(extension->DoEffectAction({sNQEffectAction::kStartNow, "smoke", "hand", 0, 4}));
    EXPECT_EQ(smoke->starts, (std::vector<bool>{false, true})) << "the same effect again";
    EXPECT_TRUE(extension->DoEffectAction({sNQEffectAction::kStop, "smoke", "hand", 0, 4}));
    // Nothing has id 5, and stopping does not create an entry as starting does.
    EXPECT_FALSE(extension->DoEffectAction({sNQEffectAction::kStop, "smoke", "hand", 0, 5}));
    EXPECT_TRUE(extension->DoEffectAction({sNQEffectAction::kRemove, "smoke", "hand", 0, 4}));
    EXPECT_EQ(extension->FindEffect("smoke", "hand", 4), nullptr);
    // A one-shot effect plays outside the table.
    EXPECT_TRUE(extension->DoEffectAction({sNQEffectAction::kOneShot, "sparkle", "hand", 0, 9}));
    EXPECT_TRUE(extension->GetEntries().empty());
    // Two effects in all: smoke once, in spite of two starts, and the one-shot sparkle. The
    // one-shot is bound to its bone like a table effect but leaves no entry.
    ASSERT_EQ(maker->made.size(), 2u);
    EXPECT_EQ(maker->made[1]->attached, static_cast<cIKRUnknown*>(hand.Get()));
    // 99 is no known action, so the call fails even though the effect and the bone both exist.
    EXPECT_FALSE(extension->DoEffectAction({99, "sparkle", "hand", 0, 9}));
}

// Five entries, one for each reason to stay or go: 1 runs, 2 has finished, 3 was never started, 4
// is held elsewhere and 5 has the transient tag.
TEST_F(EffectsExtension, FlushKeepsWhatStillPlaysOrIsHeldElsewhere) {
    cINQEffect* running = extension->AddEffect(0, "sparkle", "", 1);
    cINQEffect* finished = extension->AddEffect(0, "sparkle", "", 2);
    cINQEffect* stopped = extension->AddEffect(0, "smoke", "", 3);
    cINQEffect* held = extension->AddEffect(0, "smoke", "", 4);
    cINQEffect* transient = extension->AddEffect(cINQEffectsExtension::kTransientTag, "smoke", "", 5);
    running->Start(false);
    finished->Start(false);
    // Only the finished flag is set; the effect still reports that it runs. That is what keeps it
    // through the unforced flush.
    Recorded(finished)->finished = true;
    // The table and the maker's list hold every effect already, and entry 3 goes in spite of that.
    // The two extra references are what make entry 4 count as held elsewhere.
    cKRAutoRef<cINQEffect> other1(held), other2(held);  // two more holders
    (void)transient;
    (void)stopped;
    // Entry 5 is neither running nor held by others, so its transient tag alone keeps it, here and
    // in the forced flush.
    extension->Flush(false);
    std::vector<uint32_t> left;
    for (const auto& entry : extension->GetEntries()) left.push_back(entry.key.id);
    EXPECT_EQ(left, (std::vector<uint32_t>{1, 2, 4, 5})) << "the stopped one nobody holds goes";
    extension->Flush(true);
    left.clear();
    for (const auto& entry : extension->GetEntries()) left.push_back(entry.key.id);
    EXPECT_EQ(left, (std::vector<uint32_t>{1, 4, 5})) << "a finished one goes when forced";
}

TEST_F(EffectsExtension, UnbindingAndRebindingMoveEveryEffect) {
    cINQEffect* effect = extension->AddEffect(0, "sparkle", "hand", 1);
    effect->Start(false);
    // Unbinding stops the effect and takes its node away but keeps the entry, along with the fact
    // that it was started. Rebinding can therefore find the bone again and restart it.
    extension->UnbindEffects();
    EXPECT_FALSE(extension->IsBound());
    EXPECT_EQ(Recorded(effect)->attached, nullptr);
    EXPECT_FALSE(effect->IsRunning());
    extension->RebindEffects();
    EXPECT_TRUE(extension->IsBound());
    EXPECT_EQ(Recorded(effect)->attached, static_cast<cIKRUnknown*>(hand.Get()));
    EXPECT_TRUE(effect->IsRunning());
    // The two zeros-first numbers are the tag and then the id, in the order the log messages use.
    EXPECT_EQ(extension->FormatStatus(),
              "Effects status for 'Owner':\n  Effects are bound.\n  sparkle/hand/0x00000000/0x00000001 is started\n");
    extension->SetEffectOptionA(true);
    extension->NotifyEffects(1, 2, 3);
    EXPECT_TRUE(Recorded(effect)->optionA);
    EXPECT_EQ(Recorded(effect)->notified, (std::vector<uint32_t>{1, 2, 3}));
}

TEST_F(EffectsExtension, OnlyEffectsOfOtherTagsAreSaved) {
    extension->AddEffect(cINQEffectsExtension::kTransientTag, "sparkle", "", 1);
    // What remains is the header alone: a two-byte version 1 and a four-byte count of 0, low byte
    // first.
    EXPECT_EQ(Written(extension.Get()), (std::vector<uint8_t>{0x01, 0x00, 0x00, 0x00, 0x00, 0x00}));
}

TEST_F(EffectsExtension, ASavedTableIsMadeAgainUnboundAndUnstarted) {
    // Saving flushes first: only effects still playing (or held elsewhere) are written.
    extension->AddEffect(5, "smoke", "hand", 0x10002)->Start(false);
    extension->AddEffect(0, "sparkle", "LOCATOR", 7)->Start(false);
    // Never started and held by nobody else, this one is dropped by the flush, so the count in the
    // bytes is 2 and not 3.
    extension->AddEffect(0, "sparkle", "", 8);
    const std::vector<uint8_t> bytes = Written(extension.Get());
    // Python's struct writes the same table independently.
    const std::vector<uint8_t> expected = {
        0x01, 0x00, 0x02, 0x00, 0x00, 0x00,                                          // version 1, 2 entries
        0x05, 's', 'm', 'o', 'k', 'e', 0x04, 'h', 'a', 'n', 'd',                      // names
        0x02, 0x00, 0x01, 0x00, 0x05, 0x00, 0x00, 0x00,                               // id, tag
        0x07, 's', 'p', 'a', 'r', 'k', 'l', 'e', 0x07, 'L', 'O', 'C', 'A', 'T', 'O', 'R',
        0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(bytes, expected);
    cKRAutoRef<cNQEffectsExtension> again = NewExtension();
    cKRAutoRef<cKRMemoryStream> stream(new cKRMemoryStream);
    stream->WriteBytes(bytes.data(), uint32_t(bytes.size()));
    again->Read(stream.Get());
    ASSERT_EQ(again->GetEntries().size(), 2u);
    EXPECT_EQ(again->GetEntries()[0].tag, 5u);
    EXPECT_FALSE(again->IsBound());
    // Reading makes the effects but neither attaches nor starts them. Rebinding does both, since
    // the entries read count as started.
    EXPECT_FALSE(again->AnyEffectRunning());
    again->RebindEffects();
    EXPECT_TRUE(again->AnyEffectRunning());
    EXPECT_EQ(Recorded(again->FindEffect("smoke", "hand", 0x10002))->attached, static_cast<cIKRUnknown*>(hand.Get()));
}

TEST_F(EffectsExtension, DamagedTablesReadNothingPastWhereTheyFail) {
    // One entry for "smoke" takes 15 bytes: the length, five letters, the empty bone's length, and
    // four bytes each for id and tag.
    auto entry = [](const char* name) {
        std::vector<uint8_t> bytes{uint8_t(std::strlen(name))};
        bytes.insert(bytes.end(), name, name + std::strlen(name));
        bytes.insert(bytes.end(), {0x00, 0x01, 0, 0, 0, 0, 0, 0, 0});  // bone "", id 1, tag 0
        return bytes;
    };
    struct sCase {
        const char* what;
        std::vector<uint8_t> head;
        size_t entries;      // table entries made
        uint32_t consumed;   // bytes read
    };
    const std::vector<uint8_t> one = entry("smoke");
    // The count of 1000 is refused before any entry is read, and a wrong version stops the reading
    // right after its two bytes. In the last case both entries are consumed, 6 + 2 * 15 = 36
    // bytes, although the duplicate makes no second entry.
    std::vector<sCase> cases = {
        {"count 1000", {0x01, 0x00, 0xe8, 0x03, 0x00, 0x00}, 0, 6},
        {"count 0", {0x01, 0x00, 0x00, 0x00, 0x00, 0x00}, 0, 6},
        {"version 2", {0x02, 0x00, 0x01, 0x00, 0x00, 0x00}, 0, 2},
        {"count 2, one entry", {0x01, 0x00, 0x02, 0x00, 0x00, 0x00}, 1, uint32_t(6 + 2 * one.size())},
    };
    for (sCase& c : cases) {
        SCOPED_TRACE(c.what);
        cKRAutoRef<cNQEffectsExtension> fresh = NewExtension();
        cKRAutoRef<cKRMemoryStream> stream(new cKRMemoryStream);
        stream->WriteBytes(c.head.data(), uint32_t(c.head.size()));
        // Two whole entries follow every header, even where none may be read, so reading too far
        // would show in the position.
        stream->WriteBytes(one.data(), uint32_t(one.size()));
        stream->WriteBytes(one.data(), uint32_t(one.size()));  // a duplicate of the first: dropped
        fresh->Read(stream.Get());
        EXPECT_EQ(fresh->GetEntries().size(), c.entries);
        EXPECT_EQ(stream->GetReadPosition(), c.consumed);
    }
    // A string longer than the bytes left ends the table there.
    cKRAutoRef<cKRMemoryStream> stream(new cKRMemoryStream);
    const uint8_t longName[] = {0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0xff, 0xff, 0x03, 'x'};
    stream->WriteBytes(longName, sizeof longName);
    // The record reader is called directly because its status tells a truncated table from an
    // empty one, which the entry count alone cannot.
    const sNQEffectsRecord record = NQReadEffectsRecord(stream.Get());
    EXPECT_EQ(record.status, eNQEffectsRecordStatus::Truncated);
    EXPECT_TRUE(record.entries.empty());
}

TEST_F(EffectsExtension, AnUnnamedOwnerIsNamedByItsWholeAddress) {
    owner->SetName(nullptr);
    extension->UpdateOwnerName();
    char expected[40];
    // The width of eight is a minimum, so a longer address prints in full. The cast picks the same
    // base pointer for the expected text as the name uses; another base of the node could have a
    // different address.
    std::snprintf(expected, sizeof expected, "node 0x%08llx",
                  static_cast<unsigned long long>(uintptr_t(static_cast<cIObjectGraphNode*>(extension->GetOwner()))));
    EXPECT_EQ(extension->GetOwnerName(), expected);
    // Holds only where the node lies above the 32-bit range, as is usual for heap memory in a
    // 64-bit process.
    EXPECT_GT(extension->GetOwnerName().size(), std::string("node 0x").size() + 8) << "more than 32 bits";
}

}  // namespace
