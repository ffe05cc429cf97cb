#pragma once
#include "framework/com/KRCreationSerial.h"
#include "materials/shaders/IShaderController.h"
#include "materials/shaders/KRShareableCounted.h"

#include <cstdint>

// What every shader controller class shares: the reference count, the shared flag and the
// hash, the interface answers, equality through the class's own-class id (its parameter
// interface id plus one, answered without a reference), and the defaults of the
// cIShaderController operations. A class passes its parameter interface and id, and gives
// its parameter hash and comparison.
class cShaderControllerBase : public cKRShareableCounted<cIShaderController> {
public:
    bool QueryInterface(uint32_t iid, void** out) override;

    void ReleaseDeviceResources() override {}
    uint32_t GetHash() override { return mHash; }
    uint32_t GetCreationSerial() override { return mSerial; }
    // Same class (own-class id), then the same object, or equal hashes and parameters.
    bool IsEqual(cIKRShareableRenderObject* other) override;
    // Computes and stores the hash; classes check first and call this at the end.
    bool InitDeviceResourcesAndValidate(nKRGraphic4::cIDeviceCaps* capabilities, const cKRRenderShaderContext& context,
                                        bool hardware, bool verbose) override;
    void AddStaticState(nKRGraphic4::cIDeviceState*, const cKRRenderShaderContext&) override {}
    int32_t GetDynamicStateFlags() override { return 0; }
    void ApplyDynamicState(cKRRenderContext*, const cKRDisplayListEntry*) override {}
    void ApplyForValidation(nKRGraphic4::cIDeviceState*, const cKRRenderShaderContext&) override {}
    void RestoreState(cKRRenderContext*) override {}

    uint32_t GetParameterInterfaceId() const { return mParameterIID; }
    uint32_t GetOwnClassId() const { return mParameterIID + 1; }
    // The hash of InitDeviceResourcesAndValidate: the parameter interface id's and the
    // parameter hash's mixes, combined.
    static uint32_t CombineHash(uint32_t parameterIID, uint32_t parameterHash);

protected:
    // parameterInterface is this object as the class's parameter interface.
    cShaderControllerBase(uint32_t parameterIID, cIKRUnknown* parameterInterface)
        : mParameterIID(parameterIID), mParameterInterface(parameterInterface) {}
    ~cShaderControllerBase() override = default;
    // The class's parameters as hashed and compared (other is of the same class).
    virtual uint32_t HashParameters() = 0;
    virtual bool HasEqualParameters(cShaderControllerBase* other) = 0;

    // Whether a read past the entry's attribute data was logged already (a controller logs
    // one, not one per draw).
    bool mRefusedReadReported = false;

private:
    uint32_t mHash = 0;
    uint32_t mParameterIID;
    cIKRUnknown* mParameterInterface;
    uint32_t mSerial = KRNextCreationSerial();
};

// The validation messages of the controllers: level 8, group "Shader validation",
// priority 4, only when verbose.
void LogControllerRefusal(bool verbose, int32_t line, const char* format, ...) __attribute__((format(printf, 3, 4)));
