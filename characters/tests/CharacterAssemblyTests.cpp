/*
 * Checks how a character builder turns part lists into skins on a model, and the choices around
 * that: skeleton, slots, materials, face texture, fat weight and part cache. The fixture puts
 * meshes and materials into the resource manager under keys, the builder is given those keys, and
 * the tests read the result back from the model as skin extensions, shapes below bones and name
 * pairs. Parts and definitions must be put in place before the builder call that looks them up.
 * Skins are told apart by their user value, which comes from the mesh's resource node.
 */
#include "animation/choreo/ChoreoQueue.h"
#include "characters/builder/NQCharacterPartCache.h"
#include "characters/skin/NQSkinComposition.h"
#include "catalogs/parts/NQPartOverride.h"
#include "materials/definitions/MaterialDefinition.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"
#include "scenegraph/api/SGMaterialsInterfaces.h"
#include "characters/tests/CharacterSelectionSupport.h"
#include "framework/com/KRCOM.h"
#include "materials/KRMaterialsLibrary.h"
#include "scenegraph/extensions/BoneDataExtension.h"
#include "scenegraph/extensions/IExtension.h"
#include "scenegraph/extensions/ISkinExtension.h"
#include "scenegraph/nodes/IResourceNode.h"
#include "scenegraph/nodes/IShapeRefNode.h"
#include "scenegraph/nodes/ITransformNode.h"
#include "scenegraph/nodes/ResourceNode.h"
#include "scenegraph/nodes/SGShapeRefSearch.h"
#include "scenegraph/nodes/ShapeRefNode.h"
#include "scenegraph/nodes/TransformNode.h"
#include "scenegraph/persist/KRSceneGraphCOMDirector.h"
#include "scenegraph/persist/SGResourceNames.h"
#include "scenegraph/persist/SGResource.h"
#include "scenegraph/resources/Shape.h"
#include "scenegraph/walks/SGNodeSearch.h"
#include "scenegraph/nodes/SGQueryAs.h"
#include "scenegraph/skins/SGSkinBinding.h"

#include <iterator>
#include <map>
#include <string>
#include <vector>

