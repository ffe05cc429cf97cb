#pragma once
#include "framework/files/KRStream.h"
#include "framework/text/KRMessage2.h"

// A streamable object that also names its class, so a reader can create the same class
// again. Objects carried as a message's object 3 answer it to travel through streams.
class cIKRStreamableObject : public cIKRStreamable {
public:
    virtual uint32_t GetClassID() = 0;
};

// A message with a stream form.
class cIKRMessage2Ext : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x9b522635;
    // The streamable part, without a new reference.
    virtual cIKRStreamable* GetStreamable() = 0;
    virtual bool GetFlag() = 0;
    virtual void SetFlag(bool flag) = 0;
};

// Stream form: presence bits (8 bits); type (32); data 1-3 (32 each, when present);
// object 3 as its class id (32) and its own form; object 1 as a string; data 4 (32).
// Object 2 and the flag are not written. Reading creates object 3 only for classes
// registered as streamable message classes, never for any class id a stream names.
class cKRMessage2Ext final : public cIKRMessage2Ext, public cIKRStreamableObject {
public:
    static constexpr uint32_t kCLSID = 0xfa198bb2;

    cKRMessage2Ext() = default;
    static cIKRUnknown* Create();

    static void* operator new(size_t size);
    static void operator delete(void* pointer);

    // 0x9b522635: this; 0xe4fda3d4: the streamable part; anything else: the message.
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return mMessage.AddRef(); }
    uint32_t Release() override { return mMessage.Release(); }

    cIKRStreamable* GetStreamable() override { return this; }
    bool GetFlag() override { return mFlag; }
    void SetFlag(bool flag) override { mFlag = flag; }

    bool Write(cIKROStream* stream) override;
    // False on a short or damaged stream, or an object 3 of a class that may not be made.
    bool Read(cIKRIStream* stream) override;
    uint32_t GetClassID() override { return kCLSID; }

    cIKRMessage2* GetMessage() { return &mMessage; }

private:
    // The embedded message carries the count; its last release ends this whole object.
    class cEmbedded final : public cKRMessage2 {
    public:
        explicit cEmbedded(cKRMessage2Ext* owner) : mOwner(owner) {}

    protected:
        void EndOfLife() override { delete mOwner; }

    private:
        cKRMessage2Ext* mOwner;
    };

    ~cKRMessage2Ext() override = default;
    friend class cEmbedded;

    cEmbedded mMessage{this};
    bool mFlag = false;
};

// Classes that a message read from a stream may create as its object 3. The message
// classes themselves are registered from the start.
void KRRegisterStreamableMessageClass(uint32_t classId);
bool KRIsStreamableMessageClass(uint32_t classId);
