#pragma once
#include "properties/NQPropertySetResource.h"
#include "properties/tests/PropertySetTestSupport.h"
#include "framework/com/KRAutoRef.h"
#include "resdb/segments/KRDBSegmentPackedFile.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

// What the catalog tests share: items made as the application makes them, property sets
// and the fixture packages.

// An item on the heap held once: its Release at count 1 destroys it.
template <class T>
cKRAutoRef<T> MakeItem() {
    return cKRAutoRef<T>(new T);
}

inline cKRAutoRef<cIKRPropertySet> NewSet() {
    cKRAutoRef<cIKRPropertySet> set;
    set.Adopt(static_cast<cIKRPropertySet*>(static_cast<cKRPropertySetString*>(cKRPropertySetString::Create())));
    set->AddRef();
    return set;
}

// A set read from a record body (either form) by the property-set resource's serializer.
inline cKRAutoRef<cIKRPropertySet> SetFromBody(const std::vector<uint8_t>& body) {
    cKRAutoRef<cNQPropertySetResource> resource(new cNQPropertySetResource);
    cKRAutoRef<cIKRPropertySet> set;
    cKRAutoRef<cIKRPropertySetSerializer> serializer;
    resource->QueryInterface(cIKRPropertySet::kIID, set.ReceiveVoid());
    resource->QueryInterface(cIKRPropertySetSerializer::kIID, serializer.ReceiveVoid());
    auto record = RecordOver(body);
    EXPECT_TRUE(serializer->Read(record->GetIStream(), set.Get()));
    return set;
}

inline std::string FixturePath(const std::string& name) { return std::string(KR_TEST_DATA_DIR) + "/" + name; }

// Every record of a package, read with the project's packed-file segment.
inline std::vector<std::pair<cKRResKey, std::vector<uint8_t>>> PackageRecords(const std::string& hostPath) {
    std::vector<std::pair<cKRResKey, std::vector<uint8_t>>> records;
    cKRAutoRef<cKRDBSegmentPackedFile> segment(new cKRDBSegmentPackedFile);
    if (!segment->Init() || !segment->SetPath(cKRString(hostPath)) || !segment->Open(true, false)) return records;
    cKRResKeyList keys;
    segment->GetRecordKeys(&keys, nullptr);
    std::sort(keys.begin(), keys.end());
    for (const cKRResKey& key : keys) {
        const int32_t size = segment->GetRecordSize(key);
        if (size < 0) continue;
        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        uint32_t length = uint32_t(size);
        segment->ReadRecord(key, bytes.data(), length);
        bytes.resize(length);
        records.emplace_back(key, std::move(bytes));
    }
    segment->Close();
    segment->Shutdown();
    return records;
}

