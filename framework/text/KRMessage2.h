#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/com/KRUnknownSelfEnding.h"

#include <atomic>
#include <cstdint>
#include <set>

class cIKRMessageTarget2;
class cIKRMessageServer2;

// A reference-counted message of the second message bus: a type, up to four data words and
// up to three object references, each with a presence bit.
class cIKRMessage2 : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x65297976;
    static constexpr uint32_t kIIDOld = 0xa52294b4;  // older id the messages also answer

    // A new message with only the type copied, queried for iid; false when it does not
    // answer it.
    virtual bool CreateSameType(uint32_t iid, void** out) = 0;
    virtual uint32_t GetType() = 0;
    // 0 leaves the type unset.
    virtual void SetType(uint32_t type) = 0;
    virtual bool IsSameType(cIKRMessage2* other) = 0;
    // This type is below the other's (unsigned).
    virtual bool IsTypeLess(cIKRMessage2* other) = 0;

    virtual bool HasData1() = 0;
    virtual uint32_t GetData1() = 0;
    virtual void GetData1(uint32_t* out) = 0;
    virtual void SetData1(uint32_t value) = 0;
    virtual void SetData1(int32_t value) = 0;
    virtual bool HasData2() = 0;
    virtual uint32_t GetData2() = 0;
    virtual void GetData2(uint32_t* out) = 0;
    virtual void SetData2(uint32_t value) = 0;
    virtual void SetData2(int32_t value) = 0;
    virtual bool HasData3() = 0;
    virtual uint32_t GetData3() = 0;
    virtual void GetData3(uint32_t* out) = 0;
    virtual void SetData3(uint32_t value) = 0;
    virtual void SetData3(int32_t value) = 0;
    virtual bool HasData4() = 0;
    virtual uint32_t GetData4() = 0;
    virtual void GetData4(uint32_t* out) = 0;
    virtual void SetData4(uint32_t value) = 0;
    virtual void SetData4(int32_t value) = 0;

    // Object 1 is a string object in practice (it travels as a string).
    virtual bool HasObject1() = 0;
    virtual bool QueryObject1(uint32_t iid, void** out) = 0;
    // Keeps a reference; null clears the object.
    virtual void SetObject1(cIKRUnknown* object) = 0;
    // Object 2 never travels through streams.
    virtual bool HasObject2() = 0;
    // Without a new reference.
    virtual cIKRUnknown* GetObject2() = 0;
    virtual void SetObject2(cIKRUnknown* object) = 0;
    // Object 3 travels through streams when it can write itself and names its class.
    virtual bool HasObject3() = 0;
    virtual bool QueryObject3(uint32_t iid, void** out) = 0;
    virtual void SetObject3(cIKRUnknown* object) = 0;
};

// Presence bits of a message (also its first byte in the stream form).
enum : uint8_t {
    kKRMessage2HasType = 0x01,
    kKRMessage2HasData1 = 0x02,
    kKRMessage2HasData2 = 0x04,
    kKRMessage2HasData3 = 0x08,
    kKRMessage2HasData4 = 0x10,
    kKRMessage2HasObject3 = 0x20,
    kKRMessage2HasObject1 = 0x40,
    kKRMessage2HasObject2 = 0x80,
};

// The message. Its count starts at 0 and is atomic: a message is posted on one thread and
// delivered and released on the main thread.
class cKRMessage2 : public cKRUnknownSelfEndingOfMT<cIKRMessage2> {
public:
    static constexpr uint32_t kCLSID = 0x46df45e7;

    cKRMessage2() = default;
    cKRMessage2(const cKRMessage2&) = delete;
    cKRMessage2& operator=(const cKRMessage2&) = delete;
    // Class factory: a new message, count 0.
    static cIKRUnknown* Create();

    static void* operator new(size_t size);
    static void operator delete(void* pointer);

    bool QueryInterface(uint32_t iid, void** out) override;

    bool CreateSameType(uint32_t iid, void** out) override;
    uint32_t GetType() override { return mType; }
    void SetType(uint32_t type) override;
    bool IsSameType(cIKRMessage2* other) override;
    bool IsTypeLess(cIKRMessage2* other) override;

    bool HasData1() override { return (mBits & kKRMessage2HasData1) != 0; }
    uint32_t GetData1() override { return mData[0]; }
    void GetData1(uint32_t* out) override { *out = mData[0]; }
    void SetData1(uint32_t value) override { SetData(0, value); }
    void SetData1(int32_t value) override { SetData(0, uint32_t(value)); }
    bool HasData2() override { return (mBits & kKRMessage2HasData2) != 0; }
    uint32_t GetData2() override { return mData[1]; }
    void GetData2(uint32_t* out) override { *out = mData[1]; }
    void SetData2(uint32_t value) override { SetData(1, value); }
    void SetData2(int32_t value) override { SetData(1, uint32_t(value)); }
    bool HasData3() override { return (mBits & kKRMessage2HasData3) != 0; }
    uint32_t GetData3() override { return mData[2]; }
    void GetData3(uint32_t* out) override { *out = mData[2]; }
    void SetData3(uint32_t value) override { SetData(2, value); }
    void SetData3(int32_t value) override { SetData(2, uint32_t(value)); }
    bool HasData4() override { return (mBits & kKRMessage2HasData4) != 0; }
    uint32_t GetData4() override { return mData[3]; }
    void GetData4(uint32_t* out) override { *out = mData[3]; }
    void SetData4(uint32_t value) override { SetData(3, value); }
    void SetData4(int32_t value) override { SetData(3, uint32_t(value)); }

    bool HasObject1() override { return (mBits & kKRMessage2HasObject1) != 0; }
    bool QueryObject1(uint32_t iid, void** out) override;
    void SetObject1(cIKRUnknown* object) override { SetObject(mObject1, kKRMessage2HasObject1, object); }
    bool HasObject2() override { return (mBits & kKRMessage2HasObject2) != 0; }
    cIKRUnknown* GetObject2() override { return mObject2; }
    void SetObject2(cIKRUnknown* object) override { SetObject(mObject2, kKRMessage2HasObject2, object); }
    bool HasObject3() override { return (mBits & kKRMessage2HasObject3) != 0; }
    bool QueryObject3(uint32_t iid, void** out) override;
    void SetObject3(cIKRUnknown* object) override { SetObject(mObject3, kKRMessage2HasObject3, object); }

    uint8_t GetPresenceBits() const { return mBits; }

protected:
    ~cKRMessage2() override;
    // Ends the object when the last reference goes; a message embedded in a larger object
    // ends that object instead.
    void EndOfLife() override { delete this; }

    friend class cKRMessage2Ext;

private:
    void SetData(int index, uint32_t value);
    void SetObject(cIKRUnknown*& slot, uint8_t bit, cIKRUnknown* object);

    uint8_t mBits = 0;
    uint32_t mType = 0;
    uint32_t mData[4] = {};
    cIKRUnknown* mObject1 = nullptr;
    cIKRUnknown* mObject2 = nullptr;
    cIKRUnknown* mObject3 = nullptr;
};

// Register or unregister one listener for every type of the set, in ascending order. A
// null server means the framework's second message server (nothing happens without one).
void KRRegisterMessageTypes(const std::set<uint32_t>& types, cIKRMessageTarget2* listener,
                            cIKRMessageServer2* server = nullptr);
void KRUnregisterMessageTypes(const std::set<uint32_t>& types, cIKRMessageTarget2* listener,
                              cIKRMessageServer2* server = nullptr);
