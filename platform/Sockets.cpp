/*
 * Wraps Linux IPv4 sockets behind calls that report failure as Windows error numbers. Wrappers
 * turn addresses, flags and option names into native form, make the system call, and on failure
 * pass errno through Fail, which stores the mapped number per thread for LastSocketError.
 * WaitSocket and the blocking branch of ConnectSocket share PollUntil for their time limits.
 * Accepting, receiving and blocked stream sends also call RearmSocketEvents, so that a watched
 * handle can report its next event.
 */
#include "platform/Sockets.h"

#include "platform/Clock.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

namespace platform {

namespace {

// Success does not clear this, so the value means something only right after a call that reported
// failure on the same thread.
thread_local int32_t tLastSocketError = 0;

// The constant false lets bool wrappers fail in one statement; wrappers that return a handle or a
// count ignore it. The argument must be the errno of the failed call, taken before another library
// call can overwrite it.
bool Fail(int err) {
    tLastSocketError = SocketErrorFromErrno(err);
    return false;
}

// Port and address are copied without swapping because both sides hold network byte order. A
// family other than kFamilyIPv4 passes through as its raw number, leaving the kernel to judge it.
sockaddr_in ToNative(const SocketAddressV4& address) {
    sockaddr_in native{};
    native.sin_family = address.family == kFamilyIPv4 ? AF_INET : sa_family_t(address.family);
    native.sin_port = address.port;
    native.sin_addr.s_addr = address.address;
    return native;
}

SocketAddressV4 FromNative(const sockaddr_in& native) {
    SocketAddressV4 address;
    address.family = native.sin_family == AF_INET ? kFamilyIPv4 : uint16_t(native.sin_family);
    address.port = native.sin_port;
    address.address = native.sin_addr.s_addr;
    return address;
}

// Starts from MSG_NOSIGNAL so that sending to a closed connection gives EPIPE instead of a signal
// that would end the process. Bits other than the two tested here are dropped.
int NativeFlags(int32_t flags) {
    int native = MSG_NOSIGNAL;
    if (flags & kSocketOutOfBand) native |= MSG_OOB;
    if (flags & kSocketPeek) native |= MSG_PEEK;
    return native;
}

// poll until an event or the deadline; interrupted waits continue with the time left.
int PollUntil(pollfd* fds, nfds_t count, int32_t timeoutMs) {
    // The deadline is fixed once, in 64 bits. With a 1000 ms limit and an interruption after 300
    // ms, the next poll gets about 700 ms, not a fresh 1000. A negative limit is kept as -1 and
    // waits without end.
    const int64_t deadline = timeoutMs < 0 ? -1 : int64_t(MonotonicMilliseconds()) + timeoutMs;
    for (;;) {
        // Clamped at 0 because a deadline already passed would give a negative wait, which poll
        // takes as no limit.
        int wait = deadline < 0 ? -1 : int(std::max<int64_t>(0, deadline - int64_t(MonotonicMilliseconds())));
        int result = poll(fds, count, wait);
        if (result >= 0 || errno != EINTR) return result;
    }
}

bool SetNonBlocking(SocketHandle handle, bool on) {
    int flags = fcntl(handle, F_GETFL);
    if (flags < 0) return false;
    int wanted = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    // The second fcntl is skipped when the mode is already right. Both failure paths leave errno
    // set for the caller.
    return wanted == flags || fcntl(handle, F_SETFL, wanted) == 0;
}

// A handle whose flags cannot be read counts as blocking. ConnectSocket then takes its blocking
// branch, where SetNonBlocking fails on the same handle and the error is reported there.
bool IsNonBlocking(SocketHandle handle) {
    int flags = fcntl(handle, F_GETFL);
    return flags >= 0 && (flags & O_NONBLOCK) != 0;
}

struct NativeOption {
    int level;
    int name;
};

NativeOption ToNative(SocketOption option) {
    switch (option) {
    case SocketOption::Broadcast: return {SOL_SOCKET, SO_BROADCAST};
    case SocketOption::Debug: return {SOL_SOCKET, SO_DEBUG};
    case SocketOption::Linger: return {SOL_SOCKET, SO_LINGER};
    case SocketOption::DontRoute: return {SOL_SOCKET, SO_DONTROUTE};
    case SocketOption::KeepAlive: return {SOL_SOCKET, SO_KEEPALIVE};
    case SocketOption::OutOfBandInline: return {SOL_SOCKET, SO_OOBINLINE};
    case SocketOption::ReceiveBuffer: return {SOL_SOCKET, SO_RCVBUF};
    case SocketOption::SendBuffer: return {SOL_SOCKET, SO_SNDBUF};
    case SocketOption::ReuseAddress: return {SOL_SOCKET, SO_REUSEADDR};
    case SocketOption::SendTimeout: return {SOL_SOCKET, SO_SNDTIMEO};
    case SocketOption::ReceiveTimeout: return {SOL_SOCKET, SO_RCVTIMEO};
    }
    // Reached only for a value outside the enumeration; the name -1 matches no option, so the
    // kernel refuses the call.
    return {SOL_SOCKET, -1};
}

}  // namespace

// Searches the table from the top and returns the first match. Several errno values share one
// number: EACCES and EPERM both give 10013, EPIPE and ECONNRESET both give 10054. EINPROGRESS maps
// to kWsaWouldBlock because that is what a Windows non-blocking connect reports once it has
// started.
int32_t SocketErrorFromErrno(int err) {
    // One table from errno to the Windows socket numbers the library reports.
    static const struct {
        int err;
        int32_t code;
    } kTable[] = {
        {EINTR, kWsaInterrupted},          {EBADF, kWsaBadHandle},
        {EACCES, kWsaAccessDenied},        {EPERM, kWsaAccessDenied},
        {EFAULT, kWsaFault},               {EINVAL, kWsaInvalid},
        {EMFILE, kWsaTooManyFiles},        {ENFILE, kWsaTooManyFiles},
        {EAGAIN, kWsaWouldBlock},          {EINPROGRESS, kWsaWouldBlock},
        {EALREADY, kWsaAlready},           {ENOTSOCK, kWsaNotSocket},
        {EDESTADDRREQ, kWsaDestinationRequired}, {EMSGSIZE, kWsaMessageSize},
        {EPROTOTYPE, kWsaProtocolType},    {ENOPROTOOPT, kWsaNoProtocolOption},
        {EPROTONOSUPPORT, kWsaProtocolNotSupported},
        {ESOCKTNOSUPPORT, kWsaSocketTypeNotSupported},
        {EOPNOTSUPP, kWsaOperationNotSupported},
        {EAFNOSUPPORT, kWsaFamilyNotSupported}, {EADDRINUSE, kWsaAddressInUse},
        {EADDRNOTAVAIL, kWsaAddressNotAvailable}, {ENETDOWN, kWsaNetworkDown},
        {ENETUNREACH, kWsaNetworkUnreachable}, {ENETRESET, kWsaNetworkReset},
        {ECONNABORTED, kWsaConnectionAborted}, {ECONNRESET, kWsaConnectionReset},
        {EPIPE, kWsaConnectionReset},      {ENOBUFS, kWsaNoBuffers},
        {ENOMEM, kWsaNoBuffers},           {EISCONN, kWsaIsConnected},
        {ENOTCONN, kWsaNotConnected},      {ESHUTDOWN, kWsaShutDown},
        {ETIMEDOUT, kWsaTimedOut},         {ECONNREFUSED, kWsaConnectionRefused},
        {ELOOP, kWsaLoop},                 {ENAMETOOLONG, kWsaNameTooLong},
        {EHOSTDOWN, kWsaHostDown},         {EHOSTUNREACH, kWsaHostUnreachable},
        {EDQUOT, kWsaQuotaExceeded},       {ESTALE, kWsaStale},
    };
    for (const auto& entry : kTable)
        if (entry.err == err) return entry.code;
    return kWsaInvalid;
}

int32_t LastSocketError() { return tLastSocketError; }
void SetLastSocketError(int32_t code) { tLastSocketError = code; }

SocketHandle OpenSocket(int32_t family, int32_t type, int32_t protocol) {
    int nativeFamily = family == kFamilyIPv4 ? AF_INET : family;
    // Types other than stream and datagram are passed on unchanged. Close-on-exec is set in the
    // same call, so no other thread can fork and exec between creating the handle and marking it.
    int nativeType = type == kSocketStream ? SOCK_STREAM : type == kSocketDatagram ? SOCK_DGRAM : type;
    int handle = socket(nativeFamily, nativeType | SOCK_CLOEXEC, protocol);
    if (handle < 0) {
        Fail(errno);
        return kNoSocket;
    }
    return handle;
}

bool CloseSocketHandle(SocketHandle handle) {
    // The watch must end before close: the kernel may give the same number to the next descriptor
    // opened, and a watch left behind would then act on a stranger's handle.
    SelectSocketEvents(handle, 0, 0, 0);
    if (close(handle) != 0) return Fail(errno);
    return true;
}

bool BindSocket(SocketHandle handle, const SocketAddressV4& address) {
    sockaddr_in native = ToNative(address);
    if (bind(handle, reinterpret_cast<sockaddr*>(&native), sizeof native) != 0) return Fail(errno);
    return true;
}

// A blocking handle is made non-blocking for the attempt, because connect itself takes no time
// limit, and is switched back afterwards. On failure the handle stays open and still belongs to
// the caller.
bool ConnectSocket(SocketHandle handle, const SocketAddressV4& address, int32_t timeoutMs) {
    sockaddr_in native = ToNative(address);
    if (IsNonBlocking(handle)) {
        // Asynchronous use: the connect event reports the end.
        if (connect(handle, reinterpret_cast<sockaddr*>(&native), sizeof native) == 0) return true;
        return Fail(errno);
    }
    if (!SetNonBlocking(handle, true)) return Fail(errno);
    bool connected = connect(handle, reinterpret_cast<sockaddr*>(&native), sizeof native) == 0;
    // Saved at once, since the poll and fcntl calls that follow can change errno.
    int err = connected ? 0 : errno;
    if (!connected && err == EINPROGRESS) {
        pollfd fd{handle, POLLOUT, 0};
        // Zero counts as no limit here, just as a negative value does; it does not mean an
        // immediate time-out.
        int ready = PollUntil(&fd, 1, timeoutMs > 0 ? timeoutMs : -1);
        if (ready == 0) {
            err = ETIMEDOUT;
        } else if (ready < 0) {
            err = errno;
        } else {
            // Becoming writable only says that the attempt has ended. SO_ERROR tells how: 0 means
            // connected, anything else is the errno of the failure, for example ECONNREFUSED.
            socklen_t size = sizeof err;
            if (getsockopt(handle, SOL_SOCKET, SO_ERROR, &err, &size) != 0) err = errno;
            connected = err == 0;
        }
    }
    // Clearing the flag is a true restore, because this branch is entered only by handles that
    // were blocking before.
    SetNonBlocking(handle, false);
    if (!connected) return Fail(err);
    return true;
}

bool ListenSocket(SocketHandle handle, int32_t backlog) {
    if (listen(handle, backlog) != 0) return Fail(errno);
    return true;
}

SocketHandle AcceptSocket(SocketHandle handle, SocketAddressV4* peer) {
    sockaddr_in native{};
    socklen_t size = sizeof native;
    // Only close-on-exec is requested. On Linux the new handle does not inherit non-blocking mode
    // from the listener, so it starts out blocking.
    int accepted = accept4(handle, reinterpret_cast<sockaddr*>(&native), &size, SOCK_CLOEXEC);
    RearmSocketEvents(handle, kSocketEventAccept);
    if (accepted < 0) {
        Fail(errno);
        return kNoSocket;
    }
    if (peer) *peer = FromNative(native);
    return accepted;
}

// The count returned may be less than length, and sending the rest is up to the caller.
int64_t SendSocket(SocketHandle handle, const void* data, size_t length, int32_t flags) {
    ssize_t sent = send(handle, data, length, NativeFlags(flags));
    if (sent < 0) {
        Fail(errno);
        // Fail does only a table search and a store, so errno still holds the result of send. A
        // full send buffer asks for a write event, which tells the caller when to try again.
        if (errno == EAGAIN) RearmSocketEvents(handle, kSocketEventWrite);
        return -1;
    }
    return sent;
}

int64_t ReceiveSocket(SocketHandle handle, void* buffer, size_t length, int32_t flags) {
    ssize_t received = recv(handle, buffer, length, NativeFlags(flags));
    // Kept before rearming, which may make system calls of its own and change errno.
    int err = errno;
    // Rearmed after failures and peeks too, because the event is posted once and would otherwise
    // not come again. A result of 0 on a stream means that the peer has finished sending.
    RearmSocketEvents(handle, (flags & kSocketOutOfBand) ? kSocketEventOutOfBand : kSocketEventRead);
    if (received < 0) {
        Fail(err);
        return -1;
    }
    return received;
}

int64_t SendSocketTo(SocketHandle handle, const void* data, size_t length, int32_t flags,
                     const SocketAddressV4& address) {
    sockaddr_in native = ToNative(address);
    ssize_t sent = sendto(handle, data, length, NativeFlags(flags), reinterpret_cast<sockaddr*>(&native),
                          sizeof native);
    if (sent < 0) {
        Fail(errno);
        return -1;
    }
    return sent;
}

int64_t ReceiveSocketFrom(SocketHandle handle, void* buffer, size_t length, int32_t flags,
                          SocketAddressV4* from) {
    sockaddr_in native{};
    socklen_t size = sizeof native;
    // MSG_TRUNC reports a datagram longer than the buffer, as the message-size error does.
    ssize_t received = recvfrom(handle, buffer, length, NativeFlags(flags) | MSG_TRUNC,
                                reinterpret_cast<sockaddr*>(&native), &size);
    int err = errno;
    RearmSocketEvents(handle, kSocketEventRead);
    if (received < 0) {
        Fail(err);
        return -1;
    }
    if (from) *from = FromNative(native);
    // With MSG_TRUNC the kernel returns the full datagram size. A 1500-byte datagram read into 512
    // bytes gives 1500, so the call fails with kWsaMessageSize although the buffer holds the first
    // 512 bytes and the sender is already filled in.
    if (size_t(received) > length) {
        tLastSocketError = kWsaMessageSize;
        return -1;
    }
    return received;
}

// Returns a mask of the wanted conditions that hold, or 0 when the time runs out first.
int32_t WaitSocket(SocketHandle handle, int32_t wanted, int32_t timeoutMs) {
    pollfd fd{handle, 0, 0};
    if (wanted & kSocketReadable) fd.events |= POLLIN;
    if (wanted & kSocketWritable) fd.events |= POLLOUT;
    int result = PollUntil(&fd, 1, timeoutMs);
    if (result < 0) {
        Fail(errno);
        return -1;
    }
    // poll reports a handle that is not open through this bit and not through its return value, so
    // it needs its own check.
    if (fd.revents & POLLNVAL) {
        tLastSocketError = kWsaNotSocket;
        return -1;
    }
    int32_t ready = 0;
    // A closed or failed connection counts as readable: the read reports it.
    if ((wanted & kSocketReadable) && (fd.revents & (POLLIN | POLLHUP | POLLERR))) ready |= kSocketReadable;
    if ((wanted & kSocketWritable) && (fd.revents & (POLLOUT | POLLERR))) ready |= kSocketWritable;
    return ready;
}

bool PendingSocketBytes(SocketHandle handle, uint32_t* count) {
    int pending = 0;
    if (ioctl(handle, FIONREAD, &pending) != 0) return Fail(errno);
    *count = uint32_t(pending);
    return true;
}

bool ShutdownSocketHandle(SocketHandle handle, int32_t how) {
    // A direction other than receive or send closes both.
    int native = how == kShutdownReceive ? SHUT_RD : how == kShutdownSend ? SHUT_WR : SHUT_RDWR;
    if (shutdown(handle, native) != 0) return Fail(errno);
    return true;
}

bool SocketLocalAddress(SocketHandle handle, SocketAddressV4* address) {
    sockaddr_in native{};
    socklen_t size = sizeof native;
    if (getsockname(handle, reinterpret_cast<sockaddr*>(&native), &size) != 0) return Fail(errno);
    *address = FromNative(native);
    return true;
}

bool SocketPeerAddress(SocketHandle handle, SocketAddressV4* address) {
    sockaddr_in native{};
    socklen_t size = sizeof native;
    if (getpeername(handle, reinterpret_cast<sockaddr*>(&native), &size) != 0) return Fail(errno);
    *address = FromNative(native);
    return true;
}

// Linger and the time-outs travel in structures of their own, the rest as an int. The outputs are
// written only on success.
bool GetSocketOption(SocketHandle handle, SocketOption option, int32_t* value, int32_t* seconds) {
    NativeOption native = ToNative(option);
    if (option == SocketOption::Linger) {
        linger l{};
        socklen_t size = sizeof l;
        if (getsockopt(handle, native.level, native.name, &l, &size) != 0) return Fail(errno);
        *value = l.l_onoff ? 1 : 0;
        // Cut to 16 bits, the width of the Windows linger field; the setter cuts the same way, so
        // 70000 seconds becomes 4464.
        if (seconds) *seconds = int32_t(uint16_t(l.l_linger));
        return true;
    }
    if (option == SocketOption::SendTimeout || option == SocketOption::ReceiveTimeout) {
        timeval t{};
        socklen_t size = sizeof t;
        if (getsockopt(handle, native.level, native.name, &t, &size) != 0) return Fail(errno);
        *value = int32_t(t.tv_sec * 1000 + t.tv_usec / 1000);
        return true;
    }
    int v = 0;
    socklen_t size = sizeof v;
    if (getsockopt(handle, native.level, native.name, &v, &size) != 0) return Fail(errno);
    *value = (option == SocketOption::ReceiveBuffer || option == SocketOption::SendBuffer) ? v : (v ? 1 : 0);
    return true;
}

bool SetSocketOption(SocketHandle handle, SocketOption option, int32_t value, int32_t seconds) {
    NativeOption native = ToNative(option);
    int result;
    if (option == SocketOption::Linger) {
        linger l{value ? 1 : 0, int(uint16_t(seconds))};
        result = setsockopt(handle, native.level, native.name, &l, sizeof l);
    } else if (option == SocketOption::SendTimeout || option == SocketOption::ReceiveTimeout) {
        // Splits milliseconds into seconds and microseconds: 2500 becomes 2 s and 500000 µs, which
        // the getter joins again as 2 * 1000 + 500000 / 1000 = 2500. Zero turns the time-out off.
        timeval t{value / 1000, (value % 1000) * 1000};
        result = setsockopt(handle, native.level, native.name, &t, sizeof t);
    } else {
        int v = value;
        result = setsockopt(handle, native.level, native.name, &v, sizeof v);
    }
    if (result != 0) return Fail(errno);
    return true;
}

bool LookupHostIPv4(std::string_view name, std::vector<uint32_t>& addresses) {
    addresses.clear();
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps getaddrinfo from listing the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // getaddrinfo needs a terminated string, which a string_view does not promise.
    std::string host(name);
    int result = getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (result != 0) {
        tLastSocketError = result == EAI_AGAIN ? kWsaTryAgain : kWsaHostNotFound;
        return false;
    }
    for (addrinfo* entry = found; entry; entry = entry->ai_next)
        if (entry->ai_family == AF_INET)
            addresses.push_back(reinterpret_cast<sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr);
    freeaddrinfo(found);
    // A lookup can succeed and still yield no IPv4 entry; that case gets its own number,
    // kWsaNoData.
    if (addresses.empty()) {
        tLastSocketError = kWsaNoData;
        return false;
    }
    return true;
}

bool LocalHostName(std::string& name) {
    // Zero-filled and passed with one byte less than its size, so the text stays terminated.
    char buffer[256] = {};
    if (gethostname(buffer, sizeof buffer - 1) != 0) return Fail(errno);
    name = buffer;
    return true;
}

bool ParseDottedIPv4(std::string_view text, uint32_t* address) {
    std::string copy(text);
    in_addr parsed{};
    // A zero byte inside the text is refused because inet_aton would stop there and accept only
    // the front part. inet_aton also takes short forms, so "127.1" parses as 127.0.0.1.
    if (text.find('\0') != std::string_view::npos || inet_aton(copy.c_str(), &parsed) == 0) return false;
    *address = parsed.s_addr;
    return true;
}

std::string FormatDottedIPv4(uint32_t address) {
    in_addr value{};
    value.s_addr = address;
    char buffer[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &value, buffer, sizeof buffer);
    return buffer;
}

}  // namespace platform

#include <sys/resource.h>

namespace platform {

// Reads the soft limit, which covers every descriptor of the process, files included. No limit, a
// failed query or a value too large for the type all give INT32_MAX.
int32_t SocketLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > INT32_MAX)
        return INT32_MAX;
    return int32_t(limit.rlim_cur);
}

}  // namespace platform
