#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/text/KRString.h"
#include "framework/threads/KRMessageServer2.h"
#include "platform/Sockets.h"

#include <cstdint>

// The socket address record: family (2 = IPv4), port and address in network byte order,
// eight zero bytes, then the host name the address came from (may be empty).
struct cBQSocketAddress {
    uint16_t family = 0;
    uint16_t port = 0;
    uint32_t address = 0;
    uint8_t zero[8] = {};
    cKRString hostName;

    cBQSocketAddress() = default;
    // IPv4 address from a port and an address, both in network byte order.
    cBQSocketAddress(uint16_t networkPort, uint32_t networkAddress)
        : family(platform::kFamilyIPv4), port(networkPort), address(networkAddress) {}

    platform::SocketAddressV4 ToPlatform() const;
    static cBQSocketAddress FromPlatform(const platform::SocketAddressV4& address);
};

// A socket failure: its index in the error table and the Windows socket error number.
class cBQSocketError {
public:
    cBQSocketError() = default;
    explicit cBQSocketError(int32_t code) { Set(code); }
    void Set(int32_t code);
    void Clear() { Set(0); }
    int32_t GetIndex() const { return mIndex; }
    int32_t GetCode() const { return mCode; }
    // "Winsock error <code> <text>".
    void Format(cKRString& out) const;

    // The table's index (1 for a code not listed) and text of a code.
    static int32_t IndexOf(int32_t code);
    static const char* TextOf(int32_t code);

private:
    int32_t mIndex = 1;
    int32_t mCode = 0;
};

// Event bits and the messages sent to a socket's listener for them. Data word 2 is 1 when
// the event carries an error; the socket travels as the message's object 2 (its data words
// are 32-bit).
enum : int32_t {
    kBQSocketEventRead = 1,
    kBQSocketEventWrite = 2,
    kBQSocketEventOutOfBand = 4,
    kBQSocketEventAccept = 8,
    kBQSocketEventConnect = 16,
    kBQSocketEventClose = 32,
    kBQSocketEventsAll = 0x37,
};
enum : uint32_t {
    kBQMessageSocketRead = 0xAB2045C3,
    kBQMessageSocketWrite = 0xAB2045C4,
    kBQMessageSocketOutOfBand = 0xAB2045C6,
    kBQMessageSocketAccept = 0xAB2045CA,
    kBQMessageSocketConnect = 0xAB2045D2,
    kBQMessageSocketClose = 0xAB2045E2,
};
// The message the event window receives (WM_USER + 301).
constexpr uint32_t kBQSocketWindowMessage = 0x52D;

// The socket base: handle, addresses, options, readiness waits, the last error and the
// optional event delivery.
class cIBQSocket : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xCC7CCC99;

    virtual bool Init() = 0;
    virtual bool Close() = 0;
    virtual int32_t GetUserData() = 0;
    virtual void SetUserData(int32_t value) = 0;
    virtual bool IsOpen() = 0;
    virtual platform::SocketHandle GetHandle() = 0;
    virtual void SetHandle(platform::SocketHandle handle) = 0;
    virtual bool CloseSocket() = 0;
    virtual bool ShutdownSocket(int32_t how) = 0;
    virtual bool Create() = 0;
    virtual bool BindLocal() = 0;
    virtual bool Bind(const cBQSocketAddress& address) = 0;
    virtual void SetParameters(int32_t family, int32_t type, int32_t protocol) = 0;
    virtual void SetKeepOpen(bool keepOpen) = 0;
    virtual bool GetLocalAddress(cBQSocketAddress* out, platform::SocketHandle handle) = 0;
    virtual bool GetLocalAddress(cBQSocketAddress* out) = 0;
    virtual void SetLocalAddress(const cBQSocketAddress& address) = 0;
    virtual bool GetPeerAddress(cBQSocketAddress* out, platform::SocketHandle handle) = 0;
    virtual bool GetPeerAddress(cBQSocketAddress* out) = 0;
    virtual void SetRemoteAddress(const cBQSocketAddress& address) = 0;
    virtual cIKRMessageTarget2* GetListener() = 0;
    virtual void SetListener(cIKRMessageTarget2* listener) = 0;
    virtual bool SelectAllEvents() = 0;
    virtual bool SelectAcceptEvents() = 0;
    virtual bool SelectEvents(int32_t mask) = 0;
    virtual bool CancelEvents() = 0;
    virtual int32_t GetTag() = 0;
    virtual void SetTag(int32_t tag) = 0;
    virtual int32_t GetLastErrorIndex() = 0;
    virtual bool BytesAvailable(uint32_t* count, int32_t waitMs) = 0;
    virtual bool WaitReadable(int32_t ms) = 0;
    virtual bool WaitWritable(int32_t ms) = 0;
    virtual int32_t Poll(int32_t flags, int32_t ms) = 0;

    virtual bool GetBroadcast(int32_t* on) = 0;
    virtual bool GetDebug(int32_t* on) = 0;
    virtual bool GetLinger(int32_t* on, int32_t* seconds) = 0;
    virtual bool GetRouting(int32_t* on) = 0;
    virtual bool GetKeepAlive(int32_t* on) = 0;
    virtual bool GetOutOfBandInline(int32_t* on) = 0;
    virtual bool GetReceiveBuffer(int32_t* bytes) = 0;
    virtual bool GetSendBuffer(int32_t* bytes) = 0;
    virtual bool GetReuseAddress(int32_t* on) = 0;
    virtual bool GetDebug2(int32_t* on) = 0;
    virtual bool GetSendTimeout(int32_t* ms) = 0;
    virtual bool GetReceiveTimeout(int32_t* ms) = 0;
    virtual bool SetBroadcast(int32_t on) = 0;
    virtual bool SetDebug(int32_t on) = 0;
    virtual bool SetLinger(int32_t on, int32_t seconds) = 0;
    virtual bool SetRouting(int32_t on) = 0;
    virtual bool SetKeepAlive(int32_t on) = 0;
    virtual bool SetOutOfBandInline(int32_t on) = 0;
    virtual bool SetReceiveBuffer(int32_t bytes) = 0;
    virtual bool SetSendBuffer(int32_t bytes) = 0;
    virtual bool SetReuseAddress(int32_t on) = 0;
    virtual bool SetDebug2(int32_t on) = 0;
    virtual bool SetSendTimeout(int32_t ms) = 0;
    virtual bool SetReceiveTimeout(int32_t ms) = 0;

    virtual bool OnEvent(platform::SocketHandle handle, int32_t event, int32_t error) = 0;
    virtual void OnEventState(cIKRMessage2* message) = 0;
    virtual void Destroy() = 0;
    virtual bool CreateEventWindow() = 0;
    virtual void DestroyEventWindow() = 0;

    // The last failure recorded.
    virtual const cBQSocketError& GetLastError() = 0;
};

