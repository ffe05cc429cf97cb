/*
 * Tests how the channels of a clip are bound to named attributes of scene nodes and how their
 * values get there. Clips are built by hand and played on a queue that hangs on a character node
 * as an extension; the controllers made for each player are then found through the queue's channel
 * entry. Binding puts outlets on the matching nodes, and a queue update pushes the channel values
 * through them into the attributes. Outlets outlive the players that made them, so a test that
 * counts them has to allow for earlier plays.
 */
#include "animation/channels/ChannelAttribute.h"
#include "animation/channels/ChannelBase.h"
#include "animation/channels/IAnimNode.h"
#include "animation/channels/IChannelType.h"
#include "animation/channels/IChannelUberOutlet.h"
#include "animation/channels/SharedChannelFunctionHair.h"
#include "animation/choreo/ChoreoEntries.h"
#include "animation/controllers/AnimAttributeBlendController.h"
#include "animation/controllers/AnimAttributeController.h"
#include "animation/controllers/IAnimAttributeBlendController.h"
#include "animation/controllers/IAnimAttributeController.h"
#include "animation/ik/IAnimController.h"
#include "animation/nodes/AnimPlayFunctions.h"
#include "animation/tests/ChoreoTestSupport.h"
#include "framework/com/KRTypedValue.h"
#include "scenegraph/nodes/LightRefNode.h"
#include "scenegraph/nodes/SGNodeTypes.h"
#include "scenegraph/resources/IStandardLight.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t kAttributeTestGlow = 0x5b5b3320;
// The light reference node's "LightColor" attribute, and the point light's class.
constexpr uint32_t kAttributeTestLightColor = 0x29de3049;
constexpr uint32_t kAttributeTestPointLight = 0xc9c81ba9;

// A node with rows (owner, attribute name) of the glow attribute, counting how often the
// walks ask it for the attribute's description.
class GlowNode final : public cTransformNodeT<cITransformNode> {
public:
    static cKRAutoRef<GlowNode> Make(const char* name, cITransformNode* parent,
                                     std::vector<sSGAttributeGroupRow> rows) {
        // The parent's child list and the returned reference both hold the node, so a test may
        // drop the result and the node stays in the tree.
        cKRAutoRef<GlowNode> node(new GlowNode);
        node->SetName(name);
        node->rows = std::move(rows);
        parent->AddChild(node);
        return node;
    }
    void GetAttributeGroupRange(sSGAttributeGroupRange* out, uint32_t id) override {
        if (id != kAttributeTestGlow) return cTransformNodeT::GetAttributeGroupRange(out, id);
        // The range points straight into the vector's storage, so the rows must not be changed
        // while a caller still walks them. A row's position here is the index that SetAttribute
        // later receives.
        out->begin = rows.data();
        out->end = rows.data() + rows.size();
    }
    sKREventType* FindAttributeInfo(sKREventType* out, uint32_t id) override {
        if (id != kAttributeTestGlow) return cTransformNodeT::FindAttributeInfo(out, id);
        // Only questions about the glow attribute count; other ids went to the base class above.
        ++asked;
        *out = sKREventType{kAttributeTestGlow, "Glow", 1, kKRTypedFloat1, 3, 8};
        return out;
    }
    // Keeps the row index and the first float of each glow write, in order of arrival. Unlike the
    // two getters, it does not pass other ids on to the base class.
    void SetAttribute(uint32_t id, uint32_t index, const cKRTypedValue* value) override {
        if (id == kAttributeTestGlow) written.push_back({index, reinterpret_cast<const float*>(value->Words())[0]});
    }
    // Attribute outlets on the node.
    std::vector<cIChannelUberOutletAttribute*> Outlets() {
        // The pointers are borrowed: each local reference ends with its loop step, and the node's
        // extension list is what keeps the outlets alive. The order is that of the list, newest
        // first.
        std::vector<cIChannelUberOutletAttribute*> out;
        for (cIExtension* extension = GetFirstExtension(); extension; extension = extension->GetNext()) {
            cKRAutoRef<cIChannelUberOutletAttribute> outlet;
            if (extension->QueryInterface(cIChannelUberOutletAttribute::kIID, outlet.ReceiveVoid()) && outlet)
                out.push_back(outlet.Get());
        }
        return out;
    }