// A named namespace: the check build compiles test files together in batches.
namespace characterassemblytest {

using NodeRef = cKRAutoRef<cICompositionTreeNode>;

// The check is an EXPECT because an ASSERT returns without a value and does not compile in a
// function that returns one. The other helpers that return something do the same.
NodeRef Transform(const char* name) {
    NodeRef node;
    EXPECT_TRUE(KRCreateInstance(cTransformNode::kCLSID, node.Receive()));
    node->SetName(name);
    return node;
}

cKRAutoRef<cIKRUnknown> NewShape() {
    return cKRAutoRef<cIKRUnknown>(cShape::Create());
}

// A shape reference node showing the shape, as a child of parent.
cIShapeRefNode* AddHolder(cICompositionTreeNode* parent, cIKRUnknown* shape) {
    NodeRef holder;
    EXPECT_TRUE(KRCreateInstance(cShapeRefNode::kCLSID, holder.Receive()));
    EXPECT_TRUE(parent->AddChild(holder));
    cKRAutoRef<cIShapeRefNode> refs = SGQueryAs<cIShapeRefNode>(holder.Get());
    // A null shape leaves the holder empty, for tests in which the builder has to fill it.
    if (shape) refs->AddShape(shape);
    // The local references end here, so the raw pointer is good for as long as the parent keeps
    // its child.
    return refs.Get();
}

// Lists the shapes of one shape reference node, the one FindShapeRefNode returns for the node; a
// second holder below the same bone would not be counted. Without a holder the list is empty. The
// pointers carry no references.
std::vector<cIKRUnknown*> ShapesBelow(cICompositionTreeNode* node) {
    std::vector<cIKRUnknown*> shapes;
    cKRAutoRef<cIShapeRefNode> refs = SGQueryAs<cIShapeRefNode>(FindShapeRefNode(node));
    if (refs) refs->GetShapes(&shapes);
    return shapes;
}

// FindSkin starts from the first skin when given null and otherwise goes on after the skin it is
// given, until it returns null.
uint32_t SkinCount(cIObjectGraphNode* node) {
    uint32_t count = 0;
    for (cISkinExtension* skin = FindSkin(node, nullptr); skin; skin = FindSkin(node, skin)) ++count;
    return count;
}

// Returns the first skin whose user value is the kind, or null. With two skins of one kind, as top
// and bottom have, the second is not reached.
cISkinExtension* SkinOfKind(cIObjectGraphNode* node, uint32_t kind) {
    for (cISkinExtension* skin = FindSkin(node, nullptr); skin; skin = FindSkin(node, skin))
        if (skin->GetUserValue() == kind) return skin;
    return nullptr;
}

// A framework with the scene graph's classes, parts whose meshes are resource nodes in the
// manager's cache, and a model whose bones carry the meshes' node names.
class CharacterAssembly : public CharacterSelectionTest {
protected:
    void SetUp() override {
        // The base set-up comes first, since the framework and manager used below belong to it.
        CharacterSelectionTest::SetUp();
        // A static initializer runs once per process, so the library is linked and the director
        // added one time however many tests use the fixture. The steps after it run for each test,
        // on that test's framework.
        static const bool linked = [] {
            KRLinkMaterialsLibrary();
            KRGetCOMDirector()->AddDirector(GetKRSceneGraphCOMDirector());
            return true;
        }();
        ASSERT_TRUE(linked);
        ASSERT_TRUE(GetKRSceneGraphCOMDirector()->OnStart(mFrameWork->GetCOM()));
        ASSERT_TRUE(mFrameWork->StartServices(1));
        mModel = Transform("model");
        // PutPart names a mesh node after one of these bones, and the shape is expected on the
        // bone of that name.
        for (const char* bone : {"spine", "head"}) ASSERT_TRUE(mModel->AddChild(Transform(bone)));
    }
    void TearDown() override {
        // The model is let go while the services still run; the base tear-down comes last, as it
        // undoes what the base set-up made.
        mModel.Reset();
        mFrameWork->StopServices(1);
        CharacterSelectionTest::TearDown();
    }
    // A resource node in the manager's cache under key; its user value is the skin kind.
    NodeRef PutCollection(const cKRResKey& key, uint32_t kind) {
        cKRAutoRef<cIResourceNode> collection(static_cast<cIResourceNode*>(cResourceNode::Create()));
        collection->SetUserValue(kind);
        // The node is registered while still empty. PutPart adds the mesh to it afterwards through
        // the returned reference, which is the same object.
        EXPECT_TRUE(mManager->GetBase()->AddResourceWithKey(key, collection->GetSGResource()->GetPersistResource()));
        return NodeRef(collection.Get());
    }
    // A part of the slot whose mesh (present once the package is opened) puts a new shape on the model's bone.
    cIKRUnknown* PutPart(uint32_t instance, uint32_t slot, uint16_t category, uint32_t kind, const char* bone,
                         uint32_t flags = 0) {
        // Kept so that a test can add overrides to the part right after this call.
        mLastSkin = AddSkin(instance, uint8_t(slot), category, flags);
        NodeRef collection = PutCollection(MeshKey(instance), kind);
        NodeRef node = Transform(bone);
        EXPECT_TRUE(collection->AddChild(node));
        // The fixture holds the shape, so the raw pointer returned below stays valid for
        // comparisons until the test ends.
        mShapes.push_back(NewShape());
        AddHolder(node, mShapes.back());
        return mShapes.back().Get();
    }

