#pragma once
#include "content/net/IBQSocket.h"
#include "framework/com/KRSystemService.h"
#include "framework/text/KRString.h"
#include "framework/threads/KRMessageServer2.h"

#include <cstdint>

// The network service: starts the socket layer for the process, makes sockets for the
// rest of the library and tells the machine's network state. Dial-up networking and the
// autodial setting do not exist on this platform: those operations report them absent,
// and nothing global is ever switched to probe them.
class cIBQConnectionManager : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x223B8812;

    virtual bool StartNetwork() = 0;
    virtual bool StopNetwork() = 0;
    virtual int32_t GetMaxSockets() = 0;
    virtual int32_t GetLastResult() = 0;
    virtual bool IsNetworkAvailable() = 0;
    virtual bool GetLocalAddressText(cKRString& out) = 0;
    virtual bool GetHostName(cKRString& out) = 0;
    // 1: a datagram socket, 2: a stream socket (initialised, one reference); else null.
    virtual cIBQSocket* CreateSocket(int32_t kind) = 0;
    virtual bool IsAutodialEnabled() = 0;
    virtual bool SetAutodialEnabled(bool on) = 0;
    virtual bool GetRasAddressOnly() = 0;
    virtual void SetRasAddressOnly(bool on) = 0;
    virtual bool GetDialParams(const char* entry, cKRString& user, cKRString& password) = 0;
    virtual bool Dial(cIKRMessageTarget2* listener, const char* entry, const char* user, const char* password) = 0;
    virtual bool EndDial() = 0;
    virtual bool IsDialing() = 0;
    virtual bool DialFinished(bool connected) = 0;
    virtual bool HangUpIpConnection() = 0;
    // names: count entries of 32 characters each.
    virtual bool EnumEntries(char (*names)[32], int32_t* count) = 0;
    virtual cIKRMessageTarget2* GetDialListener() = 0;
    // out holds at least size (16 or more) characters.
    virtual bool GetLocalAddress(char* out, uint32_t size) = 0;
};

class cBQConnectionManager : public cKRSystemService, public cIBQConnectionManager {
public:
    static constexpr uint32_t kServiceID = 0x654383C9;
    static constexpr int32_t kPriority = 0;
    static constexpr uint32_t kMessageDialDeviceConnected = 0x65783920;
    static constexpr uint32_t kMessageDialDone = 0x65783921;

    cBQConnectionManager();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRSystemService::AddRef(); }
    uint32_t Release() override { return cKRSystemService::Release(); }

    // The service's start and stop.
    bool Init() override { return StartNetwork(); }
    bool Shutdown() override { return StopNetwork(); }

    bool StartNetwork() override;
    bool StopNetwork() override;
    int32_t GetMaxSockets() override { return mMaxSockets; }
    int32_t GetLastResult() override { return mLastResult; }
    bool IsNetworkAvailable() override;
    bool GetLocalAddressText(cKRString& out) override;
    bool GetHostName(cKRString& out) override;
    cIBQSocket* CreateSocket(int32_t kind) override;
    bool IsAutodialEnabled() override { return false; }
    bool SetAutodialEnabled(bool on) override { return !on; }
    bool GetRasAddressOnly() override { return mRasAddressOnly; }
    void SetRasAddressOnly(bool on) override { mRasAddressOnly = on; }
    bool GetDialParams(const char* entry, cKRString& user, cKRString& password) override;
    bool Dial(cIKRMessageTarget2* listener, const char* entry, const char* user, const char* password) override;
    bool EndDial() override;
    bool IsDialing() override { return mDialing; }
    bool DialFinished(bool connected) override;
    bool HangUpIpConnection() override { return false; }
    bool EnumEntries(char (*names)[32], int32_t* count) override;
    cIKRMessageTarget2* GetDialListener() override { return mDialListener; }
    bool GetLocalAddress(char* out, uint32_t size) override;

    int16_t GetRequestedMajor() const { return mRequestedMajor; }
    int16_t GetRequestedMinor() const { return mRequestedMinor; }
    bool IsNetworkStarted() const { return mNetworkStarted; }

protected:
    ~cBQConnectionManager() override;

private:
    void SetDialListener(cIKRMessageTarget2* listener);

    bool mNetworkStarted = false;
    int32_t mLastResult = 0;
    int32_t mMaxSockets = 0;
    int16_t mRequestedMajor = 2;
    int16_t mRequestedMinor = 0;
    bool mRasAddressOnly = true;
    bool mDialing = false;
    cIKRMessageTarget2* mDialListener = nullptr;
};
