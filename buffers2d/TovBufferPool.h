#pragma once

// The pool that cTovBuffer objects (not derived ones) live in: 8 KiB pages of the block
// pools, as many objects a page as fit. Creating and dropping many small buffers (glyphs,
// icons, text runs) then never reaches the general heap. Guarded by its own lock, since
// pictures may be loaded off the main thread.
void* TovBufferPoolAllocate();  // null when no page can be had
void TovBufferPoolFree(void* node);
