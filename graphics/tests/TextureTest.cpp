/*
 * Tests the 2D and cube texture classes from the empty object through Create to the loss of the
 * device. Textures are made on a test device, and their level surfaces, kinds, formats and memory
 * counts are compared with the Direct3D texture beneath and with sums worked out here. Weight
 * changes are followed into the device's registry, which also drops every object when a lost
 * device is simulated. A separate device that makes textures with 17 levels tests the limit of the
 * level table. The last test sends texels through a render target and back, twice, with the same
 * wrapper objects.
 */
#include "graphics/base/KRGraphic4DXCOMDirector.h"
#include "graphics/resources/KRGraphic4IResourceRegistry.h"
#include "graphics/formats/KRGraphic4PixelFormat.h"
#include "graphics/resources/KRGraphic4Texture.h"
#include "graphics/tests/SurfaceTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace nKRGraphic4;
using namespace nKRGraphic4::testing;

// An object from the director has no Direct3D texture until Create is called, so it reports itself
// invalid, without levels, and with a footprint of the object alone. Its interfaces must answer
// even in that state.
TEST(TextureClasses, AreMadeEmptyByClassIdAndAnswerTheirInterfaces) {
    struct Case {
        uint32_t classId, iid, rawQuery;
    } cases[] = {{cTexture::kCLSID, cITexture::kIID, kD3DTextureQuery},
                 {cCubeTexture::kCLSID, cICubeTexture::kIID, kD3DCubeTextureQuery}};
    for (const Case& c : cases) {
        cKRAutoRef<cIBaseTexture> texture;
        ASSERT_TRUE(GetKRGraphic4DXCOMDirector()->GetClassObject(c.classId, c.iid, texture.ReceiveVoid()));
        EXPECT_FALSE(texture->IsValid());
        EXPECT_EQ(texture->GetBalanceWeight(), 1.0f);
        EXPECT_EQ(texture->GetLevelCount(), 0u);
        EXPECT_EQ(texture->GetMemoryFootprint(), kTextureObjectFootprint);
        for (uint32_t iid : {cIKRUnknown::kIID, cIDeviceObject::kIID, cIResource::kIID, cIBaseTexture::kIID,
                             cIManagedTexture::kIID}) {
            cKRAutoRef<cIKRUnknown> answer;
            EXPECT_TRUE(texture->QueryInterface(iid, answer.ReceiveVoid())) << std::hex << iid;
        }
        for (uint32_t raw : {c.rawQuery, kD3DBaseTextureQuery, kD3DResourceQuery}) {
            // Starts as its own address, so the null check below proves that the query wrote null
            // and did not just leave the variable alone. A raw Direct3D query on an empty texture
            // succeeds and gives null.
            void* out = &out;
            EXPECT_TRUE(texture->QueryInterface(raw, &out));
            EXPECT_EQ(out, nullptr);
        }
    }
}

class TextureTest : public SurfaceFixture {
protected:
    template <class T>
    cKRAutoRef<T> New() {
        return cKRAutoRef<T>(new T);
    }
    // Bytes of a 32-bit chain from 256 x 256 starting at level first.
    static uint64_t ChainBytes(uint32_t first) {
        // Level 8 is the last, as 256 >> 8 = 1. The whole chain is 349524 bytes, and without level
        // 0, which takes 262144, it is 87380.
        uint64_t bytes = 0;
        for (uint32_t level = first; level < 9; ++level) bytes += uint64_t(256 >> level) * (256 >> level) * 4;
        return bytes;
    }
};

