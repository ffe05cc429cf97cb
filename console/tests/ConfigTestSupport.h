/*
 * Presents the devices a test has added as the adapters of a graphics system, and records the
 * calls made to it. AddAdapter fills the device list that the count and lookup then answer from,
 * and tests read the recorded calls straight from the public fields. Messages are not delivered to
 * connected targets.
 */
#pragma once
// A graphics system over fake adapters for the graphics-configuration tests.
#include "framework/com/KRAutoRef.h"
#include "graphics/formats/KRGraphic4PixelFormatRegistry.h"
#include "graphics/tests/FakeDevice.h"
#include "graphics/tests/QuietSystem.h"

#include <string>
#include <utility>
#include <vector>

// Its devices, the current index and the connections made to it.
class ConfigTestSystem final : public QuietSystem {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == nKRGraphic4::cISystem::kIID) return KRAnswerInterface<nKRGraphic4::cISystem>(this, out);
        return QuietSystem::QueryInterface(iid, out);
    }
    int32_t GetDeviceCount() override { return int32_t(devices.size()); }
    // The index is not checked and must lie between 0 and the count less one. The list keeps its
    // reference; the caller gets a plain pointer.
    nKRGraphic4::cIDevice* GetDevice(int32_t index) override { return devices[size_t(index)].Get(); }
    void SetCurrentDeviceIndex(int32_t index) override { current = index; }
    int32_t GetCurrentDeviceIndex() override { return current; }
    nKRGraphic4::cIPixelFormatRegistry* GetPixelFormatRegistry() override {
        return nKRGraphic4::GetPixelFormatRegistry();
    }
    void Connect(uint32_t messageId, cIKRConnectable* target, uint32_t cookie) override {
        connections.push_back({messageId, cookie});
        // Kept in step with connections: the same position in both lists belongs to one call.
        targets.push_back(target);
    }
    // Only the message id is noted; the matching entry in connections stays.
    void Disconnect(uint32_t messageId, cIKRConnectable*, uint32_t) override { disconnections.push_back(messageId); }

    // A stand-in adapter: the software adapter's identity with the driver build given.
    nKRGraphic4::testing::FakeDevice* AddAdapter(const char* description = "KR Software Rasterizer",
                                                 const char* driverVersion = "4.0.0.1, GUID: {6B7A0C41}",
                                                 const char* ids = "Vendor: 4b52, Device: 0009, Board: 00000000, "
                                                                   "Chipset: 0000") {
        auto* device = new nKRGraphic4::testing::FakeDevice;
        device->caps->driverInfo[0] = "Graphic4 DX9 Driver";
        device->caps->driverInfo[1] = "4";
        device->caps->driverInfo[2] = "krsoftd3d9";
        device->caps->driverInfo[3] = driverVersion;
        device->caps->driverInfo[4] = description;
        device->caps->driverInfo[5] = ids;
        // 32u << 20 is 33554432 bytes, which the configuration record reports as a texture memory
        // of 32.
        device->caps->limits[nKRGraphic4::kLimitVideoMemory] = 32u << 20;
        device->caps->limits[nKRGraphic4::kLimitTextureBlendStages] = 2;
        devices.emplace_back(device);
        // The pointer lets a test adjust or inspect the device's caps while the list holds it.
        return device;
    }

    std::vector<cKRAutoRef<nKRGraphic4::cIDevice>> devices;
    // -1 until an index has been set.
    int32_t current = -1;
    std::vector<std::pair<uint32_t, uint32_t>> connections;
    std::vector<cIKRConnectable*> targets;
    std::vector<uint32_t> disconnections;

private:
    // Being private, it rules out local variables of this type; tests create the system with new.
    ~ConfigTestSystem() override = default;
};
