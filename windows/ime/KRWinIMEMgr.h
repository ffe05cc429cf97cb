#pragma once
#include "graphics/input/KRGraphic4IDeviceWindow.h"
#include "windows/ime/KRWinIMEInputMethod.h"
#include "windows/ime/KRWinIMEMgrBase.h"

#include <cstdint>
#include <memory>
#include <string>

// The IME manager: hooks the device window's messages, keeps the composition and candidate
// records up to date from the input method's messages and posts their changes; committed
// text goes into the keyboard input as typed characters. One per process.
class cKRWinIMEMgr final : public cKRWinIMEMgrBase {
public:
    static constexpr uint32_t kCLSID = cIKRWinIMEMgr::kCLSID;
    // More than any input method composes; longer strings and lists are cut.
    static constexpr uint32_t kMaxUnits = 4096;
    static constexpr uint32_t kMaxCandidateListBytes = 1u << 20;

    cKRWinIMEMgr();
    static cIKRUnknown* Create();
    // The process's manager, or null.
    static cKRWinIMEMgr* Current();

    bool QueryInterface(uint32_t iid, void** out) override;

    bool IsOpen() override;
    bool SetOpen(bool on) override;
    bool CancelComposition(bool keep) override;
    bool SetCompositionString(const char16_t* text, uint32_t count) override;
    bool OpenCandidateList(bool on) override;
    bool SelectCandidate(uint32_t index) override;
    bool SetImeInput(bool on) override;
    bool SetCompositionArea(int32_t left, int32_t top, int32_t right, int32_t bottom) override;

    // The device window's hook: the answer and whether the window's own handling is skipped.
    intptr_t HookMessage(uintptr_t window, uint32_t message, uintptr_t wParam, intptr_t lParam, bool* handled);
    cIKRMessageHook* GetHook() { return &mHook; }
    // The input method spoken to (the platform's unless replaced).
    void SetInputMethod(std::unique_ptr<cKRWinIMEInputMethod> method);
    // The window whose input context the operations use (the device window's, taken when
    // the hook goes on).
    void SetWindowHandle(uintptr_t window) { mWindow = window; }
    bool IsImeInputOn() const { return mImeInput; }

private:
    ~cKRWinIMEMgr() override;

    class cHook final : public cIKRMessageHook {
    public:
        explicit cHook(cKRWinIMEMgr* owner) : o(owner) {}
        bool QueryInterface(uint32_t iid, void** out) override;
        uint32_t AddRef() override { return o->AddRef(); }
        uint32_t Release() override { return o->Release(); }
        intptr_t HookMessage(uintptr_t window, uint32_t message, uintptr_t wParam, intptr_t lParam,
                             bool* handled) override {
            return o->HookMessage(window, message, wParam, lParam, handled);
        }

    private:
        cKRWinIMEMgr* o;
    };
    // An input context taken for one operation and released after it.
    class cContext {
    public:
        explicit cContext(cKRWinIMEMgr* owner);
        ~cContext();
        explicit operator bool() const { return mContext != 0; }
        uintptr_t Get() const { return mContext; }

    private:
        cKRWinIMEMgr* mOwner;
        uintptr_t mContext;
    };

    void OnLanguageChange(intptr_t layout);
    void OnStartComposition();
    void OnEndComposition();
    void OnComposition(intptr_t flags);
    void OnNotify(uintptr_t command, intptr_t lists);
    bool ReadCandidateLists(uint32_t listBits);
    std::u16string ReadString(uintptr_t context, uint32_t index);
    std::vector<uint8_t> ReadAttributes(uintptr_t context);
    // The string as typed text: UTF-8 bytes as character events, one per byte.
    void DeliverAsCharacters(const std::u16string& text);

    cHook mHook{this};
    std::unique_ptr<cKRWinIMEInputMethod> mMethod;
    uintptr_t mWindow = 0;
    bool mImeInput = false;
};