TEST_F(TextureTest, AManagedTextureKeepsItsLevelsAndCountsFromItsLevelOfDetail) {
    auto texture = New<cTexture>();
    // The 0 after the format asks for the full chain, so 256 x 256 gives nine levels down to 1 x
    // 1.
    ASSERT_TRUE(texture->Create(device, 256, 256, PixelFormatOfCode(D3DFMT_A8R8G8B8), 0, 1.0f, kTextureManaged));
    ASSERT_EQ(texture->GetLevelCount(), 9u);
    EXPECT_EQ(texture->GetLevelWidth(8), 1u);
    // A level past the end has width 0 and is no error.
    EXPECT_EQ(texture->GetLevelWidth(9), 0u);
    EXPECT_EQ(texture->GetPool(), D3DPOOL_MANAGED);
    EXPECT_TRUE(texture->SurvivesReset());
    EXPECT_TRUE(texture->MatchesDevice());
    // A managed texture adds the bytes of its levels to the object's own footprint; a default-pool
    // texture, tested further down, reports the object alone.
    EXPECT_EQ(texture->GetMemoryFootprint(), kTextureObjectFootprint + ChainBytes(0));
    for (uint32_t level = 0; level < 9; ++level) {
        cISurface* surface = texture->GetLevelSurface(level);
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ(surface->GetKindFlags(), uint32_t(kLevelLockable));
        EXPECT_EQ(surface->GetWidth(), 256u >> level);
    }
    // Out of range: null rather than past the level table.
    EXPECT_EQ(texture->GetLevelSurface(9), nullptr);
    EXPECT_EQ(texture->GetLevelSurface(1000), nullptr);
    // Only the texture registers, not its levels.
    EXPECT_EQ(device->registry->EnumerateResources(), (tRegisteredObjects{static_cast<cIDeviceObject*>(
                                                          static_cast<cIResource*>(texture.Get()))}));

    EXPECT_EQ(texture->GetVideoMemorySize(), ChainBytes(0));
    // The level of detail is set on the Direct3D texture directly, so the wrapper has to ask it
    // for the current value and cannot rely on one of its own. From here on, video memory counts
    // from level 1.
    texture->GetD3DTexture()->SetLOD(1);
    EXPECT_EQ(texture->GetLOD(), 1u);
    EXPECT_EQ(texture->GetVideoMemorySize(), ChainBytes(1));

    // Weight changes reach the registry: a smaller weight counts total - 2 x resident,
    // a larger one total - resident; the same weight again counts nothing.
    const uint64_t before = device->registry->GetWeightChange();
    // With 349524 bytes in total and 87380 resident, the smaller weight adds 349524 - 174760 =
    // 174764, and the larger one adds 262144. Signed types are needed because total - 2 x resident
    // can be negative for other levels of detail.
    const int64_t total = int64_t(ChainBytes(0)), resident = int64_t(ChainBytes(1));
    texture->SetBalanceWeight(0.5f);
    EXPECT_EQ(device->registry->GetWeightChange() - before, uint64_t(std::abs(total - 2 * resident)));
    texture->SetBalanceWeight(0.5f);
    texture->SetBalanceWeight(2.0f);
    // The change is counted from the same start, so the sum also proves that the repeated 0.5 in
    // between added nothing.
    EXPECT_EQ(device->registry->GetWeightChange() - before,
              uint64_t(std::abs(total - 2 * resident)) + uint64_t(total - resident));
    EXPECT_EQ(texture->GetBalanceWeight(), 2.0f);

    // A system-memory texture only stores its weight.
    auto system = New<cTexture>();
    ASSERT_TRUE(system->Create(device, 16, 16, PixelFormatOfCode(D3DFMT_A8R8G8B8), 1, 1.0f, kTextureSystemMemory));
    // Taken after Create, so that only the weight change itself could move the count.
    const uint64_t now = device->registry->GetWeightChange();
    system->SetBalanceWeight(0.25f);
    EXPECT_EQ(device->registry->GetWeightChange(), now);
    EXPECT_EQ(system->GetBalanceWeight(), 0.25f);
    EXPECT_EQ(system->GetVideoMemorySize(), 0u);
}