    std::vector<sSGAttributeGroupRow> rows;
    uint32_t asked = 0;
    std::vector<std::pair<uint32_t, float>> written;

protected:
    cICompositionTreeNode* NewOfClass() override {
        auto* node = new GlowNode;
        // The caller gets a raw pointer, so its reference is taken here. The new node has no rows.
        node->AddRef();
        return node;
    }

private:
    // Private, so a node cannot live on the stack or be deleted by a test; it goes when its last
    // reference does.
    ~GlowNode() override = default;
};

// One target of a clip. The kind decides which controller takes it: 7 the attribute controller, 10
// the blend controller. The owner is compared with the nodes' rows without regard to case, and "*"
// fits any owner.
struct AttributeTestTarget {
    int32_t kind;
    const char* owner;
    std::vector<cKRAutoRef<cISharedChannel>> channels;
};

// A channel of the attribute with a key per time for each of the type's components
// (constant with one time).
cKRAutoRef<cISharedChannel> AttributeChannel(const char* name, uint32_t attributeId, cIChannelType* type,
                                             const std::vector<ChoreoKey>& keys) {
    cKRAutoRef<cISharedChannelCubicKeys> channel;
    cSharedChannelCubicKeys::Create()->QueryInterface(cISharedChannelCubicKeys::kIID, channel.ReceiveVoid());
    channel->SetName(name);
    channel->SetChannelType(type, attributeId);
    // Components are keyed one after the other, each with the full list of times: a three-float
    // type with two keys makes six calls. Each key must hold at least as many values as the type
    // has components.
    for (uint32_t c = 0; c < type->GetComponentCount(); ++c)
        for (const ChoreoKey& key : keys) channel->AppendKey(key.time, key.values[c], 0.0f, 0.0f, c, true);
    // Marks the values as absolute; with the flag clear the channel would be additive.
    channel->SetValueFlag(true);
    channel->MarkModified();
    // Has to follow the keys, since it judges them. A channel with a single key is later bound as
    // kModeConstantKeys, one with differing keys as kModeKeys.
    channel->UpdateConstant();
    return cKRAutoRef<cISharedChannel>(channel.Get());
}

cKRAutoRef<cIAnimResource> AttributeClip(const std::vector<AttributeTestTarget>& targets) {
    cKRAutoRef<cIAnimResource> clip;
    cAnimResource::Create()->QueryInterface(cIAnimResource::kIID, clip.ReceiveVoid());
    clip->SetLabel("clip");
    // Longer than the last key time used in these tests (1000), so an update at that time still
    // falls inside the clip.
    clip->SetDuration(2000);
    for (const AttributeTestTarget& t : targets) {
        cKRAutoRef<cIAnimTarget> target;
        cAnimTarget::Create()->QueryInterface(cIAnimTarget::kIID, target.ReceiveVoid());
        target->SetName(t.owner);
        target->SetKind(t.kind);
        for (const auto& channel : t.channels) target->AddChannel(channel);
        clip->AddTarget(target);
    }
    return clip;
}

