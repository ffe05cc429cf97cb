#include "BufferTestSupport.h"

#include <vector>

namespace {

constexpr uint32_t kBufferManagerCLSID = 0xab2ea3aa;
constexpr uint32_t kBufferManagerServiceID = 0xeb2ea3cb;

class TovBufferCOMDirectorTest : public BufferFixture {};

void Collect(uint32_t classId, uint32_t, void* user) { static_cast<std::vector<uint32_t>*>(user)->push_back(classId); }

TEST_F(TovBufferCOMDirectorTest, RegistersThePixelBufferByClassId) {
    cTovBufferCOMDirector* director = GetTovBufferCOMDirector();
    EXPECT_EQ(director, GetTovBufferCOMDirector());
    EXPECT_EQ(director->GetDirectorID(), 0x0b2ea939u);
    std::vector<uint32_t> classes;
    director->EnumClassObjects(&Collect, &classes);
    EXPECT_EQ(classes, std::vector<uint32_t>{cTovBuffer::kCLSID});

    // Made through the component system: a fresh, uninitialised buffer with one reference.
    cKRAutoRef<cITovBuffer> buffer;
    ASSERT_TRUE(KRCreateInstance(cTovBuffer::kCLSID, buffer.Receive()));
    EXPECT_FALSE(buffer->IsInitialized());
    cKRAutoRef<cITovBufferColorKey> keys;
    EXPECT_TRUE(KRQueryInterface(buffer.Get(), keys.Receive()));
    void* none = nullptr;
    EXPECT_FALSE(buffer->QueryInterface(0x12345678, &none));
    EXPECT_EQ(none, nullptr);
}

TEST_F(TovBufferCOMDirectorTest, StartAddsTheBufferManagerOnlyWhenItsClassExists) {
    cIKRCOM* com = mFrameWork->GetCOM();
    EXPECT_TRUE(GetTovBufferCOMDirector()->OnStart(com));
    void* service = nullptr;
    EXPECT_FALSE(mFrameWork->GetSystemService(kBufferManagerServiceID, cIKRSystemService::kIID, &service));

    // A module that supplies the manager's class: the start creates it and adds it.
    static Journal journal;
    static cKRCOMDirector supplier(0x5bb1);
    static bool linked = false;
    if (!linked) {
        supplier.AddClass(kBufferManagerCLSID, [] {
            return static_cast<cIKRUnknown*>(new TestService(kBufferManagerServiceID, 1500000, &journal, "manager"));
        });
        KRGetCOMDirector()->AddDirector(&supplier);
        linked = true;
    }
    EXPECT_TRUE(GetTovBufferCOMDirector()->OnStart(com));
    ASSERT_TRUE(mFrameWork->GetSystemService(kBufferManagerServiceID, cIKRSystemService::kIID, &service));
    auto* manager = static_cast<cIKRSystemService*>(service);
    EXPECT_EQ(manager->GetServicePriority(), 1500000);
    manager->Release();
}

}  // namespace