// The kind flags of a level surface tell how its texture was made: a plain default-pool texture
// and a render target differ even though both have the same size and format.
TEST_F(TextureTest, LevelKindsFollowTheUsageAndThePool) {
    auto plain = New<cTexture>();
    ASSERT_TRUE(plain->Create(device, 8, 8, PixelFormatOfCode(D3DFMT_A8R8G8B8), 1, 1.0f, kTextureDefault));
    EXPECT_EQ(plain->GetLevelSurface(0)->GetKindFlags(), uint32_t(kLevelDefaultPool));
    EXPECT_EQ(plain->GetMemoryFootprint(), kTextureObjectFootprint);
    EXPECT_FALSE(plain->SurvivesReset());
    auto target = New<cTexture>();
    ASSERT_TRUE(target->CreateRenderTarget(device, 8, 8, PixelFormatOfCode(D3DFMT_A8R8G8B8), 1));
    EXPECT_EQ(target->GetLevelSurface(0)->GetKindFlags(), uint32_t(kLevelRenderTarget));
    auto cube = New<cCubeTexture>();
    ASSERT_TRUE(cube->CreateRenderTarget(device, 8, PixelFormatOfCode(D3DFMT_A8R8G8B8), 1));
    // Face 5 is the last face of the cube, so the kind is shown to reach beyond the first face.
    EXPECT_EQ(cube->GetLevelSurface(5, 0)->GetKindFlags(), uint32_t(kLevelRenderTarget));
    // A pool kind of 3 must make Create fail and not fall back to some other pool.
    EXPECT_FALSE(New<cTexture>()->Create(device, 8, 8, PixelFormatOfCode(D3DFMT_A8R8G8B8), 1, 1.0f, 3));
}

TEST_F(TextureTest, AnAlphaTextureMadeAsP8ReportsA8) {
    // The caps choose the Direct3D format that carries alpha textures. The Direct3D texture is
    // then P8, while the wrapper and its level surfaces go on reporting the A8 that the caller
    // asked for.
    device->caps->alphaTextureFormat = D3DFMT_P8;
    auto texture = New<cTexture>();
    ASSERT_TRUE(texture->Create(device, 16, 16, PixelFormatOfCode(D3DFMT_A8), 1, 1.0f, kTextureManaged));
    D3DSURFACE_DESC desc{};
    ASSERT_GE(texture->GetD3DTexture()->GetLevelDesc(0, &desc), 0);
    EXPECT_EQ(desc.Format, D3DFMT_P8);
    EXPECT_EQ(texture->GetPixelFormat()->GetFormatCode(), uint32_t(D3DFMT_A8));
    EXPECT_EQ(texture->GetLevelSurface(0)->GetPixelFormat()->GetFormatCode(), uint32_t(D3DFMT_A8));
    // A device without an alpha texture format makes none.
    device->caps->alphaTextureFormat = 0;
    EXPECT_FALSE(New<cTexture>()->Create(device, 16, 16, PixelFormatOfCode(D3DFMT_A8), 1, 1.0f, kTextureManaged));
}

TEST_F(TextureTest, CubeTexturesKeepSixFacesOfLevels) {
    auto cube = New<cCubeTexture>();
    ASSERT_TRUE(cube->Create(device, 16, PixelFormatOfCode(D3DFMT_A8R8G8B8), 0, 1.0f, kTextureManaged));
    ASSERT_EQ(cube->GetLevelCount(), 5u);
    uint64_t faceBytes = 0;
    // Levels of 16, 8, 4, 2 and 1 texels give 1364 bytes for a face, so the six faces take 8184.
    for (uint32_t level = 0; level < 5; ++level) faceBytes += uint64_t(16 >> level) * (16 >> level) * 4;
    EXPECT_EQ(cube->GetVideoMemorySize(), 6 * faceBytes);
    cKRAutoRef<cIManagedTexture> managed;
    ASSERT_TRUE(cube->QueryInterface(cIManagedTexture::kIID, managed.ReceiveVoid()));
    // The byte size of a cube level covers all six faces: 6 * 1024 = 6144 for level 0.
    EXPECT_EQ(managed->GetLevelByteSize(0), 6u * 16 * 16 * 4);
    EXPECT_EQ(managed->GetD3DFormat(), uint32_t(D3DFMT_A8R8G8B8));
    // Face 6 and level 5 are each one past the end, and either alone is enough for a null answer.
    EXPECT_EQ(cube->GetLevelSurface(6, 0), nullptr);
    EXPECT_EQ(cube->GetLevelSurface(0, 5), nullptr);
    // Each face's level surface is that face: a write through face 2 lands in face 2.
    cTextureLock lock;
    ASSERT_TRUE(cube->GetLockableLevelSurface(2, 1)->Lock(&lock, false));
    lock.bits[0] = 0x5A;
    lock.End();
    // Looks at the stored bits beneath the wrappers, so a level surface bound to the wrong face
    // would show up as a value in face 1 or a missing one in face 2.
    auto* standInCube = KRD3DAsCubeTexture(cube->GetD3DTexture());
    EXPECT_EQ(standInCube->Level(2, 1)->Bits()[0], 0x5A);
    EXPECT_EQ(standInCube->Level(1, 1)->Bits()[0], 0);
}