// Owns the character, its queue and the one channel entry in which the controllers of all plays
// gather. Tests hang their own nodes under the character, which is where binding looks for
// attributes.
class AttributeControllerTest : public ChoreoFixture {
protected:
    void SetUp() override {
        ChoreoFixture::SetUp();
        character = ChoreoNewNode("character");
        queue = ChoreoCreate<cIChoreoQueue>(cChoreoQueue::kCLSID);
        // The character takes the queue through its extension interface, so the queue has to be
        // asked for it; TearDown asks again to remove the same extension.
        cKRAutoRef<cIExtension> extension;
        queue->QueryInterface(cIExtension::kIID, extension.ReceiveVoid());
        character->AddExtension(extension);
        entry = ChoreoCreate<cIChoreoEntry>(cChoreoEntryChannels::kCLSID);
        queue->AddEntry(entry);
    }
    void TearDown() override {
        // The players go first, then what the queue holds, and only then is the queue taken off
        // the character, while both still exist. The fixture's own references must be gone before
        // the base class tears down.
        nodes.clear();
        queue->Clear(true);
        cKRAutoRef<cIExtension> extension;
        queue->QueryInterface(cIExtension::kIID, extension.ReceiveVoid());
        character->RemoveExtension(extension);
        entry.Reset();
        queue.Reset();
        character.Reset();
        ChoreoFixture::TearDown();
    }
    cKRAutoRef<cIAnimNode> Play(cIAnimResource* clip, bool mirrored = false) {
        sAnimPlayArgs args;
        args.queue = queue;
        args.animation = clip;
        args.currentTime = 0;
        args.mirrored = mirrored;
        cKRAutoRef<cIAnimNode> node;
        EXPECT_TRUE(PlayOnPlayerNode(node, args));
        // Keeps the player alive until TearDown, even when the test drops the returned reference.
        // Controllers are looked up by comparing their host with this node.
        nodes.push_back(node);
        return node;
    }
    // The controller of the node answering the interface, or null.
    template <class tInterface>
    cIAnimController* ControllerOf(cIAnimNode* node) {
        // Controllers of all plays share the entry, so both the host and the interface must fit.
        // The reference taken by the query ends with the loop step; the pointer returned is
        // borrowed from the entry.
        for (int32_t i = 0; i < entry->GetControllerCount(); ++i) {
            cIAnimController* controller = entry->GetController(uint32_t(i));
            cKRAutoRef<tInterface> answer;
            if (controller->GetHost() == node && controller->QueryInterface(tInterface::kIID, answer.ReceiveVoid()))
                return controller;
        }
        return nullptr;
    }
    static cIChannelUberOutletAttribute* OutletOf(cIAnimController* controller, uint32_t index) {
        // The index must be below the controller's channel count, as the channel is used
        // unchecked. Null means that the channel has no outlet or one of another sort; otherwise
        // the channel's own reference keeps the returned outlet alive.
        cChannelBase* base = controller->GetChannel(index)->GetBase();
        cKRAutoRef<cIChannelUberOutletAttribute> outlet;
        if (!base->outlet || !base->outlet->QueryInterface(cIChannelUberOutletAttribute::kIID, outlet.ReceiveVoid()))
            return nullptr;
        return outlet.Get();
    }

    cKRAutoRef<cITransformNode> character;
    cKRAutoRef<cIChoreoQueue> queue;
    cKRAutoRef<cIChoreoEntry> entry;
    std::vector<cKRAutoRef<cIAnimNode>> nodes;
};

// A target named "*" binds its channel to the first node holding the attribute under any
// owner; the attribute controller's outlet keeps the part name "*", so it writes every
// matching part of that node, and the queue's update pulls the keyed value.
TEST_F(AttributeControllerTest, AStarTargetBindsTheFirstNodeForEveryPart) {
    // Children are put first: "first" is visited before "second".
    auto second = GlowNode::Make("second", character, {{"Body", "Glow"}});
    // Row 0 has another attribute name, while rows 1 and 2 fit "Glow" in either case. That is why
    // the writes below carry the indices 1 and 2.
    auto first = GlowNode::Make("first", character, {{"Legs", "Shine"}, {"Body", "glow"}, {"Head", "Glow"}});
    auto clip = AttributeClip(
        {{7, "*", {AttributeChannel("Glow", kAttributeTestGlow, GetChannelTypeF1(), {{0, {0}}, {1000, {0.8f}}})}}});
    cKRAutoRef<cIAnimNode> node = Play(clip);
    cIAnimController* controller = ControllerOf<cIAnimAttributeController>(node);
    ASSERT_NE(controller, nullptr);
    ASSERT_EQ(controller->GetChannelCount(), 1u);
    cIChannelUberOutletAttribute* outlet = OutletOf(controller, 0);
    ASSERT_NE(outlet, nullptr);
    EXPECT_STREQ(outlet->GetPartName(), "*");
    EXPECT_STREQ(outlet->GetAttributeName(), "Glow");
    EXPECT_EQ(outlet->GetCount(), 1);
    EXPECT_EQ(first->Outlets().size(), 1u);
    // This node has a fitting row too, but the search ended at the first node.
    EXPECT_TRUE(second->Outlets().empty());
    EXPECT_EQ(controller->GetChannel(0)->GetBase()->mode, cChannelBase::kModeKeys);
    // Time 1000 is that of the last key, so each write should carry its value, 0.8.
    queue->Update(1000, 0, true, false, 0);
    ASSERT_EQ(first->written.size(), 2u);
    EXPECT_EQ(first->written[0].first, 1u);
    EXPECT_EQ(first->written[1].first, 2u);
    EXPECT_NEAR(first->written[0].second, 0.8f, 1e-5f);
    // One outlet serves both rows; the two writes do not come from two outlets.
    EXPECT_EQ(queue->GetOutletCount(), 1u);
}

