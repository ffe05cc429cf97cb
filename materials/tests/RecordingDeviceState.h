/*
 * Takes the place of a real device state in tests and remembers what it is told. State values are
 * cloned into records, reset flags are appended to resets, and callers write float constants
 * straight into one of two in-memory banks through the pointer they get back. Of then picks the
 * records of one kind out of the list in the order they arrived. The remaining calls have no
 * lasting effect and answer with a fixed value such as null, true or zero.
 */
#pragma once
// A device state that keeps a copy of every record it is given and the float constants
// written to it, for tests of what controllers set per draw.
#include "graphics/state/KRGraphic4IDeviceState.h"
#include "graphics/state/KRGraphic4StateValue.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace materialtest {

class RecordingDeviceState final : public nKRGraphic4::cIDeviceState {
public:
    static constexpr uint32_t kFloatRegisters = 256;

    bool QueryInterface(uint32_t, void**) override { return false; }
    // Nothing is counted and Release deletes nothing, so a test can keep the object on the stack.
    // It has to outlive whatever still holds a pointer to it.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    nKRGraphic4::cIDevice* GetDevice() override { return nullptr; }
    nKRGraphic4::cIDevice* GetDeviceDX() override { return nullptr; }
    nKRGraphic4::cIDeviceCaps* GetCapabilities() override { return nullptr; }
    nKRGraphic4::cIDeviceCaps* GetCapabilitiesDX() override { return nullptr; }
    nKRGraphic4::cIResourceRegistry* GetResourceRegistry() override { return nullptr; }
    nKRGraphic4::cIResourceRegistry* GetResourceRegistryDX() override { return nullptr; }
    void ResetToDefaults(uint32_t flags) override { resets.push_back(flags); }
    void CreateStateBlock(uint32_t, nKRGraphic4::cIStateBlock** out) override { *out = nullptr; }
    void ApplyStateBlock(nKRGraphic4::cIStateBlock*) override {}
    void ApplyStateValue(const nKRGraphic4::cStateValue& value) override {
        // The division rounds down, so one extra word covers the remainder: a 20-byte value gets 2
        // + 1 words, 24 bytes. Using uint64_t also keeps the copy aligned to eight bytes.
        auto copy = std::make_unique<uint64_t[]>(value.GetSize() / sizeof(uint64_t) + 1);
        value.Clone(copy.get());
        records.push_back(std::move(copy));
    }
    void SetTexture(uint32_t, nKRGraphic4::cIBaseTexture*) override {}
    void SetVertexShader(IDirect3DVertexShader9*, bool) override {}
    void SetPixelShader(IDirect3DPixelShader9*) override {}
    void SetVertexDeclaration(nKRGraphic4::cIVertexDeclaration*) override {}
    void SetStreamSource(uint32_t, nKRGraphic4::cIBuffer*, uint32_t, uint32_t) override {}
    void SetIndices(nKRGraphic4::cIBuffer*) override {}
    float* WriteVertexShaderConstantsF(uint32_t first, uint32_t count) override { return Bank(vertexFloats, first, count); }
    int32_t* WriteVertexShaderConstantsI(uint32_t, uint32_t) override { return nullptr; }
    int32_t* WriteVertexShaderConstantsB(uint32_t, uint32_t) override { return nullptr; }
    float* WritePixelShaderConstantsF(uint32_t first, uint32_t count) override { return Bank(pixelFloats, first, count); }
    int32_t* WritePixelShaderConstantsI(uint32_t, uint32_t) override { return nullptr; }
    int32_t* WritePixelShaderConstantsB(uint32_t, uint32_t) override { return nullptr; }
    void SetProjectionTransform(const Matrix4f&) override {}
    void SetWorldTransform(const cKRTransform&) override {}
    bool ValidateStateValue(const nKRGraphic4::cStateValue&, bool, bool) override { return true; }
    bool ValidateDevice(bool) override { return true; }
    bool ValidateProcessVertices(nKRGraphic4::cIVertexDeclaration*, bool) override { return true; }
    uint32_t GetStateChangeCount() override { return 0; }

    // The records of the class's kind, in order.
    template <class T>
    std::vector<const T*> Of() const {
        // The pointers lead into the blocks that records owns. They stay good when more records
        // arrive, since only the unique_ptrs move, but the returned list does not grow with them.
        std::vector<const T*> out;
        for (const auto& record : records) {
            const auto* value = reinterpret_cast<const nKRGraphic4::cStateValue*>(record.get());
            if (value->GetKind() == T::kKind) out.push_back(static_cast<const T*>(value));
        }
        return out;
    }

    std::vector<std::unique_ptr<uint64_t[]>> records;
    std::vector<uint32_t> resets;
    // Four floats per register, 1024 in all, starting at zero.
    std::array<float, 4 * kFloatRegisters> vertexFloats{};
    std::array<float, 4 * kFloatRegisters> pixelFloats{};

private:
    static float* Bank(std::array<float, 4 * kFloatRegisters>& bank, uint32_t first, uint32_t count) {
        // Testing first on its own keeps the subtraction from wrapping below zero. For first 250,
        // a count of 6 fits and a count of 7 gives null.
        if (first > kFloatRegisters || count > kFloatRegisters - first) return nullptr;
        return bank.data() + 4 * first;
    }
};

}  // namespace materialtest
