#pragma once
// A framework for the preview's tests: the image fixture's component system and package
// segment, the pixel buffers' classes, a private folder and package files written by the
// package writer.
#include "app/ui/KPPreviewPackage.h"
#include "buffers2d/TovBufferCOMDirector.h"
#include "platform/tests/TempFolder.h"
#include "resdb/segments/KRDBSegmentPackedFile.h"
#include "scenegraph/tests/ImageTestSupport.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace previewtest {

using imagetest::Bytes;

inline cKRResKey Texture(uint32_t instance) { return cKRResKey(cKPPreviewPackage::kTextureType, 7, instance); }

// An ARGB32 image record of one 32 x 16 level with every pixel the colour (0xAARRGGBB): the
// encoder's level bytes replaced inside its record.
inline Bytes UniformRecord(uint32_t argb) {
    imagetest::EncodedImage encoded = imagetest::EncodeImage({"w=32", "h=16", "levels=1", "format=1"});
    const Bytes& level = encoded.levels.at({0, 0});
    const auto at = std::search(encoded.record.begin(), encoded.record.end(), level.begin(), level.end());
    EXPECT_NE(at, encoded.record.end());
    if (at == encoded.record.end()) return {};
    for (size_t i = 0; i + 4 <= level.size(); i += 4) std::memcpy(&*(at + ptrdiff_t(i)), &argb, 4);
    return encoded.record;
}

class PreviewFixture : public imagetest::ImageFixture {
protected:
    void SetUp() override {
        ImageFixture::SetUp();
        static bool linked = false;
        if (!linked) {
            KRGetCOMDirector()->AddDirector(GetTovBufferCOMDirector());
            linked = true;
        }
    }

    // A package file of the records in the test's folder; answers its program path.
    std::string WritePackage(const std::string& name, const std::vector<std::pair<cKRResKey, Bytes>>& records) {
        const std::string path = mFolder.Program(name);
        cKRAutoRef<cKRDBSegmentPackedFile> package(new cKRDBSegmentPackedFile);
        package->Init();
        package->SetPath(cKRString(std::string_view(path)));
        EXPECT_TRUE(package->Open(true, true));
        for (const auto& [key, bytes] : records)
            EXPECT_TRUE(package->WriteRecord(key, bytes.data(), uint32_t(bytes.size())));
        package->Close();
        package->Shutdown();
        return path;
    }

    TempFolder mFolder;
};

}  // namespace previewtest
