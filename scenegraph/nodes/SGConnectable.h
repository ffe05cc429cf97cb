#pragma once
#include "framework/com/KRConnectable.h"

// The connectable object base under an interface that extends the connectable
// interface (the extension and node interfaces): the interface's connectable operations
// are the base's. Connections key an object by its identity query, which the base
// answers, so either sub-object may be handed to the connection registry.
template <class tInterface>
class cSGConnectableT : public cKRConnectable, public tInterface {
public:
    bool QueryInterface(uint32_t iid, void** out) override { return cKRConnectable::QueryInterface(iid, out); }
    uint32_t AddRef() override { return cKRConnectable::AddRef(); }
    uint32_t Release() override { return cKRConnectable::Release(); }
    void HandleMessage(uint32_t messageId, uintptr_t word, void* data, cIKRConnectable* source) override {
        cKRConnectable::HandleMessage(messageId, word, data, source);
    }
    bool HandleQuery(uint32_t messageId, uintptr_t word, void* data) override {
        return cKRConnectable::HandleQuery(messageId, word, data);
    }
    void BroadcastMessage(uint32_t messageId, uintptr_t word, void* data) override {
        cKRConnectable::BroadcastMessage(messageId, word, data);
    }
    bool BroadcastQuery(uint32_t messageId, uintptr_t word, void* data) override {
        return cKRConnectable::BroadcastQuery(messageId, word, data);
    }
    void SetAttribute(uint32_t attributeId, uint32_t index, const cKRTypedValue* value) override {
        cKRConnectable::SetAttribute(attributeId, index, value);
    }
    void Connect(uint32_t messageId, cIKRConnectable* target, uint32_t cookie) override {
        cKRConnectable::Connect(messageId, target, cookie);
    }
    void Disconnect(uint32_t messageId, cIKRConnectable* target, uint32_t cookie) override {
        cKRConnectable::Disconnect(messageId, target, cookie);
    }
    void GetAttribute(cKRTypedValue* out, uint32_t attributeId, uint32_t index) override {
        cKRConnectable::GetAttribute(out, attributeId, index);
    }
    bool HasConnections() override { return cKRConnectable::HasConnections(); }
    uint32_t GetAttributeInfoCount() override { return cKRConnectable::GetAttributeInfoCount(); }
    cKREventTypeRange GetAttributeInfos() override { return cKRConnectable::GetAttributeInfos(); }
    sKREventType* FindAttributeInfo(sKREventType* out, uint32_t messageId) override {
        return cKRConnectable::FindAttributeInfo(out, messageId);
    }

protected:
    cSGConnectableT() = default;
    ~cSGConnectableT() override = default;
};
