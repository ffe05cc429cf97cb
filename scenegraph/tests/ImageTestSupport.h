/*
 * Builds, for one test at a time, a small running program in which images can be encoded, read and
 * compared. Expected bytes come from a Python script as hex text, and EncodeImage and EncodeLevel
 * turn them into Bytes. ImageFixture::SetUp creates the services and starts them in a fixed order,
 * and TearDown lets them go in reverse. In between, a test sets the reduction properties, puts a
 * record into the package with ReadFromPackage and compares the levels with the encoder's.
 */
#pragma once
// A framework for the image tests: component system with the persist, scene-graph and
// font classes, a resource manager with one segment of its own, the application's
// property set and a font system that knows DejaVu Sans Mono; a package segment that the
// manager does not know, as the preview opens one; and the Python record encoder.
#include "fonts/IKRFontSystem.h"
#include "fonts/KRFontCOMDirector.h"
#include "fonts/KRFontSystem.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRSystemService.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "framework/files/KRDBRecord.h"
#include "framework/text/KRPropertySet.h"
#include "platform/Drives.h"
#include "resdb/persist/KRPersistCOMDirector.h"
#include "resdb/managers/KRPersistResourceManager.h"
#include "resdb/tests/MemorySegment.h"
#include "scenegraph/persist/KRSceneGraphCOMDirector.h"
#include "scenegraph/persist/KRSceneGraphResourceFactory.h"
#include "scenegraph/persist/SGResourceNames.h"
#include "scenegraph/resources/ImageData.h"
#include "scenegraph/tests/HexBytes.h"
#include "scenegraph/tests/PythonScript.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace imagetest {

using sgtest::Bytes;
using sgtest::FromHex;

// A path of the host. SetUp converts it to the program's form and asserts that the font registers,
// so tests on ImageFixture need this file installed.
inline const char kMonoFontPath[] = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";


// The bytes of the current face's level (none when the level has no pixels).
inline Bytes LevelBytes(cIImageData* image, uint32_t level) {
    const uint8_t* pixels = image->GetLevelPixels(level);
    // The bytes are copied, so the result stays valid after the image changes or goes away.
    return pixels ? Bytes(pixels, pixels + image->GetLevelByteSize(level)) : Bytes{};
}

// Two lower-case digits per byte, high half first: the byte 0xAF becomes "af". With size 0 the
// data is not touched.
inline std::string ToHex(const uint8_t* data, size_t size) {
    std::string hex;
    for (size_t i = 0; i < size; ++i) hex += "0123456789abcdef"[data[i] >> 4], hex += "0123456789abcdef"[data[i] & 15];
    return hex;
}

// What sgimage.py printed for an image: the record and the bytes of every level by
// (face, level).
struct EncodedImage {
    Bytes record;
    std::map<std::pair<int, int>, Bytes> levels;
};

// Runs the script with "txtr" in front of the options. If it prints nothing, the record and the
// map both stay empty.
inline EncodedImage EncodeImage(const std::vector<std::string>& options) {
    std::vector<std::string> arguments{"txtr"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    std::istringstream lines(RunTestScript("sgimage.py", arguments));
    EncodedImage image;
    std::string line;
    // The record is the first line, so it has to be taken before the loop, which treats each
    // remaining line as a level.
    if (std::getline(lines, line)) image.record = FromHex(line);
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        int face = 0, level = 0;
        std::string hex;
        // A line "0 2 ff00" stores the bytes FF 00 under {0, 2}. A second line for the same pair
        // would replace the first.
        fields >> face >> level >> hex;
        image.levels[{face, level}] = FromHex(hex);
    }
    return image;
}

// Here the whole output is one hex string and is converted in one piece, unlike the line by line
// reading in EncodeImage. The order of the arguments is the one the script takes them in.
inline Bytes EncodeLevel(const std::string& name, uint32_t width, uint32_t height, uint32_t format, int seed) {
    return FromHex(RunTestScript("sgimage.py", {"lifo", name, std::to_string(width), std::to_string(height),
                                                std::to_string(format), std::to_string(seed)}));
}

// The application's property set as a service.
class TestProperties final : public cKRSystemService, public cIKRPropertySet {
public:
    TestProperties() : cKRSystemService(kKRApplicationPropertiesServiceID, 0) {
        // The property methods use mSet without a check, so it must be filled before the object is
        // handed to anyone.
        cKRPropertySetString::Create()->QueryInterface(cIKRPropertySet::kIID, mSet.ReceiveVoid());
    }
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == cIKRPropertySet::kIID) return KRAnswerInterface<cIKRPropertySet>(this, out);
        return cKRSystemService::QueryInterface(iid, out);
    }
    // Both bases declare the counting methods. Sending them to the service base gives one count,
    // whichever interface a caller holds.
    uint32_t AddRef() override { return cKRSystemService::AddRef(); }
    uint32_t Release() override { return cKRSystemService::Release(); }
    bool SetProperty(std::string_view name, const AnyValue& value) override { return mSet->SetProperty(name, value); }
    bool RemoveProperty(std::string_view name) override { return mSet->RemoveProperty(name); }
    void Clear() override { mSet->Clear(); }
    bool First(cKRString* name, AnyValue** value) override { return mSet->First(name, value); }
    bool Next(cKRString* name, AnyValue** value) override { return mSet->Next(name, value); }
    AnyValue* GetProperty(std::string_view name) override { return mSet->GetProperty(name); }
    bool GetPropertyValue(std::string_view name, AnyValue& value) override {
        return mSet->GetPropertyValue(name, value);
    }
    bool HasProperty(std::string_view name) override { return mSet->HasProperty(name); }
    uint32_t Count() override { return mSet->Count(); }
    void CopyFrom(cIKRPropertySet& other) override { mSet->CopyFrom(other); }
    const char* KeyToString(std::string_view name, cKRString& out) override { return mSet->KeyToString(name, out); }

