#pragma once
#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRSystemService.h"

class cIKRConnectionTable;

// The service that hands out the process connection table.
class cIKRConnectionRegistry : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x1b1e895a;
    // The process-wide table, without a reference (it lives until the process ends).
    virtual cIKRConnectionTable* GetConnectionTable() = 0;
};

class cKRConnectionRegistry final : public cKRSystemService, public cIKRConnectionRegistry {
public:
    static constexpr uint32_t kCLSID = 0x3b1e8967;
    static constexpr uint32_t kServiceID = 0x5b1e896f;
    static constexpr int32_t kPriority = 5000001;

    cKRConnectionRegistry();
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRSystemService::AddRef(); }
    uint32_t Release() override { return cKRSystemService::Release(); }
    cIKRConnectionTable* GetConnectionTable() override;

private:
    ~cKRConnectionRegistry() override = default;
};

// The director of the connection module: registers the registry, the input-binding
// tracker and the message dispatcher and, when the
// component system starts, adds the registry service to the framework.
class cKRConnectionCOMDirector final : public cKRCOMDirector {
public:
    static constexpr uint32_t kDirectorID = 0x3b1e8612;

    cKRConnectionCOMDirector();
    // True even when the service cannot be made: connections are then simply not kept.
    bool OnStart(cIKRCOM* com) override;
};

// The connection module's director (built on first use, lives until the process ends).
cKRConnectionCOMDirector* KRGetConnectionCOMDirector();
