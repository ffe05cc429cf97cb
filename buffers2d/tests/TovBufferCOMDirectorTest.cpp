/*
 * Checks that the buffer component's director registers its classes and that its start adds a
 * system service. Class ids are collected through the enumeration callback, and a buffer is then
 * made by class id to see its initial state. The service test depends on order: the lookup must
 * fail before OnStart and succeed after it.
 */
#include "BufferTestSupport.h"

#include <algorithm>
#include <vector>

namespace {

constexpr uint32_t kBufferManagerCLSID = 0xab2ea3aa;
constexpr uint32_t kBufferManagerServiceID = 0xeb2ea3cb;

class TovBufferCOMDirectorTest : public BufferFixture {};

void Collect(uint32_t classId, uint32_t, void* user) { static_cast<std::vector<uint32_t>*>(user)->push_back(classId); }

TEST_F(TovBufferCOMDirectorTest, RegistersItsClassesByClassId) {
    cTovBufferCOMDirector* director = GetTovBufferCOMDirector();
    EXPECT_EQ(director, GetTovBufferCOMDirector());
    EXPECT_EQ(director->GetDirectorID(), 0x0b2ea939u);
    std::vector<uint32_t> classes;
    director->EnumClassObjects(&Collect, &classes);
    std::sort(classes.begin(), classes.end());  // the enumeration order is the registry's own
    // The list is compared after sorting, so a newly registered class must be entered here in
    // ascending order of its id.
    EXPECT_EQ(classes, (std::vector<uint32_t>{0x0ae6320e, 0x6cf55d22, 0x8b3255f9, kBufferManagerCLSID, 0xab300b20, cTovBuffer::kCLSID}));

    // Made through the component system: a fresh, uninitialised buffer with one reference.
    cKRAutoRef<cITovBuffer> buffer;
    ASSERT_TRUE(KRCreateInstance(cTovBuffer::kCLSID, buffer.Receive()));
    EXPECT_FALSE(buffer->IsInitialized());
    cKRAutoRef<cITovBufferColorKey> keys;
    EXPECT_TRUE(KRQueryInterface(buffer.Get(), keys.Receive()));
    void* none = nullptr;
    // An unknown interface id must fail and leave the output pointer null.
    EXPECT_FALSE(buffer->QueryInterface(0x12345678, &none));
    EXPECT_EQ(none, nullptr);
}

TEST_F(TovBufferCOMDirectorTest, StartAddsTheBufferManager) {
    cIKRCOM* com = mFrameWork->GetCOM();
    void* service = nullptr;
    EXPECT_FALSE(mFrameWork->GetSystemService(kBufferManagerServiceID, cIKRSystemService::kIID, &service));
    EXPECT_TRUE(GetTovBufferCOMDirector()->OnStart(com));
    ASSERT_TRUE(mFrameWork->GetSystemService(kBufferManagerServiceID, cIKRSystemService::kIID, &service));
    auto* manager = static_cast<cIKRSystemService*>(service);
    EXPECT_EQ(manager->GetServicePriority(), 1500000);
    void* face = nullptr;
    ASSERT_TRUE(manager->QueryInterface(0x4b2ea3b3, &face));
    // Gives back the reference from the interface query; the next line gives back the one from
    // GetSystemService.
    static_cast<cIKRUnknown*>(face)->Release();
    manager->Release();
}

}  // namespace
