// The shader-controller base (interfaces, hashing, equality, sharing) and the context
// predicate that refuses render shader contexts a pass cannot draw with.
#include "graphics/shaders/KRGraphic4VertexFormatRegistry.h"
#include "materials/manager/KRSceneGraphMaterialManager.h"
#include "materials/shaders/ShaderControllerClasses.h"
#include "materials/shaders/ShaderControllerContextPredicate.h"
#include "materials/tests/MaterialTestSupport.h"
#include "math/KRHash.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

namespace {

using Predicate = cShaderControllerContextPredicate;

// Casts the pointer from Create() down in two static steps, through cIShaderController to the
// concrete class, so tests can reach both the parameter setters and the controller methods. The
// returned reference is the only one held: a test below expects a count of 1.
cKRAutoRef<Predicate> NewPredicate() {
    cKRAutoRef<Predicate> predicate(static_cast<Predicate*>(static_cast<cIShaderController*>(Predicate::Create())));
    return predicate;
}

// Light fields as running totals over types 0..11, and the flags word.
cKRRenderShaderContext Context(std::initializer_list<uint32_t> counts, uint32_t flags) {
    // A type's light count is its field minus the field before it. Context({0, 2, 1}, 0) stores 0,
    // 2, 3 and then 3 up to type 11, which reads as 2 lights of type 1, 1 of type 2 and none
    // after.
    cKRRenderShaderContext context;
    uint32_t total = 0, type = 0;
    for (uint32_t count : counts) context.SetLightField(type++, total += count);
    // Types past the list must repeat the last total; a zero here would make the running totals
    // fall.
    for (; type < 12; ++type) context.SetLightField(type, total);
    context.words[2] = flags;
    return context;
}

cKRAutoRef<nKRGraphic4::cIVertexFormat> PositionNormalFormat() {
    nKRGraphic4::cIVertexFormatRegistry* registry = nKRGraphic4::GetVertexFormatRegistry();
    // The registry gathers elements between BeginFormat and CommitFormat, so the calls must keep
    // this order. The result has pos:0 and norm:0 but no tc:0, which the element cases below rely
    // on.
    registry->BeginFormat();
    registry->AddElement(0, nKRGraphic4::kElementFloat3, nKRGraphic4::kComponentPos, 0);
    registry->AddElement(0, nKRGraphic4::kElementFloat3, nKRGraphic4::kComponentNorm, 0);
    cKRAutoRef<nKRGraphic4::cIVertexFormat> format;
    registry->CommitFormat(format.Receive());
    return format;
}

class ContextPredicateTest : public materialtest::MaterialFixture {};

// Table-driven: each case sets up a new predicate, validates it against one context and compares
// the verdict and the logged text with the table.
TEST_F(ContextPredicateTest, RefusalsAndTheirMessages) {
    cKRAutoRef<nKRGraphic4::cIVertexFormat> format = PositionNormalFormat();
    ASSERT_TRUE(format);
    const uint32_t vf = uint32_t(format->GetId());
    // Packs the format id into the flags word, since the predicate learns the vertex format from
    // the context alone.
    const uint32_t withFormat = cKRRenderShaderContext::MakeFlagsWord(0, vf, 0, 0, 0);
    // The refusal text quotes the format's own description, so the expected messages are built
    // from it at run time.
    cKRString formatText;
    format->ToText(&formatText);
    const std::string name = formatText.CStr();
    // Flag n is bit n of the flags word: the context with bit 0 set still lacks flag 1, and the
    // value 4 sets flag 2.
    struct sCase {
        const char* name;
        std::function<void(Predicate*)> require;
        cKRRenderShaderContext context;
        std::string message;  // empty: accepted
    } cases[] = {
        {"nothing required", [](Predicate*) {}, Context({3, 2, 1}, 0x7fffffff), ""},
        {"lights", [](Predicate* p) { p->SetLightCountRequirement(1, 1); }, Context({0, 2, 1}, 0),
         "...failed -- require 1 lights of type directional, have 2\n"},
        {"lights met", [](Predicate* p) { p->SetLightCountRequirement(2, 1); }, Context({0, 2, 1}, 0), ""},
        {"ambient", [](Predicate* p) { p->SetLightCountRequirement(0, 0); }, Context({1}, 0),
         "...failed -- require 0 lights of type ambient, have 1\n"},
        {"required element", [](Predicate* p) { p->AddElementRequirement(nKRGraphic4::kComponentTc, 0, 1); },
         Context({}, withFormat),
         "...failed -- vertex format " + name + " does not have required vertex format element tc:0\n"},
        {"unsupported element", [](Predicate* p) { p->AddElementRequirement(nKRGraphic4::kComponentNorm, 0, 0); },
         Context({}, withFormat), "...failed -- vertex format " + name + " has unsupported vertex format element norm:0\n"},
        {"element requirement 2 ignored",
         [](Predicate* p) {
             // Requirement 1 means the element must be present, 0 that it must be absent, and 2
             // asks nothing. The format has no tc:0, yet the case passes, because only the pos:0
             // requirement counts and it is met.
             p->AddElementRequirement(nKRGraphic4::kComponentTc, 0, 2);
             p->AddElementRequirement(nKRGraphic4::kComponentPos, 0, 1);
         },
         Context({}, withFormat), ""},
        {"required flag", [](Predicate* p) { p->SetFlagRequirement(1, 1); }, Context({}, withFormat | 1),
         "...failed -- render shader context does not have required flag 1 set\n"},
        {"unsupported flag", [](Predicate* p) { p->SetFlagRequirement(2, 0); }, Context({}, 4),
         "...failed -- render shader context has unsupported flag 2 set\n"},
        {"flags read bits 0-2 only", [](Predicate* p) { p->SetFlagRequirement(0, 0); }, Context({}, 0xfffffff8u), ""},
        {"flag and type out of range ignored",
         [](Predicate* p) {
             // Valid flags are 0 to 2 and valid light types 0 to 11. Had either call been stored,
             // this context with no flags and no lights would be refused.
             p->SetFlagRequirement(3, 1);
             p->SetLightCountRequirement(12, 5);
         },
         Context({}, 0), ""},
        {"transforms", [](Predicate* p) { p->SetPoseTransformsRequirement(2); },
         Context({}, cKRRenderShaderContext::MakeFlagsWord(2, 0, 0, 3, 0)),
         "...failed -- require 2 transforms, have 3\n"},
        {"morphs", [](Predicate* p) { p->SetMorphChannelsRequirement(0); },
         Context({}, cKRRenderShaderContext::MakeFlagsWord(4, 0, 0, 0, 5)),
         "...failed -- require 0 morph target channels, have 5\n"},
        {"render type", [](Predicate* p) { p->SetViewerRenderTypeRequirement(1); },
         Context({}, cKRRenderShaderContext::MakeFlagsWord(0, 0, 2, 0, 0)),
         "...failed -- require viewer render type 1, have 2\n"},
    };
    for (const sCase& c : cases) {
        // Requirements stay in the object, so a predicate reused between cases would carry over
        // the earlier ones.
        cKRAutoRef<Predicate> predicate = NewPredicate();
        c.require(predicate.Get());
        texturetest::MessageCapture messages;
        // The last argument turns messages on. The device is null because these checks need only
        // the context.
        const bool accepted = predicate->InitDeviceResourcesAndValidate(nullptr, c.context, false, true);
        EXPECT_EQ(accepted, c.message.empty()) << c.name;
        const std::string logged = messages.Text();
        if (c.message.empty()) {
            // Other log output is tolerated for an accepted context; only the word "failed" is
            // ruled out.
            EXPECT_EQ(logged.find("failed"), std::string::npos) << c.name << ": " << logged;
        } else {
            EXPECT_NE(logged.find("KRSceneGraphShaderControllers"), std::string::npos) << c.name << ": " << logged;
            EXPECT_NE(logged.find(c.message), std::string::npos) << c.name << ": " << logged;
            // The first and last occurrence coincide only when the word appears once, so a refusal
            // is reported a single time.
            EXPECT_EQ(logged.find("failed"), logged.rfind("failed")) << c.name << ": one message";
        }
        // Quiet without verbose.
        texturetest::MessageCapture quiet;
        // Validating the same object again must give the same verdict, with only the logging
        // changed.
        EXPECT_EQ(predicate->InitDeviceResourcesAndValidate(nullptr, c.context, false, false), c.message.empty());
        EXPECT_EQ(quiet.Text().find("failed"), std::string::npos) << c.name;
    }
}

TEST_F(ContextPredicateTest, AnswersItsInterfacesAndIsStatic) {
    cKRAutoRef<Predicate> predicate = NewPredicate();
    EXPECT_EQ(predicate->GetDynamicStateFlags(), 0);
    for (uint32_t iid : {cIKRUnknown::kIID, cIKRShareableRenderObject::kIID, cIShaderController::kIID,
                         cIShaderControllerContextPredicate::kIID}) {
        // Declared inside the loop so that each answered reference is released before the count is
        // checked.
        cKRAutoRef<cIKRUnknown> answer;
        EXPECT_TRUE(predicate->QueryInterface(iid, answer.ReceiveVoid())) << std::hex << iid;
    }
    EXPECT_EQ(predicate->GetRefCount(), 1u);
    // A raw pointer is needed here: an auto reference would release a reference that was never
    // added.
    void* sameClass = nullptr;  // the own-class test adds no reference
    EXPECT_TRUE(predicate->QueryInterface(0x2d2f66a9, &sameClass));
    EXPECT_EQ(predicate->GetRefCount(), 1u);
    EXPECT_FALSE(predicate->QueryInterface(0x2d2f66aa, &sameClass));
    // Made by class id through the scene-graph director.
    cKRAutoRef<cIShaderControllerContextPredicate> made;
    EXPECT_TRUE(KRCreateInstance(Predicate::kCLSID, made.Receive()));
}

TEST_F(ContextPredicateTest, HashesAreStableAndEqualityFollowsTheParameters) {
    const cKRRenderShaderContext context = Context({0, 1}, 0);
    auto make = [&](int32_t directional, bool element) {
        cKRAutoRef<Predicate> p = NewPredicate();
        p->SetLightCountRequirement(1, directional);
        // Requirement 2 never affects the verdict, but it is still a stored parameter, so it must
        // change the hash and break equality.
        if (element) p->AddElementRequirement(nKRGraphic4::kComponentPos, 0, 2);
        // An EXPECT, because ASSERT macros return void and cannot be used in a lambda that returns
        // a value.
        EXPECT_TRUE(p->InitDeviceResourcesAndValidate(nullptr, context, false, false));
        return p;
    };
    cKRAutoRef<Predicate> a = make(1, false), b = make(1, false), c = make(1, true);
    EXPECT_EQ(a->GetHash(), b->GetHash());
    EXPECT_NE(a->GetHash(), c->GetHash());
    EXPECT_TRUE(a->IsEqual(b.Get()));
    EXPECT_TRUE(a->IsEqual(a.Get()));
    EXPECT_FALSE(a->IsEqual(c.Get()));
    EXPECT_FALSE(a->IsEqual(nullptr));
    // The hash is the published mixes of the parameter words: no address takes part, so
    // every run gives the same value.
    const int32_t flags[3] = {2, 2, 2};
    // -1 marks a light type without a requirement, as 2 does for a flag. Only type 1 is then set,
    // to match make(1, false).
    int32_t lights[12];
    for (int32_t& l : lights) l = -1;
    lights[1] = 1;
    // The words are hashed as raw bytes, so their order and width are part of the expected value.
    // 0xffffffff is an unset -1 read as unsigned.
    const uint32_t words[6] = {0,
                               HashBytes(flags, sizeof flags, 0),
                               HashBytes(lights, sizeof lights, 0),
                               HashUint32(0xffffffffu),
                               HashUint32(0xffffffffu),
                               HashUint32(0xffffffffu)};
    EXPECT_EQ(a->GetHash(), cShaderControllerBase::CombineHash(0x2d2f66a8, HashBytes(words, sizeof words, 0)));
    // Pins down the mixing order: the second argument's hash goes in first, then the first
    // argument's.
    EXPECT_EQ(cShaderControllerBase::CombineHash(0x2d2f66a8, 0), HashUint64(HashUint32(0), HashUint32(0x2d2f66a8)));
}

TEST_F(ContextPredicateTest, EqualControllersShareOneInstanceThatLeavesThePoolWhenReleased) {
    AddSceneGraphSystem();
    cKRSceneGraphMaterialManager* manager = GetKRSceneGraphMaterialManager();
    // The pool may already hold objects, so later checks compare against this starting count.
    const size_t before = manager->GetSharedCount(false);
    const cKRRenderShaderContext context = Context({}, 0);
    cKRAutoRef<Predicate> first = NewPredicate(), second = NewPredicate();
    ASSERT_TRUE(first->InitDeviceResourcesAndValidate(nullptr, context, false, false));
    ASSERT_TRUE(second->InitDeviceResourcesAndValidate(nullptr, context, false, false));
    cKRAutoRef<cIShaderController> shared1, shared2;
    // ShareObject hands back the pooled instance equal to the one offered. The first predicate
    // finds no equal and becomes that instance; the second gets the first back and stays out of
    // the pool.
    ASSERT_TRUE(manager->ShareObject(first.Get(), cIShaderController::kIID, shared1.ReceiveVoid()));
    ASSERT_TRUE(manager->ShareObject(second.Get(), cIShaderController::kIID, shared2.ReceiveVoid()));
    EXPECT_EQ(shared1.Get(), static_cast<cIShaderController*>(first.Get()));
    EXPECT_EQ(shared2.Get(), shared1.Get());
    EXPECT_TRUE(first->IsShared());
    EXPECT_FALSE(second->IsShared());
    EXPECT_EQ(manager->GetSharedCount(false), before + 1);
    EXPECT_EQ(manager->GetSharedCount(true), 0u);
    // shared1, shared2 and first all refer to one object. The pool keeps no counted reference of
    // its own, or the object would outlive these three resets.
    shared1.Reset();
    shared2.Reset();
    first.Reset();  // the last reference: it leaves the pool
    EXPECT_EQ(manager->GetSharedCount(false), before);
    cKRAutoRef<cIShaderController> again;
    // With the first gone, the predicate turned away earlier now becomes the pooled instance,
    // which shows that no stale entry was left behind.
    ASSERT_TRUE(manager->ShareObject(second.Get(), cIShaderController::kIID, again.ReceiveVoid()));
    EXPECT_EQ(again.Get(), static_cast<cIShaderController*>(second.Get()));
    again.Reset();
    second.Reset();
    EXPECT_EQ(manager->GetSharedCount(false), before);
}

TEST(ShaderControllerClasses, EighteenClassesWithDistinctIds) {
    // Class ids and parameter interface ids go into one set, so a clash between the two kinds is
    // caught too: 18 classes with 2 ids each give 36.
    std::set<uint32_t> ids;
    for (const sShaderControllerClass& entry : kShaderControllerClasses) {
        EXPECT_TRUE(ids.insert(entry.classId).second) << entry.name;
        EXPECT_TRUE(ids.insert(entry.parameterIID).second) << entry.name;
    }
    EXPECT_EQ(ids.size(), 36u);
    ASSERT_NE(FindShaderControllerClass(Predicate::kCLSID), nullptr);
    EXPECT_EQ(FindShaderControllerClass(Predicate::kCLSID)->parameterIID, cIShaderControllerContextPredicate::kIID);
    EXPECT_EQ(FindShaderControllerClass(0xcd30a7c0)->parameterIID, 0xad30a7b6u);
    EXPECT_EQ(FindShaderControllerClass(0x12345678), nullptr);
}

}  // namespace
