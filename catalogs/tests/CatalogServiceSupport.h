#pragma once
#include "catalogs/tests/CatalogItemDescriptions.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/readers/KRXMLReader.h"
#include "resdb/persist/KRPersistCOMDirector.h"
#include "resdb/tests/GameManagerSupport.h"

#include <filesystem>
#include <fstream>
#include <iterator>

// A framework with the game resource manager running over folders in a temporary folder
// (the resource database's own test fixture), with the XML reader and the persistence
// classes registered, for the catalog services.
class CatalogServiceTest : public GameManagerTest {
protected:
    void SetUp() override {
        GameManagerTest::SetUp();
        static bool linked = false;
        if (!linked) {
            KRGetCOMDirector()->AddDirector(KRGetXMLReaderCOMDirector());
            KRGetCOMDirector()->AddDirector(GetKRPersistCOMDirector());
            linked = true;
        }
    }
    // Registers a package with the manager.
    void AddPackage(const std::string& programPath) {
        ASSERT_TRUE(mManager->AddPackageFile(cKRString(programPath))) << programPath;
    }
    // Copies a fixture package into a folder of the temporary tree; its program path.
    std::string CopyFixture(const std::string& fixture, const std::string& folder, const std::string& name) {
        Folder(folder);
        std::filesystem::copy_file(FixturePath(fixture), Host(folder + name),
                                   std::filesystem::copy_options::overwrite_existing);
        return Program(folder + name);
    }
};

// The binary record body of an item written through its Write.
template <class Item>
std::vector<uint8_t> BodyOf(Item* item) {
    auto set = NewSet();
    item->Write(*set);
    cKRAutoRef<cNQPropertySetResource> resource(new cNQPropertySetResource);
    cKRAutoRef<cIKRPropertySetSerializer> serializer;
    resource->QueryInterface(cIKRPropertySetSerializer::kIID, serializer.ReceiveVoid());
    auto record = RecordOver({});
    EXPECT_TRUE(serializer->Write(record->GetOStream(), set.Get(), true));
    return record->Bytes();
}

// The bytes of a file of the host, to see that a package stayed as it was.
inline std::vector<uint8_t> FileBytes(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Fresh ids for SaveItem without waiting for the clock.
struct sCountingIds {
    uint32_t next = 0x5000;
    bool operator()(uint32_t* out) {
        *out = next++;
        return true;
    }
};
