#pragma once
#include <cstdint>

class cIKRShareableRenderObject;

// Counts one reference of a shareable render object down. On the last one a pooled object
// first leaves the material manager's pool, so the pool never hands out a dead object.
// True when that was the last reference: the caller then deletes itself. A count already
// at 0 stays there and answers false.
bool KRDropShareableReference(cIKRShareableRenderObject* object, uint32_t& refCount, bool shared);
