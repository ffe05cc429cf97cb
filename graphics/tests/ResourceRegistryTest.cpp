#include "graphics/resources/KRGraphic4ManagedTexture.h"
#include "graphics/resources/KRGraphic4ResourceRegistry.h"
#include "graphics/tests/FakeDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace {

using namespace nKRGraphic4;
using namespace nKRGraphic4::testing;

// A registered object that records what the registry asks of it. It leaves the registry
// when released (unless stubborn) and may take another object down with it.
class RecordingObject final : public cIDeviceObject {
public:
    RecordingObject(cIResourceRegistry* registry, bool survives, bool matches)
        : mRegistry(registry), mSurvives(survives), mMatches(matches) {
        registry->Register(this);
    }
    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out || (iid != cIKRUnknown::kIID && iid != cIDeviceObject::kIID)) return false;
        return KRAnswerInterface<cIDeviceObject>(this, out);
    }
    uint32_t AddRef() override { return ++mRefCount; }
    uint32_t Release() override {
        const uint32_t count = --mRefCount;
        if (count == 0) delete this;
        return count;
    }
    void ReleaseDeviceObject() override {
        ++released;
        if (!stubborn) mRegistry->Unregister(this);
        // The pointer is cleared before the release, so a second call on this object cannot drop
        // the same reference twice. Destroying the other object does not call its
        // ReleaseDeviceObject, so two objects that point at each other do not recurse.
        if (takesDown) std::exchange(takesDown, nullptr)->Release();
    }
    cIDevice* GetDevice() override { return nullptr; }
    cIDevice* GetDeviceDX() override { return nullptr; }
    bool IsValid() override { return true; }
    uint64_t GetMemoryFootprint() override { return sizeof *this; }
    bool SurvivesReset() override { return mSurvives; }
    bool MatchesDevice() override { return mMatches; }

    int released = 0;
    bool stubborn = false;
    cIDeviceObject* takesDown = nullptr;  // released (and so destroyed) with this one

private:
    // Leaving the registry here as well covers a stubborn object and one destroyed through
    // another's takesDown, neither of which has unregistered itself. For the rest it is a second
    // Unregister, which the registry answers with 0.
    ~RecordingObject() override { mRegistry->Unregister(this); }
    cIResourceRegistry* mRegistry;
    bool mSurvives, mMatches;
    uint32_t mRefCount = 1;
};

