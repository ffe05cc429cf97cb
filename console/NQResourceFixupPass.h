#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/com/KRUnknownCounted.h"
#include "framework/types/KRResKey.h"

#include <atomic>
#include <cstdint>
#include <vector>

class cIKRDBSegment;

// One step of fixing up a loaded resource: applied once, or run to a fixed point with a
// change step (true when it changed something) and a finishing step.
class cINQResourceProcessor : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x6db5bf24;
    virtual bool Apply(cIKRUnknown* resource) = 0;
    virtual bool Change(cIKRUnknown* resource) = 0;
    virtual bool Finish(cIKRUnknown* resource) = 0;
};

// A resource that carries processors.
class cINQFixupResource : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x6db5bf2e;
    // Appends its processors in order (entries may be null); no references are added.
    virtual void GetProcessors(std::vector<cINQResourceProcessor*>& out) = 0;
    // Where it comes from: its key, the segment holding it and the segment's group.
    virtual void SetSource(const cKRResKey& key, cIKRDBSegment* segment, uint32_t group) = 0;
};

class cINQResourceFixupPass : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x6db5bf23;
    // The segment's resource of the class (instance 1 in the segment's group), loaded or
    // made, as the wanted interface; false when the segment does not hold it.
    virtual bool GetSegmentResource(cIKRDBSegment* segment, uint32_t classId, uint32_t iid, void** out) = 0;
    // Each processor's apply step once; true when every one succeeded.
    virtual bool ApplyProcessors(cIKRUnknown* resource) = 0;
    // Change passes until one changes nothing, then each finishing step, then the resource
    // is registered with the resource manager under its key; true when all succeeded.
    virtual bool RunToFixedPoint(cIKRUnknown* resource) = 0;
};

class cNQResourceFixupPass final : public cKRUnknownOfMT<cINQResourceFixupPass> {
public:
    static constexpr uint32_t kCLSID = 0x4db5c310;

    // Class factory: a new pass with count 0.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;

    bool GetSegmentResource(cIKRDBSegment* segment, uint32_t classId, uint32_t iid, void** out) override;
    bool ApplyProcessors(cIKRUnknown* resource) override;
    bool RunToFixedPoint(cIKRUnknown* resource) override;

private:
    ~cNQResourceFixupPass() = default;
};
