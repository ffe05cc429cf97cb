#pragma once
#include "framework/com/KRUnknownSelfEnding.h"
#include "framework/text/KRMessage2.h"
#include "graphics/base/KRFixedSizeAllocator.h"

#include <cstdint>
#include <new>

// The input messages the input service sends through the second message server: small
// reference-counted objects taken from one pool per class and given back to it when the
// last reference goes, so that a mouse move costs no heap call.
//
// They travel as messages of the second bus, but their data are their own fields, read
// through their class interfaces: the bus's generic data words and objects are empty.
namespace nKRGraphic4 {

inline constexpr uint32_t kNotificationMessageType = 0x1a10630a;
inline constexpr uint32_t kMouseMessageType = 0xfa0c6390;
inline constexpr uint32_t kKeyMessageType = 0x7a104750;

// Notification kinds.
enum eInputNotification : int32_t {
    kNotifyDestroyed = 1,
    kNotifyActivated = 2,
    kNotifyDeactivated = 3,
    kNotifyRenderScene = 4,
    kNotifyDeviceCurrent = 5,
};

struct sInputPoint {
    int32_t x = 0;
    int32_t y = 0;
};

// What every input message adds to the bus's message interface.
class cIInputMessage : public cIKRMessage2 {
public:
    // A fresh message of the same class from its pool, queried for iid; false (and the
    // fresh one back in the pool) when it does not answer.
    virtual bool Clone(uint32_t iid, void** out) = 0;
    // -1 until set.
    virtual int32_t GetKind() = 0;
};

class cINotificationEvent : public cIInputMessage {
public:
    static constexpr uint32_t kIID = 0xda1062fa;
    virtual void Set(int32_t kind) = 0;
};

class cIMouseEvent : public cIInputMessage {
public:
    static constexpr uint32_t kIID = 0x1a0c615f;
    virtual void Set(int32_t kind, const sInputPoint* position, uint32_t modifiers, int32_t wheelDelta) = 0;
    virtual sInputPoint GetPosition() = 0;
    virtual int32_t GetWheelDelta() = 0;
    virtual uint32_t GetModifiers() = 0;
};

class cIKeyEvent : public cIInputMessage {
public:
    static constexpr uint32_t kIID = 0x1a104742;
    virtual void Set(int32_t kind, int32_t code, uint32_t modifiers, int32_t repeatCount) = 0;
    virtual int32_t GetCode() = 0;
    virtual uint32_t GetModifiers() = 0;
    virtual int32_t GetRepeatCount() = 0;
};

// The shared part of the three classes: count, type, kind and the empty bus data.
// Derived is the concrete class; it provides its pool and its type.
template <class Interface, class Derived>
class cPooledInputMessage : public cKRUnknownSelfEndingOf<Interface> {
public:
    // A new message from the pool: count 0, the class's type, kind -1, zero data. Null
    // only when the heap has no page left.
    static Derived* New() {
        void* block = Derived::Pool().Allocate();
        return block ? new (block) Derived : nullptr;
    }

    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == cIKRUnknown::kIID || iid == cIKRMessage2::kIID || iid == cIKRMessage2::kIIDOld ||
            iid == Interface::kIID) {
            *out = static_cast<Interface*>(this);
            this->AddRef();
            return true;
        }
        return false;
    }

    bool Clone(uint32_t iid, void** out) override {
        Derived* fresh = New();
        if (!fresh) return false;
        if (fresh->QueryInterface(iid, out)) return true;
        fresh->Release();  // count 0: straight back to the pool
        return false;
    }
    bool CreateSameType(uint32_t iid, void** out) override {
        Derived* fresh = New();
        if (!fresh) return false;
        fresh->SetType(mType);
        if (fresh->QueryInterface(iid, out)) return true;
        fresh->Release();
        return false;
    }
    uint32_t GetType() override { return mType; }
    void SetType(uint32_t type) override { mType = type; }
    bool IsSameType(cIKRMessage2* other) override { return other && other->GetType() == mType; }
    bool IsTypeLess(cIKRMessage2* other) override { return other && mType < other->GetType(); }
    int32_t GetKind() override { return mKind; }

    bool HasData1() override { return false; }
    uint32_t GetData1() override { return 0; }
    void GetData1(uint32_t* out) override { *out = 0; }
    void SetData1(uint32_t) override {}
    void SetData1(int32_t) override {}
    bool HasData2() override { return false; }
    uint32_t GetData2() override { return 0; }
    void GetData2(uint32_t* out) override { *out = 0; }
    void SetData2(uint32_t) override {}
    void SetData2(int32_t) override {}
    bool HasData3() override { return false; }
    uint32_t GetData3() override { return 0; }
    void GetData3(uint32_t* out) override { *out = 0; }
    void SetData3(uint32_t) override {}
    void SetData3(int32_t) override {}
    bool HasData4() override { return false; }
    uint32_t GetData4() override { return 0; }
    void GetData4(uint32_t* out) override { *out = 0; }
    void SetData4(uint32_t) override {}
    void SetData4(int32_t) override {}
    bool HasObject1() override { return false; }
    bool QueryObject1(uint32_t, void** out) override {
        *out = nullptr;
        return false;
    }
    void SetObject1(cIKRUnknown*) override {}
    bool HasObject2() override { return false; }
    cIKRUnknown* GetObject2() override { return nullptr; }
    void SetObject2(cIKRUnknown*) override {}
    bool HasObject3() override { return false; }
    bool QueryObject3(uint32_t, void** out) override {
        *out = nullptr;
        return false;
    }
    void SetObject3(cIKRUnknown*) override {}

protected:
    cPooledInputMessage() = default;
    virtual ~cPooledInputMessage() = default;
    // The last reference returns the message to its pool (main thread only, as the pools).
    void EndOfLife() override {
        Derived* self = static_cast<Derived*>(this);
        self->~Derived();
        Derived::Pool().Free(self);
    }

    uint32_t mType = Derived::kMessageType;
    int32_t mKind = -1;
};

class cNotificationMessage final : public cPooledInputMessage<cINotificationEvent, cNotificationMessage> {
public:
    static constexpr uint32_t kMessageType = kNotificationMessageType;
    static cKRFixedSizeAllocator& Pool();
    void Set(int32_t kind) override { mKind = kind; }
};

class cMouseMessage final : public cPooledInputMessage<cIMouseEvent, cMouseMessage> {
public:
    static constexpr uint32_t kMessageType = kMouseMessageType;
    static cKRFixedSizeAllocator& Pool();
    void Set(int32_t kind, const sInputPoint* position, uint32_t modifiers, int32_t wheelDelta) override;
    sInputPoint GetPosition() override { return mPosition; }
    int32_t GetWheelDelta() override { return mWheelDelta; }
    uint32_t GetModifiers() override { return mModifiers; }

private:
    sInputPoint mPosition;
    int32_t mWheelDelta = 0;
    uint32_t mModifiers = 0;
};

class cKeyMessage final : public cPooledInputMessage<cIKeyEvent, cKeyMessage> {
public:
    static constexpr uint32_t kMessageType = kKeyMessageType;
    static cKRFixedSizeAllocator& Pool();
    void Set(int32_t kind, int32_t code, uint32_t modifiers, int32_t repeatCount) override;
    int32_t GetCode() override { return mCode; }
    uint32_t GetModifiers() override { return mModifiers; }
    int32_t GetRepeatCount() override { return mRepeatCount; }

private:
    int32_t mCode = 0;
    uint32_t mModifiers = 0;
    int32_t mRepeatCount = 0;
};

}  // namespace nKRGraphic4
