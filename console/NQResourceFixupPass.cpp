/*
 * Finds or makes a segment's fix-up resource and drives the processors it carries. A caller can
 * get the resource for a segment, then either apply each processor once or run them until a pass
 * changes nothing. The pass object keeps no state of its own between calls. The second way also
 * registers the result under instance 1 of its group, the same instance the lookup asks for.
 */
#include "console/NQResourceFixupPass.h"

#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "resdb/segments/KRDBSegment.h"
#include "resdb/persist/KRPersistResource.h"
#include "resdb/managers/KRPersistResourceManagerInterface.h"
#include "resdb/managers/KRResKeyMapping.h"
#include "resdb/persist/KRStringSetResource.h"

namespace {

// The list holds uncounted pointers, so the caller owns the fixup reference and keeps it while
// using them. A resource without the interface gives an empty list, which counts as success.
std::vector<cINQResourceProcessor*> ProcessorsOf(cIKRUnknown* resource, cKRAutoRef<cINQFixupResource>& fixup) {
    std::vector<cINQResourceProcessor*> processors;
    if (resource->QueryInterface(cINQFixupResource::kIID, fixup.ReceiveVoid())) fixup->GetProcessors(processors);
    return processors;
}

}  // namespace

cIKRUnknown* cNQResourceFixupPass::Create() { return new cNQResourceFixupPass; }

bool cNQResourceFixupPass::QueryInterface(uint32_t iid, void** out) {
    if (!out || (iid != cIKRUnknown::kIID && iid != kIID)) return false;
    *out = static_cast<cINQResourceFixupPass*>(this);
    AddRef();
    return true;
}

bool cNQResourceFixupPass::GetSegmentResource(cIKRDBSegment* segment, uint32_t classId, uint32_t iid, void** out) {
    cKRAutoRef<cIKRResKeyMapper> mapper;
    if (!segment || !out || !segment->QueryInterface(cIKRResKeyMapper::kIID, mapper.ReceiveVoid())) return false;
    const uint32_t group = mapper->GetGroup();
    const cKRResKey key{classId, group, 1, 0};
    if (!segment->HasRecord(key)) return false;
    cKRAutoRef<cIKRPersistResourceManager> manager;
    cKRAutoRef<cINQFixupResource> resource;
    const bool loaded = KRGetResourceManager(manager.Receive()) &&
                        manager->GetResource(key, cINQFixupResource::kIID, resource.ReceiveVoid(), 0, 0);
    // A record the manager cannot deliver is no failure yet: an instance of the class is made
    // instead, and either one is told its source.
    if (!loaded && !KRCreateInstance(classId, resource.Receive())) return false;
    resource->SetSource(key, segment, group);
    return resource->QueryInterface(iid, out);
}

bool cNQResourceFixupPass::ApplyProcessors(cIKRUnknown* resource) {
    if (!resource) return false;
    cKRAutoRef<cINQFixupResource> fixup;
    bool all = true;
    // The call stands left of "&& all", so a processor still runs after an earlier one has failed.
    for (cINQResourceProcessor* processor : ProcessorsOf(resource, fixup))
        if (processor) all = processor->Apply(resource) && all;
    return all;
}

bool cNQResourceFixupPass::RunToFixedPoint(cIKRUnknown* resource) {
    if (!resource) return false;
    cKRAutoRef<cINQFixupResource> fixup;
    const std::vector<cINQResourceProcessor*> processors = ProcessorsOf(resource, fixup);
    // Every processor runs in every pass, also after another reported a change.
    for (bool changed = true; changed;) {
        changed = false;
        for (cINQResourceProcessor* processor : processors)
            if (processor) changed = processor->Change(resource) || changed;
    }
    bool all = true;
    for (cINQResourceProcessor* processor : processors)
        if (processor) all = processor->Finish(resource) && all;
    cKRAutoRef<cIKRPersistResourceManager> manager;
    cKRAutoRef<cIKRResKeyMapper> mapper;
    cKRAutoRef<cIKRPersistResource> persist;
    // A missing manager or interface skips registration without changing the result. A failed
    // finishing step does not prevent it.
    if (KRGetResourceManager(manager.Receive()) && resource->QueryInterface(cIKRResKeyMapper::kIID, mapper.ReceiveVoid()) &&
        resource->QueryInterface(cIKRPersistResource::kIID, persist.ReceiveVoid())) {
        const cKRResKey key{persist->GetType(), mapper->GetGroup(), 1, 0};
        persist->SetKey(key);
        all = manager->AddResourceWithKey(key, persist) && all;
    }
    return all;
}
