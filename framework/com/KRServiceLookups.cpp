/*
 * Looks services up by a table of id pairs and records each hit or miss in the cell's slot, which
 * the inline callers read before coming here.
 */
#include "framework/com/KRServiceLookups.h"

#include "framework/com/KRServiceRef.h"

#include <atomic>

namespace {

struct sLookup {
    uint32_t serviceId;
    uint32_t iid;
};

// Indexed by eKRServiceCell, so rows must keep the enum's order; the assert below checks only
// their number.
constexpr sLookup kLookups[] = {
    {0x64063387, 0xc1085722}, {0x04fa845b, 0x652294c7}, {0x8414a2c2, 0x6054a2fb}, {0xc416025c, 0x0073283c},
    {0x056b906e, 0x656b8efc}, {0xa417445e, 0x000005a4}, {0xc2c2eb0f, 0x22c2eb1f}, {0x20673960, 0x00673960},
    {0x2073215d, 0xe0203660}, {0x441e5070, 0x0054b7d5}, {0x441e5070, 0x0054b7d5}, {0x23cecba0, 0x106077d2},
    {0x8bf5e368, 0x8bf5e36d}, {0x7a3e667d, 0x7a3e566d}, {0xdae3783f, 0xdae3783e}, {0x85522803, 0xa55227bb},
};
static_assert(sizeof kLookups / sizeof kLookups[0] == size_t(eKRServiceCell::Count));

}  // namespace

namespace nKRServiceCells {

std::atomic<void*> gFound[size_t(eKRServiceCell::Count)];
std::atomic<uint64_t> gMissed[size_t(eKRServiceCell::Count)];
std::atomic<uint64_t> gGeneration{0};

void* LookUp(size_t index, uint64_t generation) {
    // Every interface starts with the cIKRUnknown operations, so the holder may release
    // the interface pointer as its base. Racing first callers store the same pointer.
    cKRServiceRef<cIKRUnknown> holder(kLookups[index].serviceId, kLookups[index].iid);
    // The pointer outlives holder and is handed out without a reference of its own.
    void* found = holder.Get();
    if (found)
        gFound[index].store(found, std::memory_order_release);
    else
        gMissed[index].store(generation + 1, std::memory_order_release);
    return found;
}

}  // namespace nKRServiceCells

// Makes every recorded miss stale but leaves found pointers cached. A miss in generation 0 is
// stored as 1; after this call the reader compares with 2 and looks up again.
void KRNoteServicesChanged() { nKRServiceCells::gGeneration.fetch_add(1, std::memory_order_acq_rel); }

void KRResetCachedServices() {
    KRNoteServicesChanged();
    for (auto& cell : nKRServiceCells::gFound) cell.store(nullptr, std::memory_order_release);
}
