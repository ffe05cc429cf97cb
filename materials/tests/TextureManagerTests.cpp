// The texture manager: names to indices, loading with the default-group retry,
// placeholders, reference counts and index reuse, sampling states, device events.
#include "materials/tests/TextureTestSupport.h"

#include "framework/com/KRCOMDirector.h"
#include "graphics/state/KRGraphic4StateValue.h"
#include "materials/textures/KRImageTextureInit.h"
#include "materials/textures/KRResourceTextureInit.h"
#include "materials/textures/KRSceneGraphTextureManager.h"
#include "scenegraph/imagesources/SGMissingTextureInit.h"
#include "resdb/persist/KRPersistCOMDirector.h"
#include "resdb/tests/MemorySegment.h"
#include "scenegraph/persist/KRSceneGraphCOMDirector.h"
#include "scenegraph/persist/KRSceneGraphResourceFactory.h"

#include <optional>
#include <vector>

using namespace texturetest;

namespace {

class TextureManagerTest : public TextureFixture {
protected:
    // Made once the name registry runs, as the scene graph's start makes it.
    void SetUp() override {
        // The base fixture has to run first, because the manager is constructed and started on top
        // of what it sets up.
        TextureFixture::SetUp();
        made.emplace();
        manager.Init();
    }
    void TearDown() override {
        // Undoes SetUp in reverse: the manager is shut down and destroyed while the base fixture's
        // device and resources still exist.
        manager.Shutdown();
        made.reset();
        TextureFixture::TearDown();
    }
    // The text the placeholder of the index shows; "" when the index is no placeholder.
    std::string PlaceholderText(int32_t index) {
        cKRAutoRef<cIKRImageTextureInit> image;
        cIKRTextureInit* init = manager.GetTexture(index);
        // A freed index has no initializer, and one that does not answer the image interface
        // cannot be a placeholder; both end here with an empty text.
        if (!init || !KRQueryInterface(init, image.Receive())) return "";
        // The white texture also comes from an image source, so the type of the source is what
        // tells a placeholder apart.
        auto* missing = dynamic_cast<cSGMissingTextureInit*>(image->GetSource());
        return missing ? missing->GetText() : "";
    }

