#pragma once

namespace platform {

// Keeps freed heap memory for the next allocations instead of handing it back to the
// system at once: blocks below 32 MB come from the heap, and up to 64 MB freed at its top
// stay mapped. The program reads resources of many megabytes again and again (geometry,
// textures), and each page handed back costs a fault when it is touched again (tens of
// microseconds on virtual machines). Call once at start, before other threads run.
void KeepFreedHeapForReuse();

}  // namespace platform