// A Direct3D texture that reports more levels than a texture keeps surfaces for: every
// level is the 1 x 1 level 0 of a real texture.
class ManyLevelTexture final : public IDirect3DTexture9 {
public:
    static constexpr uint32_t kLevels = 17;
    // Takes over the caller's reference to the real texture without adding one; the last Release
    // gives it back.
    explicit ManyLevelTexture(IDirect3DTexture9* real) : mReal(real) {}
    // The answer comes from the real texture, so an interface obtained this way does not report
    // the 17 levels.
    HRESULT QueryInterface(const GUID& iid, void** out) override { return mReal->QueryInterface(iid, out); }
    uint32_t AddRef() override { return ++mRefCount; }
    uint32_t Release() override {
        // The count is kept in a local because the member can't be read once the object has
        // deleted itself.
        const uint32_t count = --mRefCount;
        if (count == 0) {
            mReal->Release();
            delete this;
        }
        return count;
    }
    HRESULT GetDevice(IDirect3DDevice9** out) override { return mReal->GetDevice(out); }
    HRESULT SetPrivateData(const GUID& t, const void* d, uint32_t s, uint32_t f) override {
        return mReal->SetPrivateData(t, d, s, f);
    }
    HRESULT GetPrivateData(const GUID& t, void* d, uint32_t* s) override { return mReal->GetPrivateData(t, d, s); }
    HRESULT FreePrivateData(const GUID& t) override { return mReal->FreePrivateData(t); }
    uint32_t SetPriority(uint32_t p) override { return mReal->SetPriority(p); }
    uint32_t GetPriority() override { return mReal->GetPriority(); }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    uint32_t SetLOD(uint32_t) override { return 0; }
    uint32_t GetLOD() override { return 0; }
    uint32_t GetLevelCount() override { return kLevels; }
    HRESULT SetAutoGenFilterType(D3DTEXTUREFILTERTYPE f) override { return mReal->SetAutoGenFilterType(f); }
    D3DTEXTUREFILTERTYPE GetAutoGenFilterType() override { return mReal->GetAutoGenFilterType(); }
    void GenerateMipSubLevels() override {}
    // The level argument is dropped here and in the calls below, since the real texture has only
    // level 0. Levels 0 to 16 therefore all lead to the same 1 x 1 surface.
    HRESULT GetLevelDesc(uint32_t, D3DSURFACE_DESC* out) override { return mReal->GetLevelDesc(0, out); }
    HRESULT GetSurfaceLevel(uint32_t, IDirect3DSurface9** out) override { return mReal->GetSurfaceLevel(0, out); }
    HRESULT LockRect(uint32_t, D3DLOCKED_RECT* l, const RECT* r, uint32_t f) override {
        return mReal->LockRect(0, l, r, f);
    }
    HRESULT UnlockRect(uint32_t) override { return mReal->UnlockRect(0); }
    HRESULT AddDirtyRect(const RECT* r) override { return mReal->AddDirtyRect(r); }

private:
    // Private, so that the object can only end through Release and has to be made with new.
    ~ManyLevelTexture() = default;
    IDirect3DTexture9* mReal;
    uint32_t mRefCount = 1;
};

// The software device, making every texture as a ManyLevelTexture.
class ManyLevelDevice final : public cKRSoftwareDirect3DDevice9 {
public:
    ManyLevelDevice(IDirect3D9* owner, const D3DCAPS9& caps)
        : cKRSoftwareDirect3DDevice9(owner, {0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING}, caps,
                                     {1024, 768, 60, D3DFMT_X8R8G8B8}) {}
    HRESULT CreateTexture(uint32_t, uint32_t, uint32_t, uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** out, void** shared) override {
        IDirect3DTexture9* real = nullptr;
        // The requested size and level count are ignored: the real texture is 1 x 1 with one
        // level. The caller's pointer is written only when this succeeds, and the wrapper then
        // owns the real texture's reference.
        const HRESULT result = cKRSoftwareDirect3DDevice9::CreateTexture(1, 1, 1, usage, format, pool, &real, shared);
        if (KRD3DSucceeded(result)) *out = new ManyLevelTexture(real);
        return result;
    }
};

