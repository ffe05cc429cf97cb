#pragma once
#include "platform/MessageQueue.h"

#include <cstddef>
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// BSD sockets behind the calls the network library makes of the Windows socket layer.
// Failures leave the Windows socket error number of the failure in the calling thread's
// last socket error (mapped from errno in one table). Sends never raise SIGPIPE, waits use
// poll, connecting has a deadline, and every descriptor is close-on-exec.
namespace platform {

using SocketHandle = int;
constexpr SocketHandle kNoSocket = -1;

// Windows socket error numbers.
enum : int32_t {
    kWsaInterrupted = 10004,
    kWsaBadHandle = 10009,
    kWsaAccessDenied = 10013,
    kWsaFault = 10014,
    kWsaInvalid = 10022,
    kWsaTooManyFiles = 10024,
    kWsaWouldBlock = 10035,
    kWsaInProgress = 10036,
    kWsaAlready = 10037,
    kWsaNotSocket = 10038,
    kWsaDestinationRequired = 10039,
    kWsaMessageSize = 10040,
    kWsaProtocolType = 10041,
    kWsaNoProtocolOption = 10042,
    kWsaProtocolNotSupported = 10043,
    kWsaSocketTypeNotSupported = 10044,
    kWsaOperationNotSupported = 10045,
    kWsaFamilyNotSupported = 10047,
    kWsaAddressInUse = 10048,
    kWsaAddressNotAvailable = 10049,
    kWsaNetworkDown = 10050,
    kWsaNetworkUnreachable = 10051,
    kWsaNetworkReset = 10052,
    kWsaConnectionAborted = 10053,
    kWsaConnectionReset = 10054,
    kWsaNoBuffers = 10055,
    kWsaIsConnected = 10056,
    kWsaNotConnected = 10057,
    kWsaShutDown = 10058,
    kWsaTimedOut = 10060,
    kWsaConnectionRefused = 10061,
    kWsaLoop = 10062,
    kWsaNameTooLong = 10063,
    kWsaHostDown = 10064,
    kWsaHostUnreachable = 10065,
    kWsaQuotaExceeded = 10069,
    kWsaStale = 10070,
    kWsaHostNotFound = 11001,
    kWsaTryAgain = 11002,
    kWsaNoRecovery = 11003,
    kWsaNoData = 11004,
};

// The Windows socket error number for an errno value (kWsaInvalid for one not mapped).
int32_t SocketErrorFromErrno(int err);
// The calling thread's last socket error, and setting it.
int32_t LastSocketError();
void SetLastSocketError(int32_t code);

constexpr uint16_t kFamilyIPv4 = 2;
constexpr int32_t kSocketStream = 1;
constexpr int32_t kSocketDatagram = 2;

// A port number in network byte order, as socket addresses hold it.
constexpr uint16_t PortToNetworkOrder(uint16_t port) {
    if constexpr (std::endian::native == std::endian::big) return port;
    return uint16_t((port >> 8) | (port << 8));
}

// The 16-byte IPv4 socket address: family, port and address in network byte order.
struct SocketAddressV4 {
    uint16_t family = 0;
    uint16_t port = 0;     // network byte order
    uint32_t address = 0;  // network byte order
    uint8_t zero[8] = {};
};
static_assert(sizeof(SocketAddressV4) == 16);

// Send and receive flags (the Windows values).
enum : int32_t { kSocketOutOfBand = 1, kSocketPeek = 2 };
// Shutdown directions.
enum : int32_t { kShutdownReceive = 0, kShutdownSend = 1, kShutdownBoth = 2 };

SocketHandle OpenSocket(int32_t family, int32_t type, int32_t protocol);
bool CloseSocketHandle(SocketHandle handle);
bool BindSocket(SocketHandle handle, const SocketAddressV4& address);
// Connects within timeoutMs (a socket in non-blocking use, see SelectSocketEvents, starts
// the connect and fails with kWsaWouldBlock). The time running out fails with
// kWsaTimedOut.
bool ConnectSocket(SocketHandle handle, const SocketAddressV4& address, int32_t timeoutMs);
bool ListenSocket(SocketHandle handle, int32_t backlog);
// The new handle, or kNoSocket.
SocketHandle AcceptSocket(SocketHandle handle, SocketAddressV4* peer);
// Byte counts, or -1 on failure.
int64_t SendSocket(SocketHandle handle, const void* data, size_t length, int32_t flags);
int64_t ReceiveSocket(SocketHandle handle, void* buffer, size_t length, int32_t flags);
int64_t SendSocketTo(SocketHandle handle, const void* data, size_t length, int32_t flags,
                     const SocketAddressV4& address);
int64_t ReceiveSocketFrom(SocketHandle handle, void* buffer, size_t length, int32_t flags,
                          SocketAddressV4* from);
// Readiness within timeoutMs (-1: no limit): bit 1 readable, bit 2 writable; -1 when the
// wait fails.
enum : int32_t { kSocketReadable = 1, kSocketWritable = 2 };
int32_t WaitSocket(SocketHandle handle, int32_t wanted, int32_t timeoutMs);
bool PendingSocketBytes(SocketHandle handle, uint32_t* count);
bool ShutdownSocketHandle(SocketHandle handle, int32_t how);
bool SocketLocalAddress(SocketHandle handle, SocketAddressV4* address);
bool SocketPeerAddress(SocketHandle handle, SocketAddressV4* address);

enum class SocketOption {
    Broadcast, Debug, Linger, DontRoute, KeepAlive, OutOfBandInline, ReceiveBuffer, SendBuffer,
    ReuseAddress, SendTimeout, ReceiveTimeout,
};
// Booleans are 0 or 1; linger is (on, seconds); time-outs are milliseconds.
bool GetSocketOption(SocketHandle handle, SocketOption option, int32_t* value, int32_t* seconds = nullptr);
bool SetSocketOption(SocketHandle handle, SocketOption option, int32_t value, int32_t seconds = 0);

// The IPv4 addresses (network byte order) of a host name, through getaddrinfo; false with
// kWsaHostNotFound (or kWsaTryAgain) in the last error when there is none.
bool LookupHostIPv4(std::string_view name, std::vector<uint32_t>& addresses);
bool LocalHostName(std::string& name);
// A dotted IPv4 address as the platform accepts it (network byte order).
bool ParseDottedIPv4(std::string_view text, uint32_t* address);
std::string FormatDottedIPv4(uint32_t address);

// Asynchronous socket events, as the Windows socket layer posts them to a window: one poll
// thread watches the selected handles and posts message(window, handle, event | error <<
// 16) to the main queue. Read, accept and out-of-band events are posted once and come
// again after RearmSocketEvents (the socket rearms when it reads or accepts); write comes
// after a connect and again after a send that would block. A selected socket is
// non-blocking. A mask of 0 stops the watch (the socket stays non-blocking).
enum : int32_t {
    kSocketEventRead = 1,
    kSocketEventWrite = 2,
    kSocketEventOutOfBand = 4,
    kSocketEventAccept = 8,
    kSocketEventConnect = 16,
    kSocketEventClose = 32,
};
bool SelectSocketEvents(SocketHandle handle, WindowHandle window, uint32_t message, int32_t mask);
void RearmSocketEvents(SocketHandle handle, int32_t events);

}  // namespace platform

namespace platform {
// How many sockets the process may hold open (its descriptor limit).
int32_t SocketLimit();
}  // namespace platform
