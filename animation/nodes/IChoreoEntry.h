#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cIAnimController;
class cIAnimNode;
class cIChoreoQueue;

// A rule a choreography queue applies to every animation node it receives: binding a node
// of its kind creates the controllers that animate it, unbinding removes them; every
// frame the entry updates its controllers in ascending controller kind. Index arguments
// past the list answer null and change nothing.
class cIChoreoEntry : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xdaff38c3;
    enum eKind : int32_t { kLocomotion = 1, kChannels = 2, kLookAt = 3, kEvents = 4 };

    virtual void Update(int32_t time) = 0;
    virtual void OffsetTime(int32_t delta) = 0;
    // Not counted.
    virtual void SetQueue(cIChoreoQueue* queue) = 0;
    virtual cIAnimController* FindControllerByHost(cIAnimNode* node) = 0;
    virtual cIAnimController* GetController(uint32_t index) = 0;
    // Sets the owner entry and host, then answers whether the controller's set-up bound it.
    virtual bool AddController(cIAnimController* controller, cIAnimNode* host) = 0;
    virtual void RemoveController(uint32_t index) = 0;
    virtual void RemoveAllControllers() = 0;
    // Enable: creates the node's controllers when the node is of the entry's kind; disable:
    // removes every controller hosted by the node.
    virtual bool Bind(cIAnimNode* node, bool enable) = 0;
    virtual cIChoreoQueue* GetQueue() = 0;
    virtual int32_t GetTime() = 0;
    virtual bool FindControllerByInterface(uint32_t iid, void** out, uint32_t firstIndex) = 0;
    virtual int32_t FindController(cIAnimController* controller) = 0;
    virtual int32_t GetControllerCount() = 0;
    virtual int32_t GetKind() = 0;
};

// The look-at entry's own operation: every controller without a host solves again at the
// next update.
class cIChoreoEntryLookAt : public cIChoreoEntry {
public:
    static constexpr uint32_t kIID = 0x48ece762;

    virtual void Refresh() = 0;
};

// The channels entry (player nodes: bone and attribute controllers); nothing of its own.
class cIChoreoEntryChannels : public cIChoreoEntry {
public:
    static constexpr uint32_t kIID = 0xa9de6c97;
};

// The events entry (player and time nodes: one event controller each); nothing of its own.
class cIChoreoEntryEvents : public cIChoreoEntry {
public:
    static constexpr uint32_t kIID = 0xc8ebf854;
};

// The locomotion request (time nodes with a path): its clip selector and an ordered list
// of items it only keeps. Index arguments past the list answer null and change nothing.
class cIChoreoLocoRequest : public cIChoreoEntry {
public:
    static constexpr uint32_t kIID = 0xdc152dbf;

    // Counted; the old one is released.
    virtual void SetTarget(cIKRUnknown* target) = 0;
    virtual void AddItem(cIKRUnknown* item) = 0;
    virtual void RemoveItem(uint32_t index) = 0;
    virtual cIKRUnknown* GetTarget() = 0;
    virtual cIKRUnknown* GetItem(uint32_t index) = 0;
    // The first item whose key is key; items answer their key through cIChoreoItemKey.
    virtual cIKRUnknown* FindItemByKey(uint32_t key) = 0;
    virtual int32_t FindItem(cIKRUnknown* item) = 0;
    virtual uint32_t GetItemCount() = 0;
};

// What an item of a locomotion request answers for FindItemByKey (the id is this
// program's own: items that do not answer it have no key).
class cIChoreoItemKey : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x7c152dc0;

    virtual uint32_t GetItemKey() = 0;
};
