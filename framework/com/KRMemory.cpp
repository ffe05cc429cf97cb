#include "framework/com/KRMemory.h"

#include <cstdlib>

// Provisional: the system allocator stands in until the framework heap lands.
void* KRMemoryAllocate(size_t size) { return std::malloc(size ? size : 1); }
void KRMemoryFree(void* pointer) { std::free(pointer); }
void* KRMemoryReallocate(void* pointer, size_t size) { return std::realloc(pointer, size ? size : 1); }
