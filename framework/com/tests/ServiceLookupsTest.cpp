/*
 * Tests the global lookup functions that find a framework service once and then answer from a
 * cached cell. A table pairs each function with the service id and interface id it must ask for,
 * and one test takes the rows from null through registration to a cached answer. The other shows
 * that a service lacking the wanted interface leaves the lookup null.
 */
#include "framework/com/KRServiceLookups.h"

#include "framework/com/tests/FrameWorkTestSupport.h"

namespace {

// A service that answers one further interface id with itself, as a real service answers
// its own interface.
class LookupService final : public cKRSystemService {
public:
    LookupService(uint32_t serviceId, uint32_t iid) : cKRSystemService(serviceId, 0), mIid(iid) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid != mIid) return cKRSystemService::QueryInterface(iid, out);
        *out = this;
        AddRef();
        return true;
    }

private:
    uint32_t mIid;
};

class ServiceLookupsTest : public FrameWorkFixture {
protected:
    void SetUp() override {
        FrameWorkFixture::SetUp();
        // The cells are reached through free functions, not through the fixture, so a pointer
        // cached by one test would otherwise still answer in the next.
        KRResetCachedServices();
    }
    void TearDown() override {
        KRResetCachedServices();
        FrameWorkFixture::TearDown();
    }
};

struct Lookup {
    const char* name;
    uint32_t serviceId;
    uint32_t iid;
    void* (*get)();
};

// Gives lookups with different return types one signature, so they fit in a single table. The
// resulting pointer is only compared, not called through.
template <auto F>
void* Call() {
    return reinterpret_cast<void*>(F());
}

const Lookup kLookups[] = {
    {"MessageServer", 0x64063387, 0xc1085722, Call<KRGetMessageServer>},
    {"MessageServer2", 0x04fa845b, 0x652294c7, Call<KRGetMessageServer2>},
    {"IMEStateService", 0x8414a2c2, 0x6054a2fb, Call<KRGetIMEStateService>},
    {"GraphicsSystem", 0xc416025c, 0x0073283c, Call<KRGetGraphicsSystem>},
    {"ResourceService", 0x056b906e, 0x656b8efc, Call<KRGetResourceService>},
    {"WinMgr", 0xa417445e, 0x000005a4, Call<KRGetWinMgr>},
    {"WinRegistry", 0xc2c2eb0f, 0x22c2eb1f, Call<KRGetWinRegistry>},
    {"FontSystem", 0x20673960, 0x00673960, Call<KRGetFontSystem>},
    {"Directories", 0x2073215d, 0xe0203660, Call<KRGetDirectories>},
    {"LocaleService", 0x441e5070, 0x0054b7d5, Call<KRGetLocaleService>},
    {"AudioSystem", 0x23cecba0, 0x106077d2, Call<KRGetAudioSystem>},
};

}  // namespace

TEST_F(ServiceLookupsTest, EachLookupIsNullUntilItsServiceIsRegisteredThenCached) {
    for (const Lookup& lookup : kLookups) {
        SCOPED_TRACE(lookup.name);
        EXPECT_EQ(lookup.get(), nullptr);
        auto* service = new LookupService(lookup.serviceId, lookup.iid);
        ASSERT_TRUE(mFrameWork->AddSystemService(service));
        EXPECT_EQ(lookup.get(), static_cast<void*>(service));
        // The cell keeps answering without asking the framework again.
        EXPECT_EQ(lookup.get(), static_cast<void*>(service));
    }
}

TEST_F(ServiceLookupsTest, AServiceWithoutTheInterfaceIsNotCached) {
    // Uses the font system's service id with a foreign interface id: the service is found, but its
    // QueryInterface refuses 0x00673960.
    auto* service = new LookupService(0x20673960, 0x12345678);
    ASSERT_TRUE(mFrameWork->AddSystemService(service));
    EXPECT_EQ(KRGetFontSystem(), nullptr);
    EXPECT_EQ(KRGetCachedService(eKRServiceCell::GameService1), nullptr);
    // Passing Count itself as a cell must answer null as well.
    EXPECT_EQ(KRGetCachedService(eKRServiceCell::Count), nullptr);
}
