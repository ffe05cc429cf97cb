#pragma once
#include "framework/com/KREventTypeList.h"
#include "framework/com/KREventTypeTable.h"
#include "framework/com/KRUnknown.h"

#include <atomic>
#include <cstdint>

struct cKRTypedValue;
class cIKRConnectionTable;

// An object that other objects connect to by numbered ports (message ids): a source
// broadcasts a message on a port to every target connected there, through the process
// connection table. Connections made by the graphics layer use the message id as the
// target's port (the cookie), so targets receive the message id.
class cIKRConnectable : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x3b253dc7;
    // Answers the object's identity, without a reference: the pointer the connection
    // table keys it by.
    static constexpr uint32_t kIdentityIID = 0xfb859324;

    // A message from a connected source (null when the connection table itself sends).
    // The word and data are the sender's; data usually points at a record whose payload
    // starts at its second 32-bit word.
    virtual void HandleMessage(uint32_t messageId, uintptr_t word, void* data, cIKRConnectable* source) = 0;
    // A query from a connected source; the base passes it on to its own targets.
    virtual bool HandleQuery(uint32_t messageId, uintptr_t word, void* data) = 0;
    // Calls HandleMessage of every target connected on the port, in connection order.
    virtual void BroadcastMessage(uint32_t messageId, uintptr_t word, void* data) = 0;
    // True only when there is at least one connection on the port and every target's
    // HandleQuery answered true (every target is asked).
    virtual bool BroadcastQuery(uint32_t messageId, uintptr_t word, void* data) = 0;
    virtual void SetAttribute(uint32_t attributeId, uint32_t index, const cKRTypedValue* value) = 0;
    virtual void Connect(uint32_t messageId, cIKRConnectable* target, uint32_t cookie) = 0;
    virtual void Disconnect(uint32_t messageId, cIKRConnectable* target, uint32_t cookie) = 0;
    virtual void GetAttribute(cKRTypedValue* out, uint32_t attributeId, uint32_t index) = 0;
    // Whether the object has outgoing connections (kept from the table's notifications).
    virtual bool HasConnections() = 0;
    // The event descriptions the object knows.
    virtual uint32_t GetAttributeInfoCount() = 0;
    virtual cKREventTypeRange GetAttributeInfos() = 0;
    // Copies the description of the id into out (the empty description when unknown).
    virtual sKREventType* FindAttributeInfo(sKREventType* out, uint32_t messageId) = 0;
};

// The one base of connectable objects. The reference word keeps the count in bits 0-30
// and the has-connections flag in bit 31; every change is atomic, so references may be
// dropped on any thread. The last Release removes the object's connections (telling
// every peer) before it destroys the object. A new object has count 0.
class cKRConnectable : public cIKRConnectable {
public:
    cKRConnectable() = default;
    cKRConnectable(const cKRConnectable&) = delete;
    cKRConnectable& operator=(const cKRConnectable&) = delete;

    // Answers 1 and kIID with a reference, kIdentityIID without one.
    bool QueryInterface(uint32_t iid, void** out) override;
    // Counted by hand: the count shares its word with the flag, and the last Release
    // leaves the connection table before destroying.
    uint32_t AddRef() override;
    uint32_t Release() override;

    void HandleMessage(uint32_t messageId, uintptr_t word, void* data, cIKRConnectable* source) override;
    bool HandleQuery(uint32_t messageId, uintptr_t word, void* data) override;
    void BroadcastMessage(uint32_t messageId, uintptr_t word, void* data) override;
    bool BroadcastQuery(uint32_t messageId, uintptr_t word, void* data) override;
    void SetAttribute(uint32_t, uint32_t, const cKRTypedValue*) override {}
    void Connect(uint32_t messageId, cIKRConnectable* target, uint32_t cookie) override;
    void Disconnect(uint32_t messageId, cIKRConnectable* target, uint32_t cookie) override;
    void GetAttribute(cKRTypedValue*, uint32_t, uint32_t) override {}
    bool HasConnections() override;
    uint32_t GetAttributeInfoCount() override;
    cKREventTypeRange GetAttributeInfos() override;
    sKREventType* FindAttributeInfo(sKREventType* out, uint32_t messageId) override;

    // The reference count without the flag.
    uint32_t GetRefCount() const { return mWord.load(std::memory_order_relaxed) & kCountMask; }

    // The process connection table, found once through the connection registry service
    // and kept (the table lives until exit); null while no registry service exists.
    static cIKRConnectionTable* GetConnectionTable();

protected:
    ~cKRConnectable() override = default;
    // The events this class describes: the process-wide table unless a class has its own.
    virtual const cKREventTypeTable& GetEventTable();
    cIKRConnectable* Identity() { return this; }

private:
    static constexpr uint32_t kConnectedBit = 0x80000000u;
    static constexpr uint32_t kCountMask = 0x7fffffffu;

    void SetConnectedBit(bool connected);

    std::atomic<uint32_t> mWord{0};
};
