/*
 * Backs the face containers with memory, passing requests to the face system when one is reachable
 * and to the C heap otherwise. One file-wide pointer remembers that system: a lookup fills it, the
 * setter replaces or clears it, and freeing reads it without looking up. The name ordering sits
 * alongside.
 */
#include "characters/faces/NQFaceMemory.h"

#include "characters/faces/INQFaceSystem.h"
#include "framework/com/KRFrameWork.h"

#include <cstdlib>
#include <new>

namespace {

cINQFaceSystem* gNQFaceSystemMemory = nullptr;

char NQFaceMemoryLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

}  // namespace

cINQFaceSystem* NQGetFaceSystemMemory() {
    if (gNQFaceSystemMemory) return gNQFaceSystemMemory;
    cIKRFrameWork* framework = KRGetFrameWork();
    if (!framework) return nullptr;
    void* found = nullptr;
    if (!framework->GetSystemService(cINQFaceSystem::kServiceID, cINQFaceSystem::kIID, &found) || !found)
        return nullptr;
    auto* system = static_cast<cINQFaceSystem*>(found);
    gNQFaceSystemMemory = system;
    // The pointer is kept without a reference: the face system clears it when it goes.
    system->Release();
    return gNQFaceSystemMemory;
}

void NQSetFaceSystemMemory(cINQFaceSystem* system) { gNQFaceSystemMemory = system; }

void* NQFaceAllocate(size_t bytes) {
    // The face system takes 32-bit sizes, so a larger request is refused before the cast could cut
    // it short.
    if (bytes > UINT32_MAX) throw std::bad_alloc();
    if (cINQFaceSystem* system = NQGetFaceSystemMemory()) return system->Allocate(uint32_t(bytes));
    // malloc(0) may return null, which the next line would take for failure.
    void* block = std::malloc(bytes ? bytes : 1);
    if (!block) throw std::bad_alloc();
    return block;
}

void NQFaceFree(void* block, size_t bytes) {
    if (!block) return;
    if (cINQFaceSystem* system = gNQFaceSystemMemory) {
        system->Free(block, uint32_t(bytes));
        return;
    }
    std::free(block);
}

bool sNQFaceNameLess::operator()(const tNQFaceString& a, const tNQFaceString& b) const {
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < common; ++i) {
        const char x = NQFaceMemoryLower(a[i]);
        const char y = NQFaceMemoryLower(b[i]);
        // Comparing as unsigned puts bytes from 0x80 after ASCII whether or not char is signed.
        if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    }
    return a.size() < b.size();
}
