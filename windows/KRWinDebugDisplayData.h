#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRSystemService.h"
#include "windows/IKRWinDebugDisplayData.h"

#include <cstdint>
#include <vector>

class cIKRMessageServer;

// The debug-display data service: keeps the entry list and announces its changes to the
// display through the message server. It draws nothing itself.
class cKRWinDebugDisplayData final : public cKRSystemService, public cIKRWinDebugDisplayData {
public:
    static constexpr uint32_t kCLSID = 0x0414a2b1;

    cKRWinDebugDisplayData();
    // The class factory: a new service's system-service part, count 0.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRSystemService::AddRef(); }
    uint32_t Release() override { return cKRSystemService::Release(); }

    bool Init() override;
    bool Shutdown() override;

    bool Show() override;
    bool Hide() override;
    bool IsShown() override { return mShown; }
    bool AddTextEntry(cIKRString* text) override;
    bool RemoveTextEntry(cIKRString* text) override;
    bool AddNamedGraph(const float* values, uint32_t count, const cKRString* names, uint32_t nameCount) override;
    bool AddGraph(const float* values, uint32_t count) override;
    bool RemoveGraph(const float* values) override;
    bool AddNamedGraph2(const float* values, uint32_t count, const cKRString* names, uint32_t nameCount) override;
    bool AddGraph2(const float* values, uint32_t count) override;
    bool RemoveGraph2(const float* values) override;
    uint32_t GetEntryCount() override { return uint32_t(mEntries.size()); }
    cKRWinDebugDisplayEntry* GetEntry(uint32_t index) override;

private:
    ~cKRWinDebugDisplayData() override;

    bool Add(cKRWinDebugDisplayEntry* entry, const cKRString* names, uint32_t nameCount);
    // Removes the first entry of the kind whose source or values match.
    bool Remove(uint8_t kind, const void* key);
    // Posted, or sent at once.
    void Announce(uint32_t kind, bool post);
    bool TakeServer();

    bool mShown = false;
    cKRAutoRef<cIKRMessageServer> mServer;
    std::vector<cKRWinDebugDisplayEntry*> mEntries;  // referenced
};