// Connection states of a stream socket.
enum : int32_t {
    kBQStreamClosed = 0,
    kBQStreamConnected = 2,
    kBQStreamListening = 3,
    kBQStreamShutDown = 4,
};

class cIBQStreamSocket : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xEC7CCCB5;

    virtual cIBQSocket* GetSocket() = 0;
    virtual bool IsAlive() = 0;
    virtual bool Close() = 0;
    virtual bool Shutdown(int32_t how) = 0;
    virtual bool Listen(int32_t backlog) = 0;
    virtual bool CloseHandle() = 0;
    virtual bool Connect(const cBQSocketAddress& address, bool* connected, int32_t timeoutMs) = 0;
    virtual bool ConnectCurrent(bool* connected, int32_t timeoutMs) = 0;
    virtual int32_t GetState() = 0;
    virtual void SetState(int32_t state) = 0;
    virtual bool Accept(platform::SocketHandle* handle, cBQSocketAddress* address, bool* accepted) = 0;
    virtual bool AcceptInto(cIBQStreamSocket* socket, bool* accepted) = 0;
    virtual bool Attach(platform::SocketHandle handle, const cBQSocketAddress& address, int32_t state,
                        int32_t family, int32_t type, int32_t protocol) = 0;
    virtual bool Receive(void* buffer, int32_t* length) = 0;
    virtual bool Peek(void* buffer, int32_t* length) = 0;
    virtual bool Send(const void* data, int32_t* length, int32_t flags) = 0;
    virtual bool ReceiveOutOfBand(void* buffer, int32_t* length) = 0;
    virtual bool SendOutOfBand(const void* data, int32_t* length, int32_t flags) = 0;
};

class cIBQDatagramSocket : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xEC7CCC9C;

    virtual cIBQSocket* GetSocket() = 0;
    virtual int32_t GetMaxDatagramSize() = 0;
    virtual void SetMaxDatagramSize(int32_t size) = 0;
    virtual bool ReceiveFrom(void* buffer, int32_t* length, cBQSocketAddress* from) = 0;
    virtual bool PeekFrom(void* buffer, int32_t* length, cBQSocketAddress* from) = 0;
    virtual bool SendToRemote(const void* data, int32_t* length) = 0;
    virtual bool SendTo(const void* data, int32_t* length, const cBQSocketAddress& to) = 0;
};

// A dotted IPv4 address as the platform accepts it.
bool IsDottedAddress(const char* text);
// Digits only: one number in network byte order (empty: 0); a first non-digit "." : the
// dotted conversion; anything else 0xFFFFFFFF.
uint32_t ParseNumericAddress(const char* text);
