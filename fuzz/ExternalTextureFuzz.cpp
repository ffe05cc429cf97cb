// Reads an image record that names mip levels kept in records of their own, from a package
// as the picture preview opens one: the image record and the level records are arbitrary
// bytes. A level that does not fit the chain it stands in must be refused, whatever its
// record claims, and every level of an image that reads must hold its bytes.
//
// Input: [image size low][image size high][image record][level record]; the level record
// is stored under the name "fuzz1_lifo" and again under "fuzz2_lifo", the names the seeds'
// image records give their external levels.
#include "FuzzOptions.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRFrameWork.h"
#include "framework/files/KRDBRecord.h"
#include "framework/text/KRString.h"
#include "platform/Drives.h"
#include "resdb/segments/KRDBSegmentPackedFile.h"
#include "resdb/persist/KRPersistCOMDirector.h"
#include "resdb/managers/KRPersistResourceManager.h"
#include "scenegraph/persist/KRSceneGraphCOMDirector.h"
#include "scenegraph/persist/KRSceneGraphResourceFactory.h"
#include "scenegraph/persist/SGResourceNames.h"
#include "scenegraph/resources/ImageData.h"
#include "scenegraph/resources/LevelInfo.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr const char* kImageName = "fuzz_txtr";
constexpr const char* kLevelNames[] = {"fuzz1_lifo", "fuzz2_lifo"};

void StartFrameWork() {
    static cKRFrameWork* framework = [] {
        auto* made = new cKRFrameWork;  // lives for the process
        KRSetFrameWork(made);
        made->GetCOM()->Init();
        KRGetCOMDirector()->AddDirector(GetKRPersistCOMDirector());
        KRGetCOMDirector()->AddDirector(GetKRSceneGraphCOMDirector());
        made->AddSystemService(new cKRPersistResourceManager);
        GetKRSceneGraphCOMDirector()->OnStart(made->GetCOM());
        made->StartServices(1);
        return made;
    }();
    (void)framework;
}

cKRResKey KeyOf(const char* name) {
    cKRResKey key{};
    SGResourceNameToKey(&key, name, 0, nullptr);
    return key;
}

cKRString ProgramPath(const std::string& hostPath) {
    return cKRString(std::string_view(platform::ProgramPathFromHostPath(hostPath)));
}

bool WritePackage(const std::string& hostPath, const uint8_t* image, size_t imageSize, const uint8_t* level,
                  size_t levelSize) {
    unlink(hostPath.c_str());
    cKRAutoRef<cKRDBSegmentPackedFile> segment(new cKRDBSegmentPackedFile);
    segment->Init();
    segment->SetPath(ProgramPath(hostPath));
    if (!segment->Open(true, true)) return false;
    bool written = segment->WriteRecord(KeyOf(kImageName), image, uint32_t(imageSize));
    for (const char* name : kLevelNames) written &= segment->WriteRecord(KeyOf(name), level, uint32_t(levelSize));
    written &= segment->Close();
    segment->Shutdown();
    return written;
}

// Every level of every face that has a size has its bytes.
void CheckLevels(cImageData* image) {
    for (uint32_t face = 0; face < image->GetFaceCount(); ++face) {
        image->SetCurrentFace(face);
        for (uint32_t i = 0; i < image->GetLevelCount(); ++i) {
            cKRAutoRef<cILevelInfo> level;
            if (!image->GetLevelResource(i) ||
                !image->GetLevelResource(i)->QueryInterface(cILevelInfo::kIID, level.ReceiveVoid()))
                continue;
            if (level->GetPixelCount() && !level->GetPixels()) std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return KRFuzzDefaultMaxLen(argc, argv, 1 << 14); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    StartFrameWork();
    const size_t imageSize = std::min<size_t>(data[0] | size_t(data[1]) << 8, size - 2);
    const uint8_t* image = data + 2;
    const std::string hostPath = "/tmp/external_texture_fuzz_" + std::to_string(getpid()) + ".package";
    if (!WritePackage(hostPath, image, imageSize, image + imageSize, size - 2 - imageSize)) std::abort();

    cKRAutoRef<cKRDBSegmentPackedFile> package(new cKRDBSegmentPackedFile);
    package->Init();
    package->SetPath(ProgramPath(hostPath));
    if (!package->Open(true, false)) std::abort();
    cKRAutoRef<cIKRDBRecord> record;
    if (package->OpenRecord(KeyOf(kImageName), record.Receive(), kKRDBAccessRead) && record) {
        cKRAutoRef<cImageData> read(new cImageData);
        cKRAutoRef<cKRSceneGraphResourceFactory> factory;
        factory.Adopt(cKRSceneGraphResourceFactory::Get());
        if (factory->ReadResource(read.Get(), record)) CheckLevels(read);
        package->CloseRecord(record);
    }
    package->Close();
    package->Shutdown();
    unlink(hostPath.c_str());
    return 0;
}
