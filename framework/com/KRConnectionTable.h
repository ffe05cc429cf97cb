#pragma once
#include "framework/com/KRConnectable.h"
#include "framework/com/KRUnknown.h"

#include <cstdint>
#include <set>
#include <unordered_map>
#include <vector>

// One end's record of a connection.
struct sKRConnection {
    uint32_t port = 0;                    // this end's port
    cIKRConnectable* other = nullptr;     // identity of the object at the other end
    uint32_t otherPort = 0;               // the port at the other end
};

// The parameter of "ConnectionChanged", sent to both ends when a connection is made or
// broken. Laid out as a typed value: the type word, then the payload.
struct sKRConnectionChanged {
    static constexpr int32_t kConnected = 0;
    static constexpr int32_t kDisconnected = 1;

    uint32_t type = kKRTypeConnectionChanged;
    int32_t kind = kConnected;
    cIKRConnectable* source = nullptr;
    cIKRConnectable* target = nullptr;
    uint32_t sourcePort = 0;
    uint32_t targetPort = 0;
};

// A snapshot of one port's records, in record order.
using cKRConnectionList = std::vector<sKRConnection>;

// Every connection of the process in both directions. Both ends are reduced to their
// identities first. Main thread.
class cIKRConnectionTable : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xbb254040;

    // Records the connection (a second one between the same ports is recorded again) and
    // sends ConnectionChanged (connected) to the source, then to the target.
    virtual void Connect(cIKRConnectable* source, uint32_t sourcePort, cIKRConnectable* target,
                         uint32_t targetPort) = 0;
    // Erases the first matching record in each direction and sends ConnectionChanged
    // (disconnected) to both ends; a connection that is not recorded changes and sends
    // nothing.
    virtual void Disconnect(cIKRConnectable* source, uint32_t sourcePort, cIKRConnectable* target,
                            uint32_t targetPort) = 0;
    // Breaks every outgoing, then every incoming connection of the object.
    virtual void RemoveObject(cIKRConnectable* object) = 0;
    virtual bool HasOutgoing(cIKRConnectable* object) = 0;
    virtual bool HasIncoming(cIKRConnectable* object) = 0;
    virtual uint32_t CountOutgoing(cIKRConnectable* object, uint32_t port) = 0;
    virtual uint32_t CountIncoming(cIKRConnectable* object, uint32_t port) = 0;
    // Copies the records of one port; callers walk the copy, so connections made or broken
    // while they call the peers never invalidate the walk.
    virtual void EnumOutgoing(cKRConnectionList* out, cIKRConnectable* object, uint32_t port) = 0;
    virtual void EnumIncoming(cKRConnectionList* out, cIKRConnectable* object, uint32_t port) = 0;
    virtual bool IsConnected(cIKRConnectable* source, uint32_t sourcePort, cIKRConnectable* target,
                             uint32_t targetPort) = 0;
};

// The process connection table: one static object; its AddRef and Release do nothing.
class cKRConnectionTable final : public cIKRConnectionTable {
public:
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }

    void Connect(cIKRConnectable* source, uint32_t sourcePort, cIKRConnectable* target,
                 uint32_t targetPort) override;
    void Disconnect(cIKRConnectable* source, uint32_t sourcePort, cIKRConnectable* target,
                    uint32_t targetPort) override;
    void RemoveObject(cIKRConnectable* object) override;
    bool HasOutgoing(cIKRConnectable* object) override;
    bool HasIncoming(cIKRConnectable* object) override;
    uint32_t CountOutgoing(cIKRConnectable* object, uint32_t port) override;
    uint32_t CountIncoming(cIKRConnectable* object, uint32_t port) override;
    void EnumOutgoing(cKRConnectionList* out, cIKRConnectable* object, uint32_t port) override;
    void EnumIncoming(cKRConnectionList* out, cIKRConnectable* object, uint32_t port) override;
    bool IsConnected(cIKRConnectable* source, uint32_t sourcePort, cIKRConnectable* target,
                     uint32_t targetPort) override;

private:
    struct sByPort {
        bool operator()(const sKRConnection& a, const sKRConnection& b) const { return a.port < b.port; }
    };
    // Equal ports stay in insertion order (a multiset inserts at the end of equals).
    using cRecords = std::multiset<sKRConnection, sByPort>;
    using cMap = std::unordered_map<cIKRConnectable*, cRecords>;

    static cIKRConnectable* IdentityOf(cIKRConnectable* object);
    static bool EraseFirst(cMap& map, cIKRConnectable* owner, uint32_t port, cIKRConnectable* other,
                           uint32_t otherPort);
    static uint32_t Count(const cMap& map, cIKRConnectable* object, uint32_t port);
    static void Enum(const cMap& map, cKRConnectionList* out, cIKRConnectable* object, uint32_t port);
    static void Notify(int32_t kind, cIKRConnectable* source, uint32_t sourcePort, cIKRConnectable* target,
                       uint32_t targetPort);

    cMap mOutgoing;
    cMap mIncoming;
};

// The process-wide table (made on first use, lives until the process ends).
cKRConnectionTable* KRGetConnectionTable();