// A 32-bit texture with a full mip chain on the stand-in device, registered with memory,
// as the textures of the graphics layer are: enough of one for the memory balance.
class FakeTexture final : public cIManagedTexture {
public:
    FakeTexture(FakeDevice* device, uint32_t size, D3DPOOL pool, float weight = 1.0f)
        : mDevice(device), mWeight(weight) {
        // Zero levels asks Direct3D for the whole mip chain. On failure mTexture stays null and
        // the object is never registered; IsValid tells, and the methods that read the texture
        // must not be called then.
        if (KRD3DFailed(device->GetD3DDevice()->CreateTexture(size, size, 0, 0, D3DFMT_A8R8G8B8, pool, &mTexture,
                                                             nullptr)))
            return;
        // Registered only once the texture exists, since the registry books its size: a 256 x 256
        // managed texture adds 349524 bytes.
        device->GetResourceRegistry()->RegisterWithMemory(this);
    }
    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out || (iid != cIKRUnknown::kIID && iid != cIManagedTexture::kIID)) return false;
        return KRAnswerInterface<cIManagedTexture>(this, out);
    }
    uint32_t AddRef() override { return ++mRefCount; }
    uint32_t Release() override {
        const uint32_t count = --mRefCount;
        if (count == 0) delete this;
        return count;
    }
    void ReleaseDeviceObject() override {
        if (!mTexture) return;
        // The registry must hear of this while the texture is still there to report its pool and
        // size; after the exchange those calls would go through a null pointer. The null check
        // above makes a second call, such as the one from the destructor, do nothing.
        mDevice->GetResourceRegistry()->UnregisterWithMemory(this);
        std::exchange(mTexture, nullptr)->Release();
    }
    cIDevice* GetDevice() override { return mDevice; }
    cIDevice* GetDeviceDX() override { return mDevice; }
    bool IsValid() override { return mTexture != nullptr; }
    uint64_t GetMemoryFootprint() override { return sizeof *this; }
    bool SurvivesReset() override { return GetPool() != D3DPOOL_DEFAULT; }
    bool MatchesDevice() override { return true; }
    uint32_t SetPriority(uint32_t priority) override { return mTexture->SetPriority(priority); }
    void PreLoad() override { mTexture->PreLoad(); }
    D3DPOOL GetPool() override {
        D3DSURFACE_DESC desc;
        mTexture->GetLevelDesc(0, &desc);
        return desc.Pool;
    }
    uint64_t GetVideoMemorySize() override {
        if (GetPool() == D3DPOOL_SYSTEMMEM) return 0;
        uint64_t bytes = 0;
        // Levels more detailed than the current LOD are left out. A 256 x 256 texture counts
        // 349524 bytes at LOD 0 and 87380 at LOD 1, since the top level alone has 262144.
        for (uint32_t level = GetLOD(); level < GetLevelCount(); ++level) bytes += GetLevelByteSize(level);
        return bytes;
    }
    uint32_t GetPriority() override { return mTexture->GetPriority(); }
    void SetBalanceWeight(float weight) override { mWeight = weight; }
    uint32_t GetLevelCount() override { return mTexture->GetLevelCount(); }
    uint32_t GetLevelWidth(uint32_t level) override { return Desc(level).Width; }
    uint32_t GetLevelHeight(uint32_t level) override { return Desc(level).Height; }
    cIPixelFormat* GetPixelFormat() override { return nullptr; }
    uint32_t GetLOD() override { return mTexture->GetLOD(); }
    float GetBalanceWeight() override { return mWeight; }
    cIDevice* GetManagedDevice() override { return mDevice; }
    IDirect3DBaseTexture9* GetD3DBaseTexture() override { return mTexture; }
    uint32_t GetD3DFormat() override { return D3DFMT_A8R8G8B8; }
    uint64_t GetLevelByteSize(uint32_t level) override {
        return uint64_t(GetLevelWidth(level)) * GetLevelHeight(level) * 4;
    }

    IDirect3DTexture9* Texture() const { return mTexture; }

private:
    ~FakeTexture() override {
        ReleaseDeviceObject();
    }
    D3DSURFACE_DESC Desc(uint32_t level) {
        D3DSURFACE_DESC desc{};
        mTexture->GetLevelDesc(level, &desc);
        return desc;
    }

    FakeDevice* mDevice;
    IDirect3DTexture9* mTexture = nullptr;
    float mWeight;
    uint32_t mRefCount = 1;
};

// Bytes of a 256 x 256 32-bit texture with all nine levels.
constexpr uint64_t kChain256 = 262144 + 65536 + 16384 + 4096 + 1024 + 256 + 64 + 16 + 4;

