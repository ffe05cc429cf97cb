#pragma once
// A framework for the geometry tests: the component system with the persist, scene-graph
// and geometry classes, a resource manager with one memory segment, the application's
// property set, the scene-graph system started; records saved and loaded through the
// manager, read straight through the input serializer, and the Python record encoder.
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "geometry/GeometryClasses.h"
#include "geometry/container/GeometryDataContainer.h"
#include "resdb/managers/KRPersistResourceManager.h"
#include "resdb/persist/KRPersistCOMDirector.h"
#include "resdb/persist/KRPersistSerializer.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"
#include "resdb/tests/MemorySegment.h"
#include "resdb/tests/MemoryTestRecord.h"
#include "scenegraph/persist/KRSceneGraphCOMDirector.h"
#include "scenegraph/persist/SGResourceNames.h"
#include "scenegraph/tests/HexBytes.h"
#include "scenegraph/tests/ImageTestSupport.h"
#include "scenegraph/tests/PythonScript.h"
#include "scenegraph/tests/SegmentRoundTrip.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace geomtest {

using sgtest::Bytes;
using sgtest::FromHex;

// The fixed container of the encoder, as a record of the version (options: "nobones",
// "bad=<rule>").
inline Bytes FixtureRecord(const char* name, uint32_t version, std::vector<std::string> options = {}) {
    std::vector<std::string> arguments{"gmdc", name, std::to_string(version)};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return FromHex(RunTestScript("sgrecord.py", arguments));
}

// The bytes of a file of the tests' data folder; empty when it cannot be read.
inline Bytes DataFile(const char* name) {
    std::ifstream in(std::string(KR_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Everything a range walks, from first to end.
template <class tValue>
std::vector<tValue> Walk(cGeometryValueRange<tValue>& range) {
    std::vector<tValue> values;
    for (size_t guard = 0; !range.first->Equals(range.end.Get()) && guard < 100000; ++guard, range.first->Next())
        values.push_back(range.first->Get());
    return values;
}

// Stand-ins for the game-component directors (common, character) holding the geometry
// library's game classes, linked once per test program.
inline void LinkGameDirectors() {
    static const bool linked = [] {
        static cKRCOMDirector common(0x7e5a0121), character(0x7e5a0122);
        GeometryAddGameClasses(&common, &character);
        KRGetCOMDirector()->AddDirector(&common);
        KRGetCOMDirector()->AddDirector(&character);
        return true;
    }();
    (void)linked;
}

class GeometryFixture : public FrameWorkFixture {
protected:
    void SetUp() override {
        FrameWorkFixture::SetUp();
        ASSERT_TRUE(mFrameWork->GetCOM()->Init());
        static bool linked = false;
        if (!linked) {
            GeometryAddClasses();
            KRGetCOMDirector()->AddDirector(GetKRPersistCOMDirector());
            KRGetCOMDirector()->AddDirector(GetKRSceneGraphCOMDirector());
            linked = true;
        }
        mManager = new cKRPersistResourceManager;
        ASSERT_TRUE(mFrameWork->AddSystemService(mManager));
        mSegment = new MemorySegment;
        mManager->AddSegment(mSegment);
        mProperties = new imagetest::TestProperties;
        ASSERT_TRUE(mFrameWork->AddSystemService(mProperties));
        ASSERT_TRUE(GetKRSceneGraphCOMDirector()->OnStart(mFrameWork->GetCOM()));
        ASSERT_TRUE(mFrameWork->StartServices(1));
    }
    void TearDown() override {
        mFrameWork->StopServices(1);
        mProperties.Reset();
        mSegment.Reset();
        mManager.Reset();
        FrameWorkFixture::TearDown();
    }

    static cKRResKey KeyOf(const char* name) { return sgtest::ResourceKey(name, cGeometryDataContainer::kCLSID); }
    // Writes the container under its name into the segment; the record's bytes.
    Bytes Save(cGeometryDataContainer* container, const char* name) {
        return sgtest::SaveToSegment(mManager, mSegment, container, name, cGeometryDataContainer::kCLSID);
    }
    // Reads the record under the name through the manager; null when the read failed.
    cKRAutoRef<cGeometryDataContainer> Load(const char* name, const Bytes& record) {
        return sgtest::LoadFromSegment<cGeometryDataContainer, cIGeometryDataContainer>(
            mManager, mSegment, name, cGeometryDataContainer::kCLSID, record);
    }
    // Reads the record into an existing container straight through the serializer.
    static bool ReadInto(cGeometryDataContainer* container, const Bytes& record) {
        cKRAutoRef<cIKRPersistInputSerializer> reader;
        EXPECT_TRUE(KRCreateInstance(cKRPersistInputSerializer::kCLSID, reader.Receive()));
        if (!reader) return false;
        cKRAutoRef<cMemoryTestRecord> stream(new cMemoryTestRecord(1, record));
        stream->Release();  // the record starts with a count of its own
        container->SetKey(KeyOf("direct_gmdc"));
        return reader->ReadGraph(static_cast<cISGResource*>(container), stream->GetIStream(), nullptr);
    }

    cKRAutoRef<cKRPersistResourceManager> mManager;
    cKRAutoRef<MemorySegment> mSegment;
    cKRAutoRef<imagetest::TestProperties> mProperties;
};

}  // namespace geomtest