    // A material definition known to the material manager and, by its key, to the
    // resource manager.
    cKRResKey PutDefinition(uint32_t instance, const char* name, const char* type) {
        cKRAutoRef<cMaterialDefinition> definition(new cMaterialDefinition);
        auto* material = static_cast<cIMaterialDefinition*>(definition.Get());
        material->SetName(name);
        material->SetMaterialType(type);
        // The base texture name is derived from the definition's name: "elderface" gets
        // "elderface-base", which the face texture test expects back.
        material->SetProperty("stdMatBaseTextureName", (std::string(name) + "-base").c_str());
        GetSGMaterialManager()->RegisterDefinition(material, 2);
        const cKRResKey key{0x49596978, kPartGroup, instance, 0};
        EXPECT_TRUE(mManager->GetBase()->AddResourceWithKey(key, definition->GetPersistResource()));
        return key;
    }
    // Ties a subset of the part's mesh to a material by resource key, so the definition has to be
    // in the resource manager under that key, as PutDefinition leaves it.
    static void AddOverride(cNQPartItemSkin* skin, const char* subset, const cKRResKey& material) {
        cKRAutoRef<cNQPartOverride> entry(new cNQPartOverride);
        entry->SetSubset(subset);
        entry->SetResourceKey(material);
        skin->AddOverride(entry);
    }
    // Each pair is the material name, then the subset it is bound to. The skin's order is kept, so
    // comparing two lists also checks the order of binding.
    static std::vector<std::pair<std::string, std::string>> NamePairs(cISkinExtension* skin) {
        std::vector<std::pair<std::string, std::string>> pairs;
        for (uint32_t i = 0; i < skin->GetNamePairCount(); ++i)
            pairs.emplace_back(skin->GetNamePairFirst(i), skin->GetNamePairSecond(i));
        return pairs;
    }