TEST(TextureLevels, ADirect3DTextureWithMoreThan16LevelsKeeps16) {
    StandInDirect3D standIn;
    D3DCAPS9 caps{};
    ASSERT_GE(standIn.d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), 0);
    IDirect3DDevice9* d3d = new ManyLevelDevice(standIn.d3d, caps);
    {
        // The inner scope destroys the texture and the device wrapper before the test gives back
        // its own reference to the Direct3D device.
        cKRAutoRef<cIDevice> device = new FakeDevice(d3d);
        cKRAutoRef<cTexture> texture = new cTexture;
        ASSERT_TRUE(texture->Create(device, 1, 1, PixelFormatOfCode(D3DFMT_A8R8G8B8), 0, 1.0f, kTextureManaged));
        // Direct3D reports 17 levels and 16 are kept, so level 15 is the last with a surface;
        // level 16 exists in Direct3D but must answer null here.
        EXPECT_EQ(texture->GetLevelCount(), kMaxTextureLevels);
        EXPECT_NE(texture->GetLevelSurface(15), nullptr);
        EXPECT_EQ(texture->GetLevelSurface(16), nullptr);
    }
    d3d->Release();
}

// A texture filled through its level lock, copied into a render target and read back
// into system memory returns its texels exactly, before and after the device drops
// everything and the owner makes it all again.
TEST_F(TextureTest, TexelsRoundTripThroughARenderTargetAcrossADeviceReset) {
    auto texture = New<cTexture>();
    auto target = New<cRenderTargetSurface>();
    auto readBack = New<cOffscreenSurface>();
    // A borrowed pointer without a reference of its own; it stays usable because the texture
    // object lives through both rounds.
    cISurface* levelBefore = nullptr;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // In round 1 Create runs again on the same three objects, which the release at the end of
        // round 0 has emptied.
        ASSERT_TRUE(texture->Create(device, 32, 32, PixelFormatOfCode(D3DFMT_A8R8G8B8), 0, 1.0f, kTextureManaged));
        ASSERT_TRUE(target->Create(device, 32, 32, PixelFormatOfCode(D3DFMT_A8R8G8B8), 0, 0));
        ASSERT_TRUE(readBack->Create(device, 32, 32, PixelFormatOfCode(D3DFMT_A8R8G8B8), kOffscreenSystemMemory));
        if (round == 0) levelBefore = texture->GetLevelSurface(0);
        EXPECT_EQ(texture->GetLevelSurface(0), levelBefore);  // the wrapper outlives the texture
        {
            // The lock has its own scope so that the level is unlocked before the copy below reads
            // it.
            cTextureLock lock;
            ASSERT_TRUE(texture->GetLockableLevelSurface(0)->Lock(&lock, false));
            for (int32_t y = 0; y < 32; ++y)
                for (int32_t x = 0; x < 32; ++x) {
                    // The round is part of the pattern, so that texels left over from round 0
                    // would not match in round 1.
                    const uint32_t texel = Pattern(x, y, uint32_t(round + 1));
                    // Rows are stepped by the pitch the lock reports, which need not equal 32 * 4
                    // bytes.
                    std::memcpy(lock.bits + y * lock.pitch + x * 4, &texel, 4);
                }
        }
        // The texels pass through two copies, from the managed level to the render target and from
        // there to system memory, where they can be read.
        ASSERT_TRUE(target->CopyAll(texture->GetLevelSurface(0)));
        ASSERT_TRUE(readBack->CopyAll(target.Get()));
        for (int32_t y = 0; y < 32; ++y)
            for (int32_t x = 0; x < 32; ++x)
                ASSERT_EQ(PixelAt(readBack.Get(), x, y), Pattern(x, y, uint32_t(round + 1))) << x << "," << y;
        // The device is lost: the registry drops every object, the wrappers stay.
        device->registry->ReleaseAll();
        EXPECT_FALSE(texture->IsValid());
        EXPECT_FALSE(target->IsValid());
        EXPECT_EQ(texture->GetLevelSurface(0), levelBefore);
        // The level wrapper keeps its address but has no Direct3D surface until the next Create,
        // so holders must check IsValid before using it.
        EXPECT_FALSE(levelBefore->IsValid());
    }
}

}  // namespace
