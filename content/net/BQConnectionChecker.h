#pragma once
#include "content/net/IBQSocket.h"
#include "framework/com/KRUnknown.h"
#include "framework/com/KRUnknownCounted.h"
#include "framework/threads/KRMessageServer2.h"

#include <atomic>
#include <cstdint>

// Tests whether a host accepts a TCP connection and how long the connect takes, on the
// caller's thread or on a thread of its own that reports to a listener.
class cBQConnectionChecker : public cKRUnknownOfMT<cIKRUnknown> {
public:
    // To the listener, on the checker's thread: object 2 = the checker, data word 2 = 1
    // when the host accepted the connection, data word 3 = the check id, data word 4 = the
    // milliseconds the connect took (-1 when it failed), object 1 = the host text. The
    // result travels in the message only: nothing is written to the caller afterwards.
    static constexpr uint32_t kMessageCheckDone = 0x243FC6FC;
    // The longest a connect may take (the system's own limit is minutes).
    static constexpr int32_t kConnectTimeoutMs = 10000;
    static constexpr uint16_t kDefaultPort = 80;

    cBQConnectionChecker() = default;

    bool QueryInterface(uint32_t iid, void** out) override;

    bool Init();
    bool Shutdown();
    bool IsInitialised() const { return mInitialised; }
    int32_t GetTag() const { return mTag; }
    void SetTag(int32_t tag) { mTag = tag; }

    // Without a listener the check runs here and its result (and milliseconds) come
    // back; with one it runs on a new thread and the call answers true at once (the
    // milliseconds then come in the message only).
    bool Check(const char* host, int32_t* id, cIKRMessageTarget2* listener, int32_t* milliseconds);
    // "name[:port]" or a dotted address (port 80).
    bool CheckHost(const char* host, int32_t* milliseconds);
    bool TestConnect(const cBQSocketAddress& address, int32_t* milliseconds);

protected:
    virtual ~cBQConnectionChecker() = default;

private:
    static uint32_t RunJob(void* job);

    bool mInitialised = false;
    int32_t mTag = 0;
};