    NodeRef mModel;
    std::vector<cKRAutoRef<cIKRUnknown>> mShapes;
    // The skin of the latest PutPart call. The next PutPart replaces it, while a direct AddSkin
    // does not, so overrides go on before another part is put.
    cNQPartItemSkin* mLastSkin = nullptr;
};

TEST_F(CharacterAssembly, EachLifeStageGetsItsSkeletonAndStretch) {
    struct sCase {
        uint8_t age;
        const char* skeleton;
        float stretch;
    };
    // Four ages share "auskel_cres", and of those only 0x04 is given a stretch other than 1.
    const sCase cases[] = {{0x01, "puskel_cres", 1.0f}, {0x02, "cuskel_cres", 1.0f}, {0x04, "auskel_cres", 0.94f},
                           {0x08, "auskel_cres", 1.0f}, {0x10, "auskel_cres", 1.0f}, {0x20, "buskel_cres", 1.0f},
                           {0x40, "auskel_cres", 1.0f}};
    for (const sCase& c : cases) {
        mBuilder->SetAge(c.age);
        // A value no case expects, so that a result of 1.0 shows ChooseSkeleton wrote it and did
        // not just leave it alone.
        mBuilder->SetStretch(2.0f);
        mBuilder->ChooseSkeleton();
        cKRResKey expected;
        ASSERT_TRUE(SGResourceNameToKey(&expected, c.skeleton, 0, nullptr));
        EXPECT_EQ(*mBuilder->GetSkeletonKey(), expected) << int(c.age);
        EXPECT_EQ(mBuilder->GetSkeletonKey()->mType, 0xe519c933u) << int(c.age);
        EXPECT_FLOAT_EQ(mBuilder->GetStretch(), c.stretch) << int(c.age);
    }
}

// Slot 0x08 is the full body, 0x04 the top and 0x10 the bottom. From 0x3f the builder gives 0x2b
// (0x04 and 0x10 removed) for a full body or 0x33 (0x04 and 0x08 removed) for top and bottom. In
// the result 0x10 stands for both halves, so no row expects 0x04.
TEST_F(CharacterAssembly, FullBodyOrTopAndBottomFollowTheListsAndTheLifeStage) {
    struct sCase {
        uint8_t age;
        std::vector<uint32_t> byteLists;
        std::vector<uint32_t> lists;
        bool preferBytes;
        uint32_t asked;
        uint32_t expected;
    };
    // Lists for both top and bottom give 0x33 at ages 0x01 and 0x08 alike. With one half listed,
    // or nothing, the age decides: 0x08 gives 0x33, while 0x01 and 0x20 give 0x2b. A full body
    // list alone turns age 0x08 to 0x2b, and as a preferred byte list it also wins over ordinary
    // lists for both halves.
    const sCase cases[] = {
        // No byte lists.
        {0x08, {}, {0x04, 0x10}, true, 0x3f, 0x33},
        {0x01, {}, {0x04}, true, 0x3f, 0x2b},
        {0x08, {}, {0x04}, true, 0x3f, 0x33},
        {0x20, {}, {}, true, 0x3f, 0x2b},
        {0x08, {}, {0x08}, true, 0x3f, 0x2b},
        {0x01, {}, {0x04, 0x10}, true, 0x3f, 0x33},
        // Byte lists.
        {0x01, {0x08, 0x04, 0x10}, {}, true, 0x3f, 0x33},
        {0x20, {0x08, 0x04, 0x10}, {}, true, 0x3f, 0x33},
        {0x08, {0x08}, {0x04, 0x10}, true, 0x3f, 0x2b},
        {0x01, {0x04}, {}, true, 0x3f, 0x2b},
        {0x08, {0x04}, {}, true, 0x3f, 0x33},
        {0x01, {0x04, 0x10}, {}, true, 0x3f, 0x33},
        {0x20, {0x10}, {}, true, 0x3f, 0x2b},
        {0x08, {0x10}, {}, true, 0x3f, 0x33},
        // Byte lists count only while preferred.
        {0x08, {0x08}, {}, false, 0x3f, 0x33},
        // Without the full body asked there is no choice; top and bottom go together.
        {0x01, {}, {}, true, 0x14, 0x10},
        {0x08, {}, {}, true, 0x0c, 0x10},
    };
    // One key serves all lists, because the choice depends on which slots have an entry and not on
    // the part itself.
    const cKRResKey key = PartKey(1);
    for (const sCase& c : cases) {
        // The builder is shared by all cases, so a list left from the case before would change the
        // choice.
        mBuilder->ClearPartLists();
        mBuilder->SetAge(c.age);
        mBuilder->SetPreferByteLists(c.preferBytes);
        for (uint32_t slot : c.byteLists) mBuilder->AddPartByte(slot, 0x01, key);
        for (uint32_t slot : c.lists) mBuilder->AddPart(slot, 0x01, key);
        EXPECT_EQ(mBuilder->ChooseAssemblySlots(0x01, c.asked), c.expected)
            << "age " << int(c.age) << " bytes " << c.byteLists.size() << " lists " << c.lists.size();
    }
}

TEST(CharacterPartCache, TheTwelfthKeyEvictsTheOldestStampAndElevenAreKept) {
    cNQCharacterPartCache cache;
    auto key = [](uint32_t i) { return cKRResKey{1, 2, i, 0}; };
    // Eleven keys fill the cache. The contents are null since the test looks at keys and count
    // alone.
    for (uint32_t i = 0; i < 11; ++i) cache.Store(key(i), nullptr, nullptr);
    EXPECT_EQ(cache.GetCount(), 11u);
    // Key 0 is used again, so key 1 is now the oldest; storing a cached key evicts nothing.
    cache.Touch(*cache.Find(key(0)));
    cache.Store(key(5), nullptr, nullptr);
    EXPECT_EQ(cache.GetCount(), 11u);
    // A twelfth key goes in and one goes out, so the count stays at 11. Key 1 is the one to go, as
    // key 0 was touched after it was stored.
    cache.Store(key(11), nullptr, nullptr);
    EXPECT_EQ(cache.GetCount(), 11u);
    EXPECT_FALSE(cache.Contains(key(1)));
    for (uint32_t i : {0u, 2u, 5u, 10u, 11u}) EXPECT_TRUE(cache.Contains(key(i))) << i;
}

TEST_F(CharacterAssembly, APartOutsideTheCategoryIsSkippedUnlessTryOnIsAsked) {
    cIKRUnknown* shape = PutPart(1, 0x20, 0x02, 5, "head");
    const std::vector<cKRResKey> keys = {PartKey(1)};
    // The part has category 0x02 and the call asks for 0x01, so nothing is attached and the result
    // is null.
    EXPECT_EQ(mBuilder->AttachPartList(keys, mModel, 0x01, 0x20, false), nullptr);
    EXPECT_EQ(SkinCount(mModel), 0u);

    // The 0x400 bit added to the same category lets the part through.
    cISkinExtension* skin = mBuilder->AttachPartList(keys, mModel, 0x01 | 0x400, 0x20, false);
    ASSERT_NE(skin, nullptr);
    EXPECT_STREQ(skin->GetSkinName(), "0");
    // The kind comes from the mesh's resource node, where PutPart stored it, and not from the
    // part.
    EXPECT_EQ(skin->GetUserValue(), 5u);
    const auto shapes = ShapesBelow(FindNodeByName("head", mModel, -1));
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(shapes[0], shape);
    // The same part and category attach without the flag.
    EXPECT_NE(mBuilder->AttachPartList(keys, mModel, 0x02, 0x20, false), nullptr);
}

TEST_F(CharacterAssembly, ACachedPartSkinTakenOffComesBackWithItsShapes) {
    cIKRUnknown* shape = PutPart(1, 0x20, 0x01, 5, "head");
    // The model is set before the first attach because the cache belongs to one model: setting
    // another empties it, as the end of this test shows.
    mBuilder->SetModelObject(mModel);
    mBuilder->SetCacheEnabled(true);
    const std::vector<cKRResKey> keys = {PartKey(1)};
    cISkinExtension* skin = mBuilder->AttachPartList(keys, mModel, 0x01, 0x20, false);
    ASSERT_NE(skin, nullptr);
    EXPECT_TRUE(mBuilder->GetPartCache().Contains(PartKey(1)));
    // The test's own reference keeps the skin's address from being reused, so the pointer
    // comparison below proves the same skin came back and not a new one in its place.
    cKRAutoRef<cISkinExtension> held(skin);

    mBuilder->RemoveSkinsOfKind(mModel, 5);
    EXPECT_EQ(SkinCount(mModel), 0u);
    cICompositionTreeNode* head = FindNodeByName("head", mModel, -1);
    // Taking the skin off also takes its shapes from the bone, though the cache still has the
    // skin.
    EXPECT_TRUE(ShapesBelow(head).empty());

    EXPECT_EQ(mBuilder->AttachPartList(keys, mModel, 0x01, 0x20, false), skin);
    EXPECT_EQ(SkinCount(mModel), 1u);
    EXPECT_EQ(ShapesBelow(head), std::vector<cIKRUnknown*>{shape});
    // The shape is attached once, so coming back from the cache did not add a second attachment.
    EXPECT_EQ(skin->GetAttachmentCount(), 1u);

    // Another model empties the cache: the skin is destroyed, not kept.
    mBuilder->SetModelObject(Transform("other"));
    EXPECT_EQ(mBuilder->GetPartCache().GetCount(), 0u);
    mBuilder->RemoveSkinsOfKind(mModel, 5);
    EXPECT_TRUE(ShapesBelow(head).empty());
}

TEST_F(CharacterAssembly, WithoutASkinPartTheFaceIsTheMannequinAndIsAskedForAgain) {
    mBuilder->SetAge(0x40);
    EXPECT_EQ(mBuilder->GetFaceBaseTextureName(), "uuface-mannequin-uu");
    EXPECT_EQ(mBuilder->GetFaceBaseTextureName(), "uuface-mannequin-uu");
    // Two calls made two searches: the mannequin name is a fallback and is not remembered. A name
    // found in a material is, as the later test with a single search shows.
    ASSERT_EQ(mCatalog->searches.size(), 2u);
    for (const auto& search : mCatalog->searches) {
        // The builder's age is 0x40, yet the catalog is asked for 0x08.
        EXPECT_EQ(search.ages, 0x08);
        EXPECT_EQ(search.outfit, 0x02);
        EXPECT_EQ(search.category, 0x80);
    }
}

TEST_F(CharacterAssembly, TheBaseNodeIsACopyOfTheSkeletonWithoutItsShapes) {
    mBuilder->SetAge(0x04);
    // The skeleton must be chosen first, since its key is where the test's skeleton is stored
    // next.
    mBuilder->ChooseSkeleton();
    NodeRef skeleton = PutCollection(*mBuilder->GetSkeletonKey(), 0);
    cKRAutoRef<cIKRUnknown> shape = NewShape();
    for (const char* arm : {"l_upperarm", "r_upperarm"}) {
        NodeRef bone = Transform(arm);
        ASSERT_TRUE(skeleton->AddChild(bone));
        // Both arms show the same shape, so its removal has to work for each holder that uses it.
        AddHolder(bone, shape);
        cKRAutoRef<cIExtension> data;
        ASSERT_TRUE(KRCreateInstance(cBoneDataExtension::kCLSID, data.Receive()));
        ASSERT_TRUE(bone->AddExtension(data));
    }
    NodeRef base;
    mBuilder->BuildBaseNode(base.Receive());
    ASSERT_TRUE(base);
    EXPECT_NE(base.Get(), skeleton.Get());
    for (const char* arm : {"l_upperarm", "r_upperarm"}) {
        cICompositionTreeNode* copied = FindNodeByName(arm, base, 14);
        ASSERT_NE(copied, nullptr) << arm;
        EXPECT_TRUE(ShapesBelow(copied).empty()) << arm;
        // The original keeps its shapes: they are taken from the copy, and the skeleton in the
        // manager can serve again.
        EXPECT_EQ(ShapesBelow(FindNodeByName(arm, skeleton, 14)).size(), 1u) << arm;
        cKRAutoRef<cIBoneDataExtension> data;
        ASSERT_TRUE(copied->FindExtension(cIBoneDataExtension::kIID, data.ReceiveVoid(), nullptr));
        // The value is read from the copied bone's extension, so the bone data has to come along
        // with the node.
        EXPECT_EQ(data->GetAxisM(), 1) << arm;
    }
    EXPECT_EQ(SkinCount(base), 0u);
}

TEST_F(CharacterAssembly, WithoutASkeletonThereIsNoBaseNode) {
    mBuilder->ChooseSkeleton();
    // The reference starts out with a node in it, so a null afterwards shows the caller is not
    // left with an old base.
    NodeRef base = Transform("stale");
    mBuilder->BuildBaseNode(base.Receive());
    EXPECT_FALSE(base);
}

TEST_F(CharacterAssembly, AnAdultDescriptionAssemblesSkinsForHairBodyTopWithBottomAndSlot32) {
    struct sPart {
        uint32_t slot;
        uint32_t kind;
        const char* bone;
    };
    // Three parts go to "spine" and two to "head", which gives the shape counts of 3 and 2 below.
    // Slot 0x08 has no part, although the mask 0x3f asks for it.
    const sPart parts[] = {{0x01, 10, "head"}, {0x02, 9, "spine"}, {0x04, 3, "spine"}, {0x10, 3, "spine"},
                           {0x20, 5, "head"}};
    for (uint32_t i = 0; i < std::size(parts); ++i) {
        // Instances start at 1, and the key added to the list must be built from the same number
        // as the part.
        PutPart(i + 1, parts[i].slot, 0x01, parts[i].kind, parts[i].bone);
        mBuilder->AddPart(parts[i].slot, 0x01, PartKey(i + 1));
    }
    // The assembly tests open the package before AssembleParts; those that call AttachPartList
    // directly do without it.
    OpenPackage();
    mBuilder->AssembleParts(mModel, -1, 0x3f, true, false);
    // Top and bottom are assembled together, as two skins of one kind.
    std::map<uint32_t, uint32_t> kinds;
    for (cISkinExtension* skin = FindSkin(mModel, nullptr); skin; skin = FindSkin(mModel, skin))
        ++kinds[skin->GetUserValue()];
    // Five skins of four kinds: kind 3 appears twice, once for slot 0x04 and once for 0x10.
    EXPECT_EQ(kinds, (std::map<uint32_t, uint32_t>{{3, 2}, {5, 1}, {9, 1}, {10, 1}}));
    EXPECT_EQ(ShapesBelow(FindNodeByName("spine", mModel, -1)).size(), 3u);
    EXPECT_EQ(ShapesBelow(FindNodeByName("head", mModel, -1)).size(), 2u);

    // Assembling again with replace leaves one set of skins and shapes.
    mBuilder->AssembleParts(mModel, -1, 0, true, false);
    // A second set on top of the first would make 10 skins, and 6 shapes on the spine.
    EXPECT_EQ(SkinCount(mModel), 5u);
    EXPECT_EQ(ShapesBelow(FindNodeByName("spine", mModel, -1)).size(), 3u);
    // A null model does nothing.
    mBuilder->AssembleParts(nullptr, -1, 0, true, false);
}

TEST_F(CharacterAssembly, AttachSkinBindsTheShapeToTheFirstShapeReferenceBelowTheSource) {
    NodeRef source = Transform("source");
    NodeRef bone = Transform("bone");
    ASSERT_TRUE(source->AddChild(bone));
    // The holder is empty and sits below the source, not the model. The skin goes on the model
    // while its shape goes to this holder.
    AddHolder(bone, nullptr);
    cKRAutoRef<cIKRUnknown> first = NewShape(), second = NewShape();
    mBuilder->AttachSkin(mModel, source, first, 7, "old", false);
    // The last argument asks for replacement: the earlier skin of kind 7 goes, and its shape
    // leaves both the attachments and the holder.
    mBuilder->AttachSkin(mModel, source, second, 7, "new", true);
    ASSERT_EQ(SkinCount(mModel), 1u);
    cISkinExtension* skin = SkinOfKind(mModel, 7);
    ASSERT_NE(skin, nullptr);
    EXPECT_STREQ(skin->GetSkinName(), "new");
    ASSERT_EQ(skin->GetAttachmentCount(), 1u);
    EXPECT_EQ(skin->GetAttachmentChild(0), second.Get());
    EXPECT_EQ(ShapesBelow(bone), std::vector<cIKRUnknown*>{second.Get()});
}

TEST_F(CharacterAssembly, OverrideMaterialsAreBoundBySubsetAndSkinLayersComposedOverTheBodysBase) {
    using tPairs = std::vector<std::pair<std::string, std::string>>;
    // A bottom whose material is a standard one: bound to "bottom" through "top".
    PutPart(1, 0x10, 0x01, 3, "spine");
    AddOverride(mLastSkin, "bottom", PutDefinition(101, "pants_mat", "StandardMaterial"));
    cISkinExtension* bottom = mBuilder->AttachPartList({PartKey(1)}, mModel, 0x01, 0x10, false);
    ASSERT_NE(bottom, nullptr);
    // One override gives two pairs, with "top" ahead of "bottom".
    EXPECT_EQ(NamePairs(bottom), (tPairs{{"pants_mat", "top"}, {"pants_mat", "bottom"}}));

    // A body whose material is a skin layer: composed over the naked body's material.
    PutPart(2, 0x02, 0x01, 9, "spine");
    AddOverride(mLastSkin, "body", PutDefinition(102, "tattoo", "ZumSkin"));
    // The naked body has category 0x80 and no mesh, as only its material is needed here. Listing
    // it with AddPart below lets the builder find it.
    cNQPartItemSkin* naked = AddSkin(3, 0x02, 0x80);
    AddOverride(naked, "skin", PutDefinition(103, "skinbase", "StandardMaterial"));
    mBuilder->AddPart(0x02, 0x80, PartKey(3));
    cISkinExtension* body = mBuilder->AttachPartList({PartKey(2)}, mModel, 0x01, 0x02, false);
    ASSERT_NE(body, nullptr);
    // The base comes first and the layer over it; the order is part of the composed name.
    const std::string composite = NQMakeCompositeName({"skinbase", "tattoo"});
    // The composite is the single pair, so the layer is not bound under its own name as well.
    EXPECT_EQ(NamePairs(body), (tPairs{{composite, "body"}}));
    EXPECT_TRUE(GetSGMaterialManager()->DefinitionExists(composite.c_str()));
}

TEST_F(CharacterAssembly, TheFatWeightIsOneOnlyForFitnessTwoAndNeedsAChoreographyQueue) {
    mBuilder->SetFitness(2);
    // Neither a model without a queue nor a null model may fail; these two calls have no result to
    // check.
    mBuilder->ApplyFatMorphs(mModel);
    mBuilder->ApplyFatMorphs(nullptr);
    cKRAutoRef<cIKRUnknown> made(cChoreoQueue::Create());
    cKRAutoRef<cIChoreoQueue> queue = SGQueryAs<cIChoreoQueue>(made.Get());
    ASSERT_TRUE(queue);
    // The same object answers both as queue and as extension, so the weight can be read through
    // the queue after the model has been given the extension.
    ASSERT_TRUE(mModel->AddExtension(SGQueryAs<cIExtension>(made.Get())));
    // Fitness 2 goes first, so the case for 0 proves that the weight is set back from 1 and not
    // merely left unset.
    for (const auto& [fitness, weight] : {std::pair{2u, 1.0f}, std::pair{0u, 0.0f}, std::pair{1u, 0.0f}}) {
        mBuilder->SetFitness(fitness);
        mBuilder->ApplyFatMorphs(mModel);
        // A start value outside the expected ones shows up if the queue does not fill it in.
        float value = -1.0f;
        ASSERT_TRUE(queue->GetIKTargetMorphWeight("_fat", &value)) << fitness;
        EXPECT_EQ(value, weight) << fitness;
    }
}

TEST_F(CharacterAssembly, TheFaceBaseTextureComesFromTheNakedBodysMaterialAndIsRemembered) {
    mBuilder->SetAge(0x40);
    // No mesh is put for this part, because the face texture is taken from the override's material
    // alone.
    cNQPartItemSkin* body = AddSkin(1, 0x02, 0x80);
    AddOverride(body, "body", PutDefinition(101, "elderface", "ZumSkin"));
    EXPECT_EQ(mBuilder->GetFaceBaseTextureName(), "elderface-base");
    EXPECT_EQ(mBuilder->GetFaceBaseTextureName(), "elderface-base");
    // The second call is answered from memory, without another catalog search.
    EXPECT_EQ(mCatalog->searches.size(), 1u);
}

TEST_F(CharacterAssembly, AnotherBuildersPartCacheIsCopied) {
    PutPart(1, 0x20, 0x01, 5, "head");
    mBuilder->SetModelObject(mModel);
    mBuilder->SetCacheEnabled(true);
    ASSERT_NE(mBuilder->AttachPartList({PartKey(1)}, mModel, 0x01, 0x20, false), nullptr);
    auto other = MakeItem<cNQCharacterBuilder>();
    other->CopyPartCache(mBuilder.Get());
    EXPECT_TRUE(other->GetPartCache().Contains(PartKey(1)));
    other->CopyPartCache(nullptr);
    // A null source leaves the earlier copy as it was and does not empty it.
    EXPECT_EQ(other->GetPartCache().GetCount(), 1u);
    // Turning the cache off empties it.
    mBuilder->SetCacheEnabled(false);
    EXPECT_EQ(mBuilder->GetPartCache().GetCount(), 0u);
}

TEST_F(CharacterAssembly, AnEldersBodyBindsEachOverrideByNameInItsGroupAtOnce) {
    mBuilder->SetAge(0x40);
    PutPart(1, 0x02, 0x01, 9, "spine");
    AddOverride(mLastSkin, "body", PutDefinition(101, "elderbody", "StandardMaterial"));
    cISkinExtension* body = mBuilder->AttachPartList({PartKey(1)}, mModel, 0x01, 0x02, false);
    ASSERT_NE(body, nullptr);
    // At age 0x40 the first half of the pair has a prefix ahead of the definition's name, while
    // the standard material in the override test is bound under its plain name.
    EXPECT_EQ(NamePairs(body), (std::vector<std::pair<std::string, std::string>>{{"#0x7f001234!elderbody", "body"}}));
}

TEST_F(CharacterAssembly, ASlotWhosePartsAttachNothingFallsBackToTheCatalogDefault) {
    // Part 1 is in the package but its mesh is no collection; part 2 is the default.
    AddSkin(1, 0x20, 0x01);
    cIKRUnknown* shape = PutPart(2, 0x20, 0x01, 5, "head", 0x04);
    // Part 1 alone is listed. Part 2 is known just to the catalog, so a skin of kind 5 on the
    // model can have come from nowhere but the fallback.
    mBuilder->AddPart(0x20, 0x01, PartKey(1));
    OpenPackage();
    mBuilder->AssembleParts(mModel, 0x01, 0x20, false, false);
    ASSERT_EQ(SkinCount(mModel), 1u);
    EXPECT_NE(SkinOfKind(mModel, 5), nullptr);
    EXPECT_EQ(ShapesBelow(FindNodeByName("head", mModel, -1)), std::vector<cIKRUnknown*>{shape});
}

}  // namespace characterassemblytest
