#pragma once
// A framework for the preview's tests: the image fixture's component system and package
// segment, the pixel buffers' classes, a private folder and package files written by the
// package writer.
#include "app/ui/KPPreviewPackage.h"
#include "buffers2d/TovBufferCOMDirector.h"
#include "platform/tests/TempFolder.h"
#include "resdb/segments/KRDBSegmentPackedFile.h"
#include "scenegraph/tests/ImageTestSupport.h"

#include <string>
#include <utility>
#include <vector>

namespace previewtest {

using imagetest::Bytes;

inline cKRResKey Texture(uint32_t instance) { return cKRResKey(cKPPreviewPackage::kTextureType, 7, instance); }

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
