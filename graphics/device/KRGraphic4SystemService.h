#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRServicePart.h"
#include "graphics/device/KRGraphic4Device.h"
#include "graphics/base/KRGraphic4ObjectBase.h"
#include "graphics/device/KRGraphic4System.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace nKRGraphic4 {

// The graphics system service: how the rest of the program finds Direct3D, the adapters'
// devices and the current device. At start it creates Direct3D and one device per usable
// adapter (made by class id, kDeviceCLSID); while running it keeps rendering on the
// device whose monitor holds the device window and rebuilds the device list when the
// display configuration changes. It repeats the current device's events as its own.
//
// The object base and the system interface are one object with one count and one
// identity (the object base's): connections always name that identity.
class cSystem final : public cObjectBase, public cISystemDX {
public:
    static constexpr uint32_t kCLSID = 0x855227cd;
    // Makes the Direct3D object for an SDK version; null when that fails.
    using tDirect3DCreator = std::function<IDirect3D9*(uint32_t sdkVersion)>;

    // Over the stand-in Direct3D and the layer's device class unless a test gives its own.
    explicit cSystem(tDirect3DCreator createDirect3D = {}, uint32_t deviceClassId = kDeviceCLSID);
    static cIKRUnknown* Create();

    // One count and one identity for both faces.
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cObjectBase::AddRef(); }
    uint32_t Release() override { return cObjectBase::Release(); }
    void HandleMessage(uint32_t messageId, uintptr_t word, void* data, cIKRConnectable* source) override;
    bool HandleQuery(uint32_t messageId, uintptr_t word, void* data) override;
    void BroadcastMessage(uint32_t messageId, uintptr_t word, void* data) override;
    bool BroadcastQuery(uint32_t messageId, uintptr_t word, void* data) override;
    void SetAttribute(uint32_t attributeId, uint32_t index, const cKRTypedValue* value) override;
    void Connect(uint32_t messageId, cIKRConnectable* target, uint32_t cookie) override;
    void Disconnect(uint32_t messageId, cIKRConnectable* target, uint32_t cookie) override;
    void GetAttribute(cKRTypedValue* out, uint32_t attributeId, uint32_t index) override;
    bool HasConnections() override;
    uint32_t GetAttributeInfoCount() override;
    cKREventTypeRange GetAttributeInfos() override;
    sKREventType* FindAttributeInfo(sKREventType* out, uint32_t messageId) override;

    // cISystem
    void SetCurrentDeviceIndex(int32_t index) override;
    cIPixelFormatRegistry* GetPixelFormatRegistry() override;
    cIVertexFormatRegistry* GetVertexFormatRegistry() override;
    cIVertexDeclarationTable* GetVertexDeclarationTable() override;
    cIShaderProgramsManager* GetShaderProgramsManager() override;
    cISurfaceConverter* GetSurfaceConverter() override;
    int32_t GetCurrentDeviceIndex() override { return mCurrentIndex; }
    int32_t FindDeviceForWindow() override;
    int32_t GetDeviceCount() override { return int32_t(mDevices.size()); }
    cIDevice* GetDevice(int32_t index) override;
    IDirect3D9* GetDirect3D(int32_t type) override;
    bool HasDirect3D(int32_t type) override;
    cIVertexDeclarationTable* GetVertexDeclarationTableDX() override { return GetVertexDeclarationTable(); }
    const uint32_t* GetAlphaRampPalette() override { return mAlphaRamp; }
    IDirect3DDevice9* GetNullDevice() override;
    const char* GetErrorString(HRESULT result) override;
    HRESULT CreateMeshFVF(uint32_t faceCount, uint32_t vertexCount, uint32_t options, uint32_t fvf,
                          IDirect3DDevice9* device, ID3DXMesh** out) override;
    HRESULT OptimizeFaces(const void* indices, uint32_t faceCount, uint32_t vertexCount, bool indices32,
                          uint32_t* remap) override;
    HRESULT OptimizeVertices(const void* indices, uint32_t faceCount, uint32_t vertexCount, bool indices32,
                             uint32_t* remap) override;

    // Service operations (reached through the service part). A start that leaves the
    // graphics layer unusable (no Direct3D, no adapter, no device) answers false with
    // the reason logged; a program built without the device class starts with no devices.
    bool Init();
    bool Shutdown();

protected:
    const cKREventTypeTable& GetEventTable() override;

private:
    struct sDeviceEntry {
        cKRAutoRef<cIDevice> device;
        cKRAutoRef<cIDeviceSetup> setup;
        cIKRConnectable* identity = nullptr;  // the device's connection identity
    };

    ~cSystem() override;
    cIKRConnectable* Self() { return static_cast<cObjectBase*>(this); }

    void EnumerateAdapters();
    bool MakeDevice(uint32_t adapter);
    void AdoptDevice(sDeviceEntry entry);
    void ReleaseDevices();
    void ReleaseDirect3D();
    void WatchWindow(bool watch);
    void FollowWindow(const void* data);
    void CheckDisplayChange(const void* data);
    // The adapters of the fresh Direct3D object are those the devices were made for.
    bool AdaptersUnchangedIn(IDirect3D9* fresh);
    sDeviceEntry* CurrentEntry();
    bool IsCurrentDevice(cIKRConnectable* source);
    // Device events 0, 1 and 3 drop every adapter's fragment linker.
    void ReleaseFragmentLinkers(const void* data);
    // Logs one line of the system's in the graphics group.
    void Note(int32_t logLevel, const char* format, ...) __attribute__((format(printf, 3, 4)));

    cKRServicePart<cSystem> mService{this, kSystemServiceID, kSystemServicePriority};
    tDirect3DCreator mCreateDirect3D;
    uint32_t mDeviceClassId;
    IDirect3D9* mDirect3D = nullptr;
    // The software device type's Direct3D object (over mDirect3D); null when it cannot be made.
    IDirect3D9* mSoftwareDirect3D = nullptr;
    bool mReferenceAvailable = false;
    uint32_t mAdapterCount = 0;
    // Set when the device class could not be made: the program then runs without devices.
    bool mDeviceClassMissing = false;
    uint32_t mAlphaRamp[256];
    std::vector<sDeviceEntry> mDevices;
    // The devices a display change replaced, kept until the next one (see CheckDisplayChange).
    std::vector<sDeviceEntry> mRetiredDevices;
    int32_t mCurrentIndex = -1;
    cKRAutoRef<cIKRConnectable> mWindowEvents;
};

}  // namespace nKRGraphic4
