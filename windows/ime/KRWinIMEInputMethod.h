#pragma once
#include <cstdint>

// The operating system's input method as the IME manager calls it: input contexts of a
// window, open status, notifications, the composition strings, candidate lists and the
// default handling of its messages. The default object speaks to the platform's input
// method; tests give the manager one that plays a scripted input method.
class cKRWinIMEInputMethod {
public:
    virtual ~cKRWinIMEInputMethod() = default;

    virtual uintptr_t GetContext(uintptr_t window);
    virtual bool ReleaseContext(uintptr_t window, uintptr_t context);
    virtual bool GetOpenStatus(uintptr_t context);
    virtual bool SetOpenStatus(uintptr_t context, bool open);
    virtual bool Notify(uintptr_t context, uint32_t action, uint32_t index, uint32_t value);
    virtual bool SetCompositionString(uintptr_t context, const char16_t* text, uint32_t bytes);
    // Bytes (or the cursor for the cursor index); the size needed when bytes is 0;
    // negative on failure.
    virtual int32_t GetCompositionString(uintptr_t context, uint32_t index, void* buffer, uint32_t bytes);
    // Bytes of the list; the size needed when bytes is 0; 0 for no list.
    virtual uint32_t GetCandidateList(uintptr_t context, uint32_t index, void* buffer, uint32_t bytes);
    virtual bool SetCompositionRect(uintptr_t context, int32_t left, int32_t top, int32_t right, int32_t bottom);
    virtual intptr_t DefaultHandling(uintptr_t window, uint32_t message, uintptr_t wParam, intptr_t lParam);
};
