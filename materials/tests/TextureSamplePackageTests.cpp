// The sample content's textures by name: every texture record of its packages, acquired
// through the texture manager on the stand-in device, reads back as the surface
// converter's conversion of the record's top level.
#include "materials/tests/TextureTestSupport.h"

#include "framework/com/KRCOMDirector.h"
#include "materials/textures/KRImageTextureInit.h"
#include "materials/textures/KRSceneGraphTextureManager.h"
#include "scenegraph/imagesources/SGMissingTextureInit.h"
#include "resdb/persist/KRPersistCOMDirector.h"
#include "resdb/segments/KRDBSegmentPackedFile.h"
#include "scenegraph/persist/KRSceneGraphCOMDirector.h"
#include "scenegraph/persist/KRSceneGraphResourceFactory.h"
#include "tools/fixtureprefix/FixturePrefix.h"

#include <filesystem>
#include <set>
#include <string>
#include <vector>

using namespace texturetest;

namespace {

constexpr uint32_t kTextureType = 0x1c4a276c;
constexpr std::string_view kSuffix = "_txtr";

class TextureSamplePackageTest : public TextureFixture {
protected:
    void SetUp() override {
        TextureFixture::SetUp();
        // Images are made by class id when read from a package.
        static const bool linked = [] {
            KRGetCOMDirector()->AddDirector(GetKRPersistCOMDirector());
            KRGetCOMDirector()->AddDirector(GetKRSceneGraphCOMDirector());
            return true;
        }();
        ASSERT_TRUE(linked);
        resources->RegisterFactory(cKRSceneGraphResourceFactory::kCLSID, kTextureType, nullptr);
        manager.Init();
    }
    void TearDown() override {
        manager.Shutdown();
        TextureFixture::TearDown();
    }

    // The package files (enabled or not) under the folder, sorted.
    static std::vector<std::string> Packages(const std::string& folder) {
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            if (entry.is_regular_file() && entry.path().filename().string().find(".package") != std::string::npos)
                found.insert(entry.path().string());
        return {found.begin(), found.end()};
    }
    // How often the text appears in the file.
    static size_t CountInFile(const std::string& path, const std::string& needle) {
        std::stringstream text;
        text << std::ifstream(path).rdbuf();
        const std::string all = text.str();
        size_t n = 0;
        for (size_t at = all.find(needle); at != std::string::npos; at = all.find(needle, at + 1)) ++n;
        return n;
    }

    // Acquires the image's name without its suffix and compares the device texture's top
    // level with the converter's conversion of the image.
    void CheckAcquiredByName(cIImageData* image, const std::string& package) {
        const std::string name = image->GetSGResource()->GetName();
        ASSERT_GT(name.size(), kSuffix.size()) << package;
        ASSERT_EQ(name.substr(name.size() - kSuffix.size()), kSuffix) << package;
        const std::string stem = name.substr(0, name.size() - kSuffix.size());
        const int32_t index = manager.AcquireTexture(stem.c_str());
        cIKRTextureInit* init = manager.GetTexture(index);
        ASSERT_NE(init, nullptr) << name;
        cKRAutoRef<cIKRImageTextureInit> drawn;
        if (KRQueryInterface(init, drawn.Receive())) {
            EXPECT_EQ(dynamic_cast<cSGMissingTextureInit*>(drawn->GetSource()), nullptr) << name << ": placeholder";
        }
        init->InitDeviceResources();
        ASSERT_TRUE(init->HasDeviceResources()) << name;
        auto* texture = static_cast<cITexture*>(init->GetDeviceTexture(0));
        ASSERT_NE(texture, nullptr) << name;
        EXPECT_EQ(texture->GetLevelWidth(0), image->GetLevelWidth(0)) << name;
        const std::vector<uint8_t> expected = ConvertLevel0(image, texture->GetPixelFormat());
        EXPECT_FALSE(expected.empty()) << name;
        EXPECT_EQ(ReadLevel0(texture), expected) << name << " in " << package;
        manager.ReleaseTexture(index);
    }

    cKRSceneGraphTextureManager manager;
};

TEST_F(TextureSamplePackageTest, EveryTextureOfTheSampleContentLoadsByNameAsTheConverterMakesIt) {
    TempFolder prefix;
    ASSERT_TRUE(MakeFixturePrefix(prefix.Host(), {"--content", KR_PACKTOOL_PATH}));
    size_t checked = 0;
    for (const std::string& path : Packages(prefix.Host())) {
        cKRAutoRef<cKRDBSegmentPackedFile> package;
        package.Adopt(KRDBSegmentPackedFileOpen(cKRString(std::string_view(path)), true, false));
        if (!package) continue;  // the sample's damaged files
        cKRResKeyList keys;
        package->GetRecordKeys(&keys, nullptr);
        ASSERT_TRUE(resources->AddSegment(package)) << path;
        for (const cKRResKey& key : keys) {
            if (key.mType != kTextureType) continue;
            cKRAutoRef<cIImageData> image;
            ASSERT_TRUE(resources->GetResource(key, cIImageData::kIID, image.ReceiveVoid(), 0, 0)) << path;
            CheckAcquiredByName(image, path);
            ++checked;
        }
        EXPECT_TRUE(resources->RemoveSegment(package)) << path;
        KRDBSegmentPackedFileClose(package.Detach());
    }
    // Every picture the content's manifest lists, each package's own.
    EXPECT_EQ(checked, CountInFile(prefix.HostPath("content-manifest.json"), "\"seed\""));
    EXPECT_GT(checked, 0u);
}

}  // namespace
