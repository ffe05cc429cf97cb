#pragma once
#include <cstdint>

// The system's own view of keys and mouse buttons, by virtual-key code: whether a key is
// down now, whether a lock key is toggled on, and whether the mouse buttons are swapped.
// SDL answers by default; tests install a source of their own.
namespace platform {

class KeySource {
public:
    virtual ~KeySource() = default;
    virtual bool IsKeyDown(uint32_t virtualKey) = 0;
    virtual bool IsKeyToggled(uint32_t virtualKey) = 0;
    virtual bool AreMouseButtonsSwapped() = 0;
};

// Null restores SDL's answers. The source is not owned.
void SetKeySource(KeySource* source);

bool IsAsyncKeyDown(uint32_t virtualKey);
bool IsKeyToggled(uint32_t virtualKey);
bool AreMouseButtonsSwapped();

}  // namespace platform
