#pragma once
#include <cstddef>

// The framework heap: every framework container and buffer allocates here.
void* KRMemoryAllocate(size_t size);       // null when no memory can be had
void KRMemoryFree(void* pointer);          // null does nothing
void* KRMemoryReallocate(void* pointer, size_t size);  // a null pointer allocates