// A mirrored host binds "l_" channels to the "r_" attributes (and back); the blend
// controller binds plain names whether or not the host plays mirrored.
TEST_F(AttributeControllerTest, MirroringSwapsSidesForTheAttributeControllerOnly) {
    auto face = GlowNode::Make("face", character, {{"Face", "l_Brow"}, {"Face", "r_Brow"}});
    struct Case {
        int32_t kind;
        bool mirrored;
        const char* bound;
    };
    // The channel is named "l_Brow" each time and the node has both sides, so a wrong swap binds
    // the other row instead of failing to bind. The third case is mirrored as well, but of kind
    // 10, and must keep its side.
    for (const Case& c : {Case{7, false, "l_Brow"}, Case{7, true, "r_Brow"}, Case{10, true, "l_Brow"}}) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.mirrored);
        auto clip = AttributeClip(
            {{c.kind, "face", {AttributeChannel("l_Brow", kAttributeTestGlow, GetChannelTypeF1(), {{0, {0.5f}}})}}});
        cKRAutoRef<cIAnimNode> node = Play(clip, c.mirrored);
        cIAnimController* controller = c.kind == 10 ? ControllerOf<cIAnimAttributeBlendController>(node)
                                                     : ControllerOf<cIAnimAttributeController>(node);
        ASSERT_NE(controller, nullptr);
        ASSERT_EQ(controller->GetChannelCount(), 1u);
        EXPECT_STREQ(OutletOf(controller, 0)->GetAttributeName(), c.bound);
        EXPECT_EQ(controller->GetChannel(0)->GetBase()->mode, cChannelBase::kModeConstantKeys);
        EXPECT_EQ(controller->GetChannel(0)->AsAttribute()->constant[0], 0.5f);
        // The node and its outlets stay for the next case; only the players are cleared.
        queue->RemoveAllNodes();
    }
}

// An outlet with the same names but another float count is not reused: a new one is made;
// one of the same count is.
TEST_F(AttributeControllerTest, AnOutletOfAnotherFloatCountIsNotReused) {
    auto body = GlowNode::Make("body", character, {{"Body", "Glow"}});
    auto three = AttributeClip(
        {{7, "Body", {AttributeChannel("Glow", kAttributeTestGlow, GetChannelTypeF3(), {{0, {1, 2, 3}}})}}});
    auto one =
        AttributeClip({{7, "body", {AttributeChannel("glow", kAttributeTestGlow, GetChannelTypeF1(), {{0, {1}}})}}});
    // Played first, so that a three-float outlet named "Body" and "Glow" is already on the node
    // when the one-float clip looks for one.
    cKRAutoRef<cIAnimNode> threeNode = Play(three);
    cIAnimController* threeController = ControllerOf<cIAnimAttributeController>(threeNode);
    ASSERT_NE(threeController, nullptr);
    EXPECT_EQ(OutletOf(threeController, 0)->GetCount(), 3);
    EXPECT_EQ(threeController->GetChannel(0)->AsAttribute()->constant[2], 3.0f) << "sampled once into a 3-float value";
    Play(one);
    Play(one);
    // The node puts a new extension first.
    ASSERT_EQ(body->Outlets().size(), 2u);
    // The newest outlet comes first, so index 0 is the one-float outlet and index 1 the
    // three-float one.
    EXPECT_EQ(body->Outlets()[0]->GetCount(), 1);
    // Three plays, two outlets: one for three floats, and one shared by both one-float plays.
    EXPECT_EQ(queue->GetOutletCount(), 2u);
    cKRAutoRef<cIChannelUberOutlet> oneOutlet;
    body->Outlets()[0]->QueryInterface(cIChannelUberOutlet::kIID, oneOutlet.ReceiveVoid());
    EXPECT_EQ(oneOutlet->GetChannelCount(), 2u) << "the second play reused the one-float outlet";
}