// Keeps the device and the objects of one test alive. Textures made through Texture are released
// by TearDown; a RecordingObject has to be put in objects by the test or released by hand.
// TearDown runs before the members are destroyed, so the objects can still unregister, and held is
// declared after standIn, so its reference goes before the Direct3D behind it.
class ResourceRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(standIn.device, nullptr);
        device = new FakeDevice(standIn.device);
        held = device;
        registry = device->registry;
    }
    void TearDown() override {
        for (cIKRUnknown* object : objects) object->Release();
    }
    // Texture memory the stand-in has free once managed textures are evicted.
    void SetFreeVideoMemory(uint64_t bytes) {
        // Eviction comes first, so that managed textures do not count as used; the budget is then
        // what remains in use plus the wanted free bytes.
        standIn.device->EvictManagedResources();
        standIn.device->SetVideoMemoryBudget(standIn.device->GetVideoMemoryUsed() + bytes);
    }
    FakeTexture* Texture(uint32_t size, float weight = 1.0f, D3DPOOL pool = D3DPOOL_MANAGED) {
        auto* texture = new FakeTexture(device, size, pool, weight);
        objects.push_back(texture);
        return texture;
    }
    std::vector<uint32_t> Lods(const std::vector<FakeTexture*>& textures) {
        std::vector<uint32_t> lods;
        for (FakeTexture* texture : textures) lods.push_back(texture->GetLOD());
        return lods;
    }
    uint64_t Resident(const std::vector<FakeTexture*>& textures) {
        uint64_t bytes = 0;
        for (FakeTexture* texture : textures) bytes += texture->GetVideoMemorySize();
        return bytes;
    }

    StandInDirect3D standIn;
    FakeDevice* device = nullptr;
    cKRAutoRef<cIDevice> held;
    cResourceRegistry* registry = nullptr;
    std::vector<cIKRUnknown*> objects;
};