    std::optional<cKRSceneGraphTextureManager> made;
    cKRSceneGraphTextureManager& manager = *made;
};

TEST_F(TextureManagerTest, NamesDifferingInCaseShareOneLoadedTexture) {
    PutImage("brick", MakeImage(8, 8, 1, kSGImageARGB32));
    // The image was stored as "brick", so this first request already has to find it under another
    // spelling.
    const int32_t upper = manager.AcquireTexture("Brick");
    EXPECT_EQ(manager.AcquireTexture("brick"), upper);
    ASSERT_NE(manager.GetTexture(upper), nullptr);
    EXPECT_EQ(manager.GetTexture(upper)->GetKind(), cIKRTextureInit::kKind2D);
    // An empty placeholder text matters here, since two failed loads would also share one index
    // and have a texture to show.
    EXPECT_EQ(PlaceholderText(upper), "");
    EXPECT_TRUE(manager.HasTexture("BRICK"));
}

TEST_F(TextureManagerTest, AMissingNameIsLoggedAndShownByAPlaceholderUntilItsLastRelease) {
    MessageCapture messages;
    const int32_t index = manager.AcquireTexture("Mossy");
    EXPECT_EQ(messages.Count("Cannot load texture 'Mossy'\n"), 1u);
    // The message keeps the spelling of the request, while the placeholder shows the name in
    // capitals.
    EXPECT_EQ(PlaceholderText(index), "MOSSY");
    // Acquiring adds no reference of its own. After two AddRef calls the first release leaves one
    // and the name stays; the second reaches zero and frees the index.
    manager.AddRefTexture(index);
    manager.AddRefTexture(index);
    manager.ReleaseTexture(index);
    EXPECT_TRUE(manager.HasTexture("mossy"));
    manager.ReleaseTexture(index);
    EXPECT_FALSE(manager.HasTexture("mossy"));
    EXPECT_EQ(manager.GetTexture(index), nullptr);
    // The next request tries the resource again and logs again.
    manager.AcquireTexture("Mossy");
    EXPECT_EQ(messages.Count("Cannot load texture 'Mossy'\n"), 2u);
}

TEST_F(TextureManagerTest, ThePlaceholderIs128SquareAndPaintedOnTheDevice) {
    // An empty name is not refused: it gets an index and a placeholder like any name that fails to
    // load, with "(empty)" as its text.
    const int32_t index = manager.AcquireTexture("");
    EXPECT_EQ(PlaceholderText(index), "(empty)");
    cIKRTextureInit* init = manager.GetTexture(index);
    init->InitDeviceResources();
    ASSERT_TRUE(init->HasDeviceResources());
    auto* texture = static_cast<cITexture*>(init->GetDeviceTexture(0));
    EXPECT_EQ(texture->GetLevelWidth(0), cKRSceneGraphTextureManager::kPlaceholderSide);
    EXPECT_EQ(texture->GetLevelHeight(0), cKRSceneGraphTextureManager::kPlaceholderSide);
    // The white square shows: its corner pixel is not black.
    const std::vector<uint8_t> pixels = ReadLevel0(texture);
    ASSERT_GE(pixels.size(), 2u);
    // Joining the two bytes with "or" accepts a bit set in either one, so the check does not
    // depend on which byte holds which channel.
    EXPECT_NE(pixels[0] | pixels[1], 0);
}

TEST_F(TextureManagerTest, FreedIndicesAreTakenLastFreedFirst) {
    const int32_t a = manager.AcquireTexture("a"), b = manager.AcquireTexture("b");
    for (int32_t index : {a, b}) {
        // A reference has to be added first, so that the release brings the count back to zero and
        // frees the index.
        manager.AddRefTexture(index);
        manager.ReleaseTexture(index);
    }
    // The index of a was freed first and that of b second. Taken back like a stack, b goes to "c"
    // and a to "d".
    EXPECT_EQ(manager.AcquireTexture("c"), b);
    EXPECT_EQ(manager.AcquireTexture("d"), a);
}

TEST_F(TextureManagerTest, ANameMissingFromItsGroupIsFoundInTheDefaultGroup) {
    PutImage("stone", MakeImage(4, 4, 1, kSGImageRGB24));
    const int32_t index = manager.AcquireTexture("#0x1234!stone");
    // The part between # and ! names a group, here 0x1234, where no such image was put. The image
    // was stored under the plain name, which the retry finds.
    EXPECT_EQ(PlaceholderText(index), "");
    EXPECT_EQ(manager.GetTexture(index)->GetKind(), cIKRTextureInit::kKind2D);
}

TEST_F(TextureManagerTest, TheWhiteTextureStaysAfterItsLastReleaseButNotAfterShutdown) {
    const int32_t white = manager.AcquireTexture(cKRSceneGraphTextureManager::kDefaultWhiteName);
    cIKRTextureInit* init = manager.GetTexture(white);
    ASSERT_NE(init, nullptr);
    init->InitDeviceResources();
    EXPECT_TRUE(init->HasDeviceResources());
    manager.AddRefTexture(white);
    manager.ReleaseTexture(white);
    EXPECT_TRUE(manager.HasTexture("defaultwhitea1texture"));
    // The last release takes the device texture away but keeps the record, so the init pointer
    // fetched earlier can still be asked here.
    EXPECT_FALSE(init->HasDeviceResources());

    MessageCapture messages;
    const int32_t held = manager.AcquireTexture("held");
    // This reference is left open on purpose: it is what makes Shutdown report the name below.
    manager.AddRefTexture(held);
    manager.Shutdown();
    EXPECT_EQ(messages.Count("Texture 'held' was not released before texture manager shutdown\n"), 1u);
    EXPECT_FALSE(manager.HasTexture(cKRSceneGraphTextureManager::kDefaultWhiteName));
    EXPECT_TRUE(manager.EnumerateTextures().empty());
    // Started again, the manager has its white texture back, and only that.
    manager.Init();
    EXPECT_TRUE(manager.HasTexture(cKRSceneGraphTextureManager::kDefaultWhiteName));
    EXPECT_EQ(manager.EnumerateTextures().size(), 1u);
}

TEST_F(TextureManagerTest, IndicesOutsideTheTableOrFreedAreIgnored) {
    const int32_t index = manager.AcquireTexture("gone");
    manager.AddRefTexture(index);
    manager.ReleaseTexture(index);
    // The three cases are an index below the table, one inside it whose entry was freed, and one
    // past its end.
    for (int32_t bad : {-1, index, 1000}) {
        manager.AddRefTexture(bad);
        manager.ReleaseTexture(bad);
        EXPECT_EQ(manager.GetTexture(bad), nullptr);
        // Both outputs start with values other than the expected ones, so the checks show that
        // GetTextureInfo writes null and 0 even for a bad index.
        const char* name = "x";
        int32_t count = 5;
        manager.GetTextureInfo(bad, &name, &count);
        EXPECT_EQ(name, nullptr);
        EXPECT_EQ(count, 0);
    }
}

TEST_F(TextureManagerTest, SamplingStatesFollowTheQualityAndAreNeutralWithoutATexture) {
    struct Case {
        int32_t quality;
        uint8_t filter;
        uint32_t anisotropy;
        uint8_t mip;
    };
    // Quality 1 turns on the filter value 1, quality 2 changes the mip filter alone, and quality 3
    // raises the filter to 2 with an anisotropy of 999, which stays that high because nothing here
    // limits it.
    const Case cases[] = {{0, 0, 1, 1}, {1, 1, 1, 1}, {2, 1, 1, 2}, {3, 2, 999, 2}};
    // No current caps on the fake device: the fitting leaves the records as they are.
    const int32_t white = manager.AcquireTexture(cKRSceneGraphTextureManager::kDefaultWhiteName);
    for (const Case& c : cases) {
        // The bias of -0.5 is passed with each quality and has to arrive unchanged in the mip
        // state.
        manager.SetTextureSettings(3, c.quality, -0.5f);
        cTextureFilterState filter;
        cTextureMipFilterState mip;
        manager.GetSamplingStates(&filter, &mip, manager.GetTexture(white));
        EXPECT_EQ(filter.magnification, c.filter) << c.quality;
        EXPECT_EQ(filter.minification, c.filter) << c.quality;
        EXPECT_EQ(filter.maxAnisotropy, c.anisotropy) << c.quality;
        EXPECT_EQ(mip.filter, c.mip) << c.quality;
        EXPECT_EQ(mip.lodBias, -0.5f) << c.quality;
    }
    UseDevice(false);
    // The initializer itself remains and is passed on below; what is gone is its device texture,
    // and that is enough for the neutral states.
    manager.GetTexture(white)->ReleaseDeviceResources();
    cTextureFilterState filter;
    // Every field starts away from its neutral value, so one that GetSamplingStates failed to
    // write would show up in the checks.
    filter.magnification = filter.minification = 2;
    filter.maxAnisotropy = 16;
    cTextureMipFilterState mip;
    mip.filter = 2;
    mip.lodBias = 3.0f;
    manager.GetSamplingStates(&filter, &mip, manager.GetTexture(white));
    EXPECT_EQ(filter.magnification, 0);
    EXPECT_EQ(filter.minification, 0);
    EXPECT_EQ(filter.maxAnisotropy, 1u);
    EXPECT_EQ(mip.filter, 0);
    EXPECT_EQ(mip.lodBias, 0.0f);
    manager.SetTextureSettings(3, 3, -0.2f);
}

TEST_F(TextureManagerTest, TheFirstUsableDeviceAndARegainedOneRemakeTheFlaggedTextures) {
    // Built before any device: the white texture waits for the first device event.
    UseDevice(false);
    // A manager separate from the fixture's, because that one was started while a device was
    // present.
    cKRSceneGraphTextureManager early;
    early.Init();
    const int32_t white = early.AcquireTexture(cKRSceneGraphTextureManager::kDefaultWhiteName);
    cKRAutoRef<cKRResourceTextureInit> flagged(new cKRResourceTextureInit(cIKRTextureInit::kKind2D));
    flagged->SetImageData(MakeImage(8, 8, 1, kSGImageARGB32), 0);
    // The flag asks for the texture to be made again on a device event; the checks below follow it
    // through the first device, a loss and a return.
    const int32_t remade = early.RegisterTexture(flagged.Get(), "remade", cKRSceneGraphTextureManager::kReinitialize);
    EXPECT_FALSE(early.GetTexture(white)->HasDeviceResources());
    EXPECT_FALSE(flagged->HasDeviceResources());

    UseDevice(true);
    // Switching the device on makes no textures by itself. Event 1 is what prompts the manager to
    // make them.
    system->SendDeviceEvent(1);
    EXPECT_TRUE(early.GetTexture(white)->HasDeviceResources());
    EXPECT_TRUE(early.GetTexture(remade)->HasDeviceResources());

    // Lost: the registry drops every device texture; regained: they are made again.
    device->registry->ReleaseAll();
    EXPECT_FALSE(flagged->HasDeviceResources());
    // Event 3 must not remake anything, even though the flagged texture is without device
    // resources at this point; the next event 1 does.
    system->SendDeviceEvent(3);
    EXPECT_FALSE(flagged->HasDeviceResources());
    system->SendDeviceEvent(1);
    EXPECT_TRUE(flagged->HasDeviceResources());
    // Called while the device and the flagged texture still exist, before the locals are
    // destroyed.
    early.Shutdown();
}

TEST_F(TextureManagerTest, ADamagedRecordGetsThePlaceholderAndLoadingGoesOn) {
    // Images are made by class id when read from a segment.
    static const bool linked = [] {
        KRGetCOMDirector()->AddDirector(GetKRPersistCOMDirector());
        KRGetCOMDirector()->AddDirector(GetKRSceneGraphCOMDirector());
        return true;
    }();
    ASSERT_TRUE(linked);
    constexpr uint32_t kTextureType = 0x1c4a276c;
    cKRAutoRef<MemorySegment> segment(new MemorySegment);
    ASSERT_TRUE(resources->AddSegment(segment));
    // The factory is registered for this resource type so that records found in the segment can be
    // turned into images.
    resources->RegisterFactory(cKRSceneGraphResourceFactory::kCLSID, kTextureType, nullptr);
    cKRAutoRef<cKRSceneGraphResourceFactory> factory;
    factory.Adopt(cKRSceneGraphResourceFactory::Get());

    // Two sound records written by the factory; one of them then cut short.
    for (const char* name : {"cracked_txtr", "sound_txtr"}) {
        cKRResKey key{};
        // The stored names end in "_txtr", while the manager is asked below for "cracked" and
        // "sound" without it.
        SGResourceNameToKey(&key, name, kTextureType, nullptr);
        cKRAutoRef<cIImageData> image = MakeImage(8, 8, 1, kSGImageARGB32);
        cKRAutoRef<cIKRDBRecord> record;
        ASSERT_TRUE(segment->CreateRecord(key, record.Receive()));
        ASSERT_TRUE(factory->WriteResource(image->GetSGResource()->GetPersistResource(), record));
        segment->CloseRecord(record);
    }
    cKRResKey cracked{};
    SGResourceNameToKey(&cracked, "cracked_txtr", kTextureType, nullptr);
    std::vector<uint8_t> bytes = segment->Get(cracked);
    // 8 * 8 pixels of 4 bytes are 256 bytes, so a larger record is sure to have room for the
    // pixels and not just a header.
    ASSERT_GT(bytes.size(), 8u * 8u * 4u);
    // Half the record is cut off at the end, leaving its beginning intact: the damage appears
    // while reading, not as a missing name.
    bytes.resize(bytes.size() / 2);
    segment->Put(cracked, bytes);

    MessageCapture messages;
    const int32_t damaged = manager.AcquireTexture("cracked");
    EXPECT_EQ(messages.Count("Cannot load texture 'cracked'\n"), 1u);
    EXPECT_EQ(PlaceholderText(damaged), "CRACKED");
    // Requested after the failure and from the same segment, to show that the broken read left the
    // loading usable.
    const int32_t sound = manager.AcquireTexture("sound");
    EXPECT_NE(sound, damaged);
    EXPECT_EQ(PlaceholderText(sound), "");
    ASSERT_NE(manager.GetTexture(sound), nullptr);
    // No InitDeviceResources call comes before this, so loading with a device present must already
    // have uploaded the image.
    EXPECT_TRUE(manager.GetTexture(sound)->HasDeviceResources());
    manager.ReleaseTexture(damaged);
    manager.ReleaseTexture(sound);
    // The segment was added to the fixture's resources by this test, so it is taken out again once
    // both textures have been released.
    EXPECT_TRUE(resources->RemoveSegment(segment));
}

}  // namespace