private:
    // Private, so the object can't be a local variable. Its life ends through Release.
    ~TestProperties() override = default;
    cKRAutoRef<cIKRPropertySet> mSet;
};

class ImageFixture : public FrameWorkFixture {
protected:
    void SetUp() override {
        FrameWorkFixture::SetUp();
        ASSERT_TRUE(mFrameWork->GetCOM()->Init());
        // The directors are linked once per process. The flag is static because a new fixture
        // object is made for each test, and a member would link them again every time.
        static bool linked = false;
        if (!linked) {
            KRGetCOMDirector()->AddDirector(GetKRPersistCOMDirector());
            KRGetCOMDirector()->AddDirector(GetKRSceneGraphCOMDirector());
            linked = true;
        }
        mManager = new cKRPersistResourceManager;
        ASSERT_TRUE(mFrameWork->AddSystemService(mManager));
        mSegment = new MemorySegment(1);
        mManager->AddSegment(mSegment);
        mPackage = new MemorySegment(2);
        mProperties = new TestProperties;
        ASSERT_TRUE(mFrameWork->AddSystemService(mProperties));
        // Outside the linked block on purpose: it gets the COM object of this test's framework, so
        // it has to run for every test.
        ASSERT_TRUE(GetKRSceneGraphCOMDirector()->OnStart(mFrameWork->GetCOM()));
        cIKRUnknown* made = cKRFontSystem::Create();
        ASSERT_TRUE(made->QueryInterface(cIKRSystemService::kIID, mFontService.ReceiveVoid()));
        ASSERT_TRUE(mFrameWork->AddSystemService(mFontService));
        // The manager, the properties and the font system have all been added by now. TearDown
        // stops with the same argument.
        ASSERT_TRUE(mFrameWork->StartServices(1));
        cKRAutoRef<cIKRFontSystem> fontSystem;
        ASSERT_TRUE(mFontService->QueryInterface(cIKRFontSystem::kIID, fontSystem.ReceiveVoid()));
        // The converted path is a temporary string. It lives until the call has returned, so
        // c_str() is valid for the registration.
        ASSERT_TRUE(fontSystem->RegisterFontFile(platform::ProgramPathFromHostPath(kMonoFontPath).c_str()));
    }
    void TearDown() override {
        // Services stop while the fixture still holds them. The references are then dropped in the
        // reverse order of SetUp, before the base class tears down the framework.
        mFrameWork->StopServices(1);
        mFontService.Reset();
        mProperties.Reset();
        mPackage.Reset();
        mSegment.Reset();
        mManager.Reset();
        FrameWorkFixture::TearDown();
    }

    static cKRResKey KeyOf(const char* name) {
        cKRResKey key{};
        SGResourceNameToKey(&key, name, 0, nullptr);
        return key;
    }

    // Reads the record through the scene-graph factory from the package segment, as the
    // preview reads a texture of the package it opened; answers the read's result.
    bool ReadFromPackage(const Bytes& record, cKRAutoRef<cImageData>& image, const char* name = "abc_txtr") {
        const cKRResKey key = KeyOf(name);
        mPackage->Put(key, record);
        image = new cImageData;
        cKRAutoRef<cIKRDBRecord> opened;
        // ASSERT_TRUE needs a function returning void, so a failed open is reported with
        // EXPECT_TRUE and then answered with an explicit return.
        EXPECT_TRUE(mPackage->OpenRecord(key, opened.Receive(), kKRDBAccessRead));
        if (!opened) return false;
        cKRAutoRef<cKRSceneGraphResourceFactory> factory;
        factory.Adopt(cKRSceneGraphResourceFactory::Get());
        // Kept in a variable so that the record is closed after a failed read as well.
        const bool ok = factory->ReadResource(image.Get(), opened);
        mPackage->CloseRecord(opened);
        return ok;
    }

    // Both properties are written on each call: after SetReduction(2, true), SetReduction(1)
    // leaves reduction 1 and ignore false.
    void SetReduction(uint32_t reduction, bool ignore = false) {
        mProperties->SetProperty(cImageData::kReductionProperty, AnyUint32(reduction));
        mProperties->SetProperty(cImageData::kIgnoreReductionProperty, AnyBoolean(ignore));
    }

    cKRAutoRef<cKRPersistResourceManager> mManager;
    cKRAutoRef<MemorySegment> mSegment;
    cKRAutoRef<MemorySegment> mPackage;
    cKRAutoRef<TestProperties> mProperties;
    cKRAutoRef<cIKRSystemService> mFontService;
};

}  // namespace imagetest