// The blend controller binds only targets of kind 10; two channels of one attribute id
// share one collector (each node is asked once), and the list is empty after set-up. A
// "*" owner names the new outlet after the row's real owner, so a later binding makes
// another outlet.
TEST_F(AttributeControllerTest, TheBlendControllerBindsKindTenAndNamesOutletsAfterTheOwner) {
    // Both rows have the same owner and the same attribute id and differ only in name, so the two
    // blended channels must be told apart by name although they share a collector.
    auto node = GlowNode::Make("lamp", character, {{"Shade", "Glow"}, {"Shade", "Tint"}});
    auto clip = AttributeClip(
        {{10, "*",
          {AttributeChannel("glow", kAttributeTestGlow, GetChannelTypeF1(), {{0, {0.25f}}}),
           AttributeChannel("tint", kAttributeTestGlow, GetChannelTypeF1(), {{0, {0.75f}}})}},
         {7, "Shade", {AttributeChannel("Glow", kAttributeTestGlow, GetChannelTypeF1(), {{0, {0.5f}}})}},
         {1, "bones", {ChoreoKeyedChannel("head", GetChannelTypeQ(), {{0, {0, 0, 0}}})}}});
    cKRAutoRef<cIAnimNode> player = Play(clip);
    cIAnimController* blend = ControllerOf<cIAnimAttributeBlendController>(player);
    ASSERT_NE(blend, nullptr);
    ASSERT_EQ(blend->GetChannelCount(), 2u) << "the kind-7 and bone targets are not its";
    EXPECT_STREQ(OutletOf(blend, 0)->GetPartName(), "Shade");
    // The attribute name keeps the channel's spelling, "tint", and not the row's "Tint", whereas
    // the part name above is taken from the row.
    EXPECT_STREQ(OutletOf(blend, 1)->GetAttributeName(), "tint");
    EXPECT_EQ(static_cast<cAnimAttributeBlendController*>(blend)->GetCollectorCount(), 0u);
    cIAnimController* plain = ControllerOf<cIAnimAttributeController>(player);
    ASSERT_NE(plain, nullptr);
    // The blend controller asked once for its two channels and the attribute controller once for
    // its own, which makes 2. Without the shared collector it would be 3.
    const uint32_t asked = node->asked;
    EXPECT_EQ(asked, 2u) << "one walk per controller and attribute id";
    // Removing the players leaves the outlets on the node, so these are removed separately.
    // Starting from an empty list, the count of 2 at the end can come only from the two plays
    // below.
    queue->RemoveAllNodes();
    queue->RemoveAllOutlets(true);
    ASSERT_TRUE(node->Outlets().empty());

    auto onlyBlended = AttributeClip(
        {{10, "*", {AttributeChannel("glow", kAttributeTestGlow, GetChannelTypeF1(), {{0, {0.25f}}})}},
         {1, "bones", {ChoreoKeyedChannel("head", GetChannelTypeQ(), {{0, {0, 0, 0}}})}}});
    // The returned reference is a temporary, but the fixture's list still holds the player, so the
    // controller pointer stays usable after this statement.
    cIAnimController* first = ControllerOf<cIAnimAttributeBlendController>(Play(onlyBlended));
    cIAnimController* second = ControllerOf<cIAnimAttributeBlendController>(Play(onlyBlended));
    ASSERT_TRUE(first && second);
    EXPECT_NE(OutletOf(first, 0), OutletOf(second, 0));
    EXPECT_EQ(node->Outlets().size(), 2u);
}

