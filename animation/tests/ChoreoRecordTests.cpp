#include "animation/choreo/AnimManager.h"
#include "animation/choreo/ChoreoQueue.h"
#include "animation/tests/ChannelRecordSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace animtest {
namespace {

cKRAutoRef<cIKRSerializable> ChoreoRecordObject(cIKRUnknown* (*create)()) {
    cKRAutoRef<cIKRSerializable> object;
    create()->QueryInterface(cIKRSerializable::kIID, object.ReceiveVoid());
    return object;
}

// The offset of the version word that follows a class name and its tag in a record.
size_t ChoreoRecordVersionAt(const Bytes& record, const char* name) {
    const auto at = std::search(record.begin(), record.end(), name, name + std::strlen(name));
    return at == record.end() ? 0 : size_t(at - record.begin()) + std::strlen(name) + 4;
}

// A manager is written as its header and the extension part; a record whose header carries
// another version reads all the same. A queue's block is empty and reads as an empty queue.
TEST_F(ChannelRecordFixture, ManagersAndQueuesKeepNothingButTheirHeaders) {
    const Bytes manager = Save(ChoreoRecordObject(cAnimManager::Create));
    const size_t version = ChoreoRecordVersionAt(manager, "cAnimManager");
    ASSERT_GT(version, 0u);
    ASSERT_LE(version + 4, manager.size());
    EXPECT_EQ(manager[version], 2);
    EXPECT_NE(ChoreoRecordVersionAt(manager, "cExtension"), 0u);
    EXPECT_TRUE(Load<cIAnimManager>(manager));
    Bytes other = manager;
    other[version] = 9;
    EXPECT_TRUE(Load<cIAnimManager>(other)) << "the version is not examined";

    const Bytes queue = Save(ChoreoRecordObject(cChoreoQueue::Create));
    EXPECT_EQ(ChoreoRecordVersionAt(queue, "cChoreoQueue"), 0u) << "no header of its own";
    cKRAutoRef<cIChoreoQueue> read = Load<cIChoreoQueue>(queue);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetNodeCount() + read->GetEntryCount() + read->GetOutletCount(), 0u);
}

}  // namespace
}  // namespace animtest
