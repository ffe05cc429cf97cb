#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// Which keys the window system has seen go down (marked in order), plus the system's own
// key state. Keys are virtual-key codes 0..255; others are never down.
class cBQKeyState {
public:
    virtual ~cBQKeyState() = default;

    virtual void Reset();
    // Marked down and GetModifiers equals modifiers.
    virtual bool IsDownWith(uint32_t key, uint32_t modifiers);
    virtual bool IsMarkedDown(uint32_t key);
    // The system's state now; the left button asks for the right one when the user
    // swapped the buttons.
    virtual bool IsKeyDown(uint32_t key);
    // Shift, Control and Alt.
    virtual bool IsModifierKey(uint32_t key);
    // Shift 1, Control 2, Alt 4, from the marked keys.
    virtual uint32_t GetModifiers();
    // Lock keys (Caps Lock and the like) switched on.
    virtual bool IsToggled(uint32_t key);
    virtual void MarkDown(uint32_t key);
    virtual void MarkUp(uint32_t key);

    const std::vector<uint32_t>& GetMarkedKeys() const { return mMarked; }

private:
    static constexpr size_t kKeyCount = 256;
    std::vector<uint32_t> mMarked;
    std::array<bool, kKeyCount> mDown{};
};

enum : uint32_t { kBQModifierShift = 1, kBQModifierControl = 2, kBQModifierAlt = 4 };