// A channel that names a controller (the hair channel) is put in the external mode; a
// controller that cannot start (no bone of that name) leaves it without a source and off
// the queue's updaters.
TEST_F(AttributeControllerTest, AControlledChannelWhoseControllerFailsHasNoSource) {
    // The lamp has the attribute, so the channel does get bound; what fails is only the start of
    // its controller.
    GlowNode::Make("lamp", character, {{"Shade", "Glow"}});
    // No keys are added: the values of this channel would have to come from its controller.
    cKRAutoRef<cISharedChannel> hair(static_cast<cISharedChannel*>(cSharedChannelFunctionHair::Create()));
    hair->SetName("Glow");
    hair->SetChannelType(GetChannelTypeF1(), kAttributeTestGlow);
    cKRAutoRef<cIAnimNode> player = Play(AttributeClip({{7, "Shade", {hair}}}));
    cIAnimController* controller = ControllerOf<cIAnimAttributeController>(player);
    ASSERT_NE(controller, nullptr);
    ASSERT_EQ(controller->GetChannelCount(), 1u);
    // The failed start does not undo the binding: the channel is still counted and keeps its
    // external mode, but with a null source, and the queue gets nothing to update.
    EXPECT_EQ(controller->GetChannel(0)->GetBase()->mode, cChannelBase::kModeExternal);
    EXPECT_EQ(controller->GetChannel(0)->GetBase()->GetExternalSource(), nullptr);
    EXPECT_EQ(queue->GetUpdaterCount(), 0u);
}

// A keyed "LightColor" channel colours a light reference node through an attribute outlet.
TEST_F(AttributeControllerTest, AKeyedLightColorColoursALightNode) {
    cKRAutoRef<cILightRefNode> lamp;
    ASSERT_TRUE(KRCreateInstance(cLightRefNode::kCLSID, lamp.Receive()));
    cKRAutoRef<cIStandardLight> light;
    ASSERT_TRUE(KRCreateInstance(kAttributeTestPointLight, light.Receive()));
    // White at the start, so that a channel that writes nothing is noticed: at each time checked,
    // at least two components differ from 1.
    light->SetColor({1, 1, 1});
    light->SetRange(2);
    lamp->SetLight(light);
    cKRAutoRef<cICompositionTreeNode> lampNode;
    // The tree takes children by their node interface, which is also the one used below to read
    // the attribute back.
    lamp->QueryInterface(cICompositionTreeNode::kIID, lampNode.ReceiveVoid());
    character->AddChild(lampNode);
    // The lamp itself is never given a name. The target and channel names must fit the owner and
    // attribute names that the light node reports for its colour.
    auto clip = AttributeClip(
        {{7, "lightsGroup",
          {AttributeChannel("color", kAttributeTestLightColor, GetChannelTypeF3(),
                            {{0, {0, 0, 0}}, {1000, {1.0f, 0.5f, 0.25f}}})}}});
    cKRAutoRef<cIAnimNode> player = Play(clip);
    cIAnimController* controller = ControllerOf<cIAnimAttributeController>(player);
    ASSERT_NE(controller, nullptr);
    ASSERT_EQ(controller->GetChannelCount(), 1u);
    // Time 500 lies halfway between black and the last key, so half of each component is due: 0.5,
    // 0.25 and 0.125. At 1000 the full key value is due.
    for (const auto& [time, scale] : {std::pair{500, 0.5f}, {1000, 1.0f}}) {
        queue->Update(time, 0, true, false, 0);
        cKRTypedFloat3 color;
        // Reads the colour back from the node and not from the channel or its outlet, so the whole
        // way from key to light is covered.
        lampNode->GetAttribute(&color, kAttributeTestLightColor, 0);
        EXPECT_NEAR(color.values[0], 1.0f * scale, 1e-5f) << time;
        EXPECT_NEAR(color.values[1], 0.5f * scale, 1e-5f) << time;
        EXPECT_NEAR(color.values[2], 0.25f * scale, 1e-5f) << time;
    }
    character->RemoveChild(lampNode);
}

}  // namespace
