#pragma once
#include "framework/com/KRSystemService.h"
#include "windows/IKRWinDragService.h"
#include "windows/IKRWinMgr.h"
#include "windows/KRWin.h"

#include <cstdint>
#include <memory>
#include <vector>

// The drag service: a framework service that hooks the registered source windows and owns
// the drag window, which shows the picture of the dragged window under the cursor and,
// holding the capture and focus while a drag runs, sees every move, release and key. The
// service, its hook and its drag window share the service's one reference count.
class cKRWinDragService final : public cKRSystemService, public cIKRWinDragService {
public:
    static constexpr uint32_t kCLSID = 0xac0874d8;
    // The size of the drag window when the source gave no picture.
    static constexpr int32_t kNoImageSide = 16;

    cKRWinDragService();
    // The class factory: a new service's system-service part, count 0.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRSystemService::AddRef(); }
    uint32_t Release() override { return cKRSystemService::Release(); }

    bool Init() override;
    bool Shutdown() override;
    bool StartDrag(const sKRWinDragRecord* record, uint8_t pending) override;
    bool CancelDrag() override;
    bool Drop() override;
    bool IsDragging() override { return mRecord && mRecord->kind != 0; }
    sKRWinDragRecord* GetDragRecord() override { return mRecord.get(); }
    bool SetDragRecord(const sKRWinDragRecord* record) override;
    bool MakeRecord(sKRWinDragRecord* out, uint32_t kind, const cKRVariant* data, cIKRWin* source, uint32_t format,
                    int32_t grabX, int32_t grabY, cITovBuffer* image, cITovBuffer* image2) override;
    bool SetDragSourceById(uint32_t id, cIKRWin* window, bool on) override;
    bool SetDragSource(cIKRWin* window, bool on) override;

    bool IsActive() const { return mActive; }
    cIKRWin* GetDragWindow() { return &mWindow; }

private:
    class cHook final : public cIKRWinMessageHook {
    public:
        explicit cHook(cKRWinDragService* owner) : mOwner(owner) {}
        bool QueryInterface(uint32_t iid, void** out) override { return mOwner->QueryInterface(iid, out); }
        uint32_t AddRef() override { return mOwner->AddRef(); }
        uint32_t Release() override { return mOwner->Release(); }
        bool OnWinMessage(cIKRWin* window, cKRWinMessage* message) override {
            return mOwner->OnSourceMessage(window, message);
        }

    private:
        cKRWinDragService* mOwner;
    };

    class cDragWindow final : public cKRWin {
    public:
        explicit cDragWindow(cKRWinDragService* owner) : mOwner(owner) {}
        bool QueryInterface(uint32_t iid, void** out) override;
        uint32_t AddRef() override { return mOwner->AddRef(); }
        uint32_t Release() override { return mOwner->Release(); }
        bool DrawContent() override;
        bool OnMouseMove(int32_t x, int32_t y, uint32_t modifiers) override;
        bool OnLeftUp(int32_t x, int32_t y, uint32_t modifiers) override;
        bool OnRightUp(int32_t x, int32_t y, uint32_t modifiers) override;
        bool OnLeftDown(int32_t x, int32_t y, uint32_t modifiers) override;
        bool OnRightDown(int32_t x, int32_t y, uint32_t modifiers) override;
        bool OnKeyDown(uint32_t key, uintptr_t a, uintptr_t b) override;
        bool OnCaptureChanged(cIKRWin* previous, cIKRWin* next) override;

    private:
        bool OnButtonUp(uint32_t format);
        cKRWinDragService* mOwner;
    };

    ~cKRWinDragService() override;

    bool OnSourceMessage(cIKRWin* window, cKRWinMessage* message);
    bool OnSourceMove(cIKRWin* window, cKRWinMessage* message);
    void BeginShownDrag();
    void ShowDragWindow();
    void TakeSnapshot();
    void TrackCursor(int32_t x, int32_t y);
    cIKRWin* FindTarget(int32_t rootX, int32_t rootY);
    void Notify(cIKRWin* target, cIKRWin* source, uint32_t id);
    void EndDrag();
    cIKRWinMgr* WinMgr() { return mWindow.GetWinMgr(); }

    // Declared first so that it goes last: the drag window unregisters from the manager
    // when the service is destroyed, whatever order the framework releases services in.
    cKRAutoRef<cIKRWinMgr> mManager;
    cHook mHook{this};
    cDragWindow mWindow{this};
    bool mActive = false;
    bool mSavedPixelBuffer = false;
    bool mSnapshotPending = false;
    std::unique_ptr<sKRWinDragRecord> mRecord;
    std::vector<cKRAutoRef<cIKRWin>> mSources;
    cKRAutoRef<cIKRWin> mFocusBefore;  // where the keyboard focus goes back after a drag
};