TEST_F(ResourceRegistryTest, ReleasePassesDropWhatAResetOrALossTakes) {
    auto* keeps = new RecordingObject(registry, true, true);
    auto* defaultPool = new RecordingObject(registry, false, true);
    auto* mismatched = new RecordingObject(registry, true, false);
    objects = {keeps, defaultPool, mismatched};
    EXPECT_EQ(registry->GetRegisteredCount(), 3u);

    // The reset pass drops only the object that does not survive one, the mismatch pass only the
    // one that does not match, and the last pass what is left. Counts stay at 1 for objects
    // already gone from the list, which shows that no pass asks them twice.
    registry->ReleaseBeforeReset();
    EXPECT_EQ(registry->GetMemoryChange(), cResourceRegistry::kMemoryNotCounted);
    EXPECT_EQ((std::vector<int>{keeps->released, defaultPool->released, mismatched->released}),
              (std::vector<int>{0, 1, 0}));
    registry->ReleaseMismatched();
    EXPECT_EQ((std::vector<int>{keeps->released, defaultPool->released, mismatched->released}),
              (std::vector<int>{0, 1, 1}));
    registry->ReleaseAll();
    EXPECT_EQ((std::vector<int>{keeps->released, defaultPool->released, mismatched->released}),
              (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(registry->GetRegisteredCount(), 0u);
    EXPECT_TRUE(registry->EnumerateResources().empty());
}

TEST_F(ResourceRegistryTest, ReleaseAllEndsWhenAnObjectStaysAndWhenOneTakesAnotherAlong) {
    auto* stubborn = new RecordingObject(registry, true, true);
    stubborn->stubborn = true;
    auto* first = new RecordingObject(registry, true, true);
    auto* second = new RecordingObject(registry, true, true);
    // Whichever of the two comes first in the (address-ordered) walk destroys the other.
    first->takesDown = second;
    second->takesDown = first;
    // std::less gives a total order for pointers to separate objects, which plain < does not
    // promise. Only the survivor may be touched after ReleaseAll, because the other has been
    // destroyed.
    RecordingObject* survivor = std::min(first, second, std::less<RecordingObject*>());
    objects = {stubborn};

    registry->ReleaseAll();
    EXPECT_EQ(stubborn->released, 1);
    EXPECT_EQ(registry->EnumerateResources(), (tRegisteredObjects{stubborn}));
    EXPECT_EQ(survivor->released, 1);
    survivor->Release();
    EXPECT_EQ(registry->Unregister(stubborn), 1u);
    EXPECT_EQ(registry->Unregister(stubborn), 0u);
}

TEST_F(ResourceRegistryTest, DefaultPoolResourcesMakeTheAvailableMemoryBeReadAgain) {
    SetFreeVideoMemory(4 << 20);
    registry->RefreshAvailableMemory();
    EXPECT_EQ(registry->GetAvailable(), uint64_t(4) << 20);
    EXPECT_GT(device->flushCount, 0);
    FakeTexture* managed = Texture(256);
    EXPECT_EQ(registry->GetAvailable(), uint64_t(4) << 20);
    EXPECT_EQ(registry->GetMemoryChange(), int64_t(kChain256));
    FakeTexture* video = Texture(64, 1.0f, D3DPOOL_DEFAULT);
    // Zero marks the figure as out of date: a default-pool texture holds its memory, while a
    // managed one can be evicted and leaves the figure standing. Releasing the default-pool
    // texture has the same effect.
    EXPECT_EQ(registry->GetAvailable(), 0u);
    registry->RefreshAvailableMemory();
    video->ReleaseDeviceObject();
    EXPECT_EQ(registry->GetAvailable(), 0u);
    managed->ReleaseDeviceObject();
    EXPECT_EQ(registry->GetMemoryChange(), 0);
    EXPECT_EQ(registry->AddTextureMemoryChange(-300), 300u);
    EXPECT_EQ(registry->GetWeightChange(), 300u);
    // Without a usable device nothing is read.
    device->usable = false;
    registry->RefreshAvailableMemory();
    EXPECT_EQ(registry->GetAvailable(), 0u);
    EXPECT_EQ(registry->GetFreeTextureMemory(), 0u);
}

TEST_F(ResourceRegistryTest, BalanceIsSkippedWhileBothCountersStayWithinTheThreshold) {
    SetFreeVideoMemory(16 << 20);
    FakeTexture* texture = Texture(256);
    registry->ResetMemoryCounters();
    registry->BalanceTextureMemory();
    EXPECT_EQ(registry->GetMemoryChange(), 0);
    // Set behind the registry's back as a marker: a balance that runs would put the texture back
    // to 0, so a 3 still there shows that it was skipped.
    texture->Texture()->SetLOD(3);
    Texture(256);  // under 2 MiB of change
    registry->AddTextureMemoryChange(0x100000);
    EXPECT_FALSE(registry->IsBalanceDue());
    registry->BalanceTextureMemory();
    EXPECT_EQ(texture->GetLOD(), 3u);
    // Together with the 0x100000 above this makes 0x200001, one byte past 2 MiB.
    registry->AddTextureMemoryChange(0x100001);
    EXPECT_TRUE(registry->IsBalanceDue());
    registry->BalanceTextureMemory();
    EXPECT_EQ(texture->GetLOD(), 0u);  // everything fits
    EXPECT_EQ(registry->GetWeightChange(), 0u);
}

TEST_F(ResourceRegistryTest, BalanceLowersDetailUntilTheTexturesFitTheBudget) {
    SetFreeVideoMemory(1000000);
    std::vector<FakeTexture*> textures = {Texture(256), Texture(256), Texture(256), Texture(256)};
    Texture(64, 1.0f, D3DPOOL_SYSTEMMEM);  // not managed: left out
    registry->ResetMemoryCounters();
    registry->BalanceTextureMemory();
    // Four textures need 1398096 bytes. With one top level dropped they still need 1135952, with
    // two 873808, which fits.
    const uint64_t budget = 950000;  // 95 % of what is free
    EXPECT_LE(Resident(textures), budget);
    // Two textures lose their top level; one more would have been enough for neither.
    std::vector<uint32_t> lods = Lods(textures);
    // The weights are equal, so the test does not care which two are cut and compares only the
    // sorted levels.
    std::sort(lods.begin(), lods.end());
    EXPECT_EQ(lods, (std::vector<uint32_t>{0, 0, 1, 1}));

    // Disabled, every managed texture is back at full detail.
    registry->SetBalanceSettings(false, 95.0f, 0x200000);
    registry->BalanceTextureMemory();
    EXPECT_EQ(Lods(textures), (std::vector<uint32_t>{0, 0, 0, 0}));
}

TEST_F(ResourceRegistryTest, LargerWeightsKeepTheirDetailLonger) {
    SetFreeVideoMemory(500000);
    // Together they need 699048 bytes. Cutting one top level leaves 436904, under the budget of
    // 500000, so exactly one has to give way, and the weight decides which.
    FakeTexture* light = Texture(256, 1.0f);
    FakeTexture* heavy = Texture(256, 4.0f);
    registry->SetBalanceSettings(true, 100.0f, 0x200000);
    registry->BalanceTextureMemory();
    EXPECT_EQ(light->GetLOD(), 1u);
    EXPECT_EQ(heavy->GetLOD(), 0u);
}

TEST_F(ResourceRegistryTest, BalanceStopsAtTheMinimumDimensionScaledByTheInverseWeight) {
    SetFreeVideoMemory(1000);  // nothing fits: every texture shrinks as far as it may
    device->caps->minTextureDimensionForBalance = 128;
    FakeTexture* plain = Texture(256, 1.0f);
    FakeTexture* light = Texture(256, 0.5f);  // its levels count twice their size
    FakeTexture* heavy = Texture(256, 2.0f);  // its levels count half their size
    registry->ResetMemoryCounters();
    registry->BalanceTextureMemory();
    // The limit of 128 is compared with side / weight. Plain may go to 128 and stops before 64;
    // light reaches 64, which counts as 128; heavy's 256 already counts as 128, so it stays whole.
    EXPECT_EQ(Lods({plain, light, heavy}), (std::vector<uint32_t>{1, 2, 0}));

    device->caps->options.SetBool("modulateClampedTextureDim", false);
    registry->ResetMemoryCounters();
    registry->BalanceTextureMemory();
    // Without the scaling all three stop at a side of 128. Light goes back up from level 2, so a
    // balance works out the levels anew and does not only lower them.
    EXPECT_EQ(Lods({plain, light, heavy}), (std::vector<uint32_t>{1, 1, 1}));
}

// The stand-in device gives exactly its budget; its reported figure is set apart from
// that to stand for drivers that report more (or less) than they can give.
TEST_F(ResourceRegistryTest, TheProbeFindsTheMemoryTheDeviceCannotReallyUse) {
    const uint64_t free = 8 << 20;
    // An error of a ninth of the real memory is a tenth of the reported figure: 8388608 + 932067 =
    // 9320675 reported, of which about 932067 cannot be used. In the case that gives more, 4194304
    // is reported and twice that is there, so nothing is held back.
    struct Case {
        const char* name;
        int64_t reportedError;
        D3DDEVTYPE type;
        bool disabled;
        double reserveShare;  // of the reported figure
    } cases[] = {
        {"reports a tenth too much", int64_t(free / 9), D3DDEVTYPE_HAL, false, 0.1},
        {"reports the truth", 0, D3DDEVTYPE_HAL, false, 0.0},
        {"gives more than 1.1 x reported", -int64_t(free / 2), D3DDEVTYPE_HAL, false, 0.0},
        {"reference device", int64_t(free / 9), D3DDEVTYPE_REF, false, 0.0},
        {"software device", int64_t(free / 9), D3DDEVTYPE_SW, false, 0.0},
        {"estimate adjustment disabled", int64_t(free / 9), D3DDEVTYPE_HAL, true, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetFreeVideoMemory(free);
        standIn.device->SetReportedMemoryError(c.reportedError);
        device->caps->optionFlags[5] = c.disabled;
        // Read before the probe, as the checks below compare against it; the last one shows that
        // the probe gave its memory back.
        const uint64_t reported = standIn.device->GetAvailableTextureMem();
        registry->MeasureTextureMemory(0, standIn.device, c.type);
        // The probes end at the budget, so the measure is exact to one probe texture.
        EXPECT_NEAR(double(registry->GetReserve()), c.reserveShare * double(reported), double(kChain256));
        EXPECT_EQ(registry->GetAvailable(), reported);
        EXPECT_EQ(registry->GetFreeTextureMemory(), reported - registry->GetReserve());
        EXPECT_EQ(standIn.device->GetAvailableTextureMem(), reported);  // everything given back
    }
}

}  // namespace
