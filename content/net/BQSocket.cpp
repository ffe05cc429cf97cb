/*
 * Puts stream and datagram sockets on top of the platform's socket calls. Failures go through
 * RecordError, which keeps the code and answers false, while a send or receive that would merely
 * have to wait answers true with length 0. Selected events travel from the hidden window through
 * EventWindowProc to OnEvent, which updates the socket's own state with OnEventState and then
 * messages the listener. Close needs an earlier Init to do anything, and it gives up the handle,
 * the window and the listener in that order.
 */
#include "content/net/BQSocket.h"

#include "framework/text/KRMessage2.h"

#include <atomic>
#include <cstring>
#include <string>

namespace {

std::atomic<int32_t> gMaxDatagramSize{512};

// These codes mean "not finished yet" on a non-blocking socket, so callers report them as success
// with nothing transferred.
bool IsPending(int32_t code) { return code == platform::kWsaWouldBlock || code == platform::kWsaInProgress; }

// The hidden event window's procedure: socket events go to the socket named by the
// window's user data; nothing else is handled.
platform::LResult EventWindowProc(platform::WindowHandle window, uint32_t message, platform::WParam wParam,
                                  platform::LParam lParam) {
    if (message != kBQSocketWindowMessage) return 0;
    auto* socket = static_cast<cBQSocket*>(platform::GetWindowUserData(window));
    // The window carries no socket, so there is nobody to tell.
    if (!socket) return 0;
    // The low 16 bits hold the event and the high 16 bits the error: 0x274D0010 splits into event
    // 0x10 and error 10061.
    uint32_t word = uint32_t(lParam);
    socket->OnEvent(platform::SocketHandle(wParam), int32_t(word & 0xFFFF), int32_t(word >> 16));
    return 0;
}

}  // namespace

// Port and address are copied as they stand, with no change of byte order; FromPlatform does the
// same the other way.
platform::SocketAddressV4 cBQSocketAddress::ToPlatform() const {
    platform::SocketAddressV4 out;
    out.family = family;
    out.port = port;
    out.address = address;
    return out;
}

cBQSocketAddress cBQSocketAddress::FromPlatform(const platform::SocketAddressV4& address) {
    cBQSocketAddress out;
    out.family = address.family;
    out.port = address.port;
    out.address = address.address;
    return out;
}

bool IsDottedAddress(const char* text) {
    uint32_t address = 0;
    return text && platform::ParseDottedIPv4(text, &address);
}

// Reads a plain decimal number or dotted text. All ones is the answer for null or unreadable text,
// and also the value of "4294967295"; an empty string gives 0.
uint32_t ParseNumericAddress(const char* text) {
    if (!text) return 0xFFFFFFFFu;
    size_t i = 0;
    uint64_t value = 0;
    // The mask keeps the value modulo 2^32, so an overlong number wraps: "4294967297" reads as 1.
    for (; text[i] >= '0' && text[i] <= '9'; ++i) value = (value * 10 + uint64_t(text[i] - '0')) & 0xFFFFFFFFu;
    if (text[i] == '\0') {
        // The four bytes are reversed: "16909060" is 0x01020304 and comes back as 0x04030201.
        uint32_t host = uint32_t(value);
        // Network byte order.
        return ((host & 0xFF) << 24) | ((host & 0xFF00) << 8) | ((host >> 8) & 0xFF00) | (host >> 24);
    }
    // The digits read so far are dropped and the whole text is parsed again from its start.
    if (text[i] == '.') {
        uint32_t address = 0;
        return platform::ParseDottedIPv4(text, &address) ? address : 0xFFFFFFFFu;
    }
    return 0xFFFFFFFFu;
}

// ---- cBQSocket ----

cBQSocket::cBQSocket() { mLocalAddress.family = 0; }

cBQSocket::~cBQSocket() {
    Close();
    // Close does nothing on a socket that was never initialised, so a handle made by Create or
    // SetHandle alone is closed here.
    if (mHandle != platform::kNoSocket && !mKeepOpen) platform::CloseSocketHandle(mHandle);
    DestroyEventWindow();
}

bool cBQSocket::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRUnknown::kIID || iid == cIBQSocket::kIID) return KRAnswerInterface<cIBQSocket>(this, out);
    return false;
}

// Close has to run before delete: once the destructor of the base runs, virtual calls no longer
// reach the derived class, and the stream socket's CloseSocket would not set its state.
void cBQSocket::Destroy() {
    Close();
    delete this;
}

bool cBQSocket::Init() {
    mInitialised = true;
    return true;
}

bool cBQSocket::Close() {
    if (!mInitialised) return true;
    // Cleared first, so a second or nested Close returns at once.
    mInitialised = false;
    // A handle marked to be kept open stays stored, and IsOpen goes on answering true after Close.
    if (!mKeepOpen && mHandle != platform::kNoSocket) CloseSocket();
    DestroyEventWindow();
    SetListener(nullptr);
    return true;
}

bool cBQSocket::RecordError() { return RecordError(platform::LastSocketError()); }

// The constant false lets callers write "platform call || RecordError()" and return the result
// directly.
bool cBQSocket::RecordError(int32_t code) {
    mLastError.Set(code);
    return false;
}

bool cBQSocket::CloseSocket() {
    bool closed = platform::CloseSocketHandle(mHandle);
    // The error is fetched straight after the failing call, before another platform call can
    // replace it.
    if (!closed) RecordError();
    // The handle is forgotten even if closing failed, so Create can open a new one.
    mHandle = platform::kNoSocket;
    mBound = false;
    return closed;
}

bool cBQSocket::ShutdownSocket(int32_t how) {
    return platform::ShutdownSocketHandle(mHandle, how) || RecordError();
}

bool cBQSocket::Create() {
    // One handle at a time: a second Create fails with the invalid-argument code and leaves the
    // open socket alone.
    if (mHandle != platform::kNoSocket) return RecordError(platform::kWsaInvalid);
    mHandle = platform::OpenSocket(mFamily, mType, mProtocol);
    return mHandle != platform::kNoSocket || RecordError();
}

bool cBQSocket::BindLocal() {
    mBound = platform::BindSocket(mHandle, mLocalAddress);
    return mBound || RecordError();
}

// The address is remembered even if binding fails, so BindLocal can be tried again with it.
bool cBQSocket::Bind(const cBQSocketAddress& address) {
    mLocalAddress = address.ToPlatform();
    return BindLocal();
}

void cBQSocket::SetParameters(int32_t family, int32_t type, int32_t protocol) {
    mFamily = family;
    mType = type;
    mProtocol = protocol;
}

// The handle may be one this object does not own. *out is written on success alone.
bool cBQSocket::GetLocalAddress(cBQSocketAddress* out, platform::SocketHandle handle) {
    platform::SocketAddressV4 address;
    if (!platform::SocketLocalAddress(handle, &address)) return RecordError();
    *out = cBQSocketAddress::FromPlatform(address);
    return true;
}

bool cBQSocket::GetPeerAddress(cBQSocketAddress* out, platform::SocketHandle handle) {
    platform::SocketAddressV4 address;
    if (!platform::SocketPeerAddress(handle, &address)) return RecordError();
    *out = cBQSocketAddress::FromPlatform(address);
    return true;
}

void cBQSocket::SetListener(cIKRMessageTarget2* listener) {
    // Setting the same listener again must not touch its reference count.
    if (listener == mListener) return;
    if (listener) listener->AddRef();
    // The new listener is referenced and stored before the old one is released, because that
    // release may run code that looks at this socket.
    cIKRMessageTarget2* old = mListener;
    mListener = listener;
    if (old) old->Release();
}

// A mask other than 0 also makes later connects non-blocking, see ConnectCurrent. Without a handle
// the mask and window are kept but nothing is registered with the platform, and the answer is
// true.
bool cBQSocket::SelectEvents(int32_t mask) {
    if (!CreateEventWindow()) return false;
    mEventMask = mask;
    bool selected = mHandle == platform::kNoSocket ||
                    platform::SelectSocketEvents(mHandle, mEventWindow, kBQSocketWindowMessage, mask);
    if (!selected) RecordError();
    // Mask 0 is how CancelEvents arrives here: the registration is withdrawn first, then the
    // window goes.
    if (mask == 0) DestroyEventWindow();
    return selected;
}

bool cBQSocket::WaitReadable(int32_t ms) {
    int32_t ready = platform::WaitSocket(mHandle, platform::kSocketReadable, ms);
    if (ready < 0) {
        RecordError();
        mHandle = platform::kNoSocket;
        return false;
    }
    return (ready & platform::kSocketReadable) != 0;
}

bool cBQSocket::WaitWritable(int32_t ms) {
    int32_t ready = platform::WaitSocket(mHandle, platform::kSocketWritable, ms);
    if (ready < 0) return RecordError();
    // If the wait ends with the bit clear the answer is false but no error is recorded, so
    // lastError may still hold an older one.
    return (ready & platform::kSocketWritable) != 0;
}

int32_t cBQSocket::Poll(int32_t flags, int32_t ms) {
    // Flags other than readable and writable are masked off before the wait.
    int32_t ready = platform::WaitSocket(mHandle, flags & (platform::kSocketReadable | platform::kSocketWritable), ms);
    if (ready < 0) {
        RecordError();
        // Failure is told apart from the ready bits, which are zero or positive.
        return -4;
    }
    return ready;
}

bool cBQSocket::BytesAvailable(uint32_t* count, int32_t waitMs) {
    *count = 0;
    // Data that does not arrive within the wait is no failure: the answer is true with a count of
    // 0. With waitMs 0 the count is asked for at once.
    if (waitMs != 0 && !WaitReadable(waitMs)) return true;
    return platform::PendingSocketBytes(mHandle, count) || RecordError();
}

bool cBQSocket::GetOption(platform::SocketOption option, int32_t* value) {
    return platform::GetSocketOption(mHandle, option, value) || RecordError();
}

bool cBQSocket::SetOption(platform::SocketOption option, int32_t value) {
    return platform::SetSocketOption(mHandle, option, value) || RecordError();
}

bool cBQSocket::GetLinger(int32_t* on, int32_t* seconds) {
    return platform::GetSocketOption(mHandle, platform::SocketOption::Linger, on, seconds) || RecordError();
}

bool cBQSocket::SetLinger(int32_t on, int32_t seconds) {
    return platform::SetSocketOption(mHandle, platform::SocketOption::Linger, on, seconds) || RecordError();
}

bool cBQSocket::GetRouting(int32_t* on) {
    int32_t dontRoute = 0;
    if (!GetOption(platform::SocketOption::DontRoute, &dontRoute)) return false;
    *on = dontRoute ? 0 : 1;
    return true;
}

// Expects a single event bit, not a mask; two bits together match no case and give 0.
uint32_t cBQSocket::MessageOfEvent(int32_t event) {
    switch (event) {
    case kBQSocketEventRead: return kBQMessageSocketRead;
    case kBQSocketEventWrite: return kBQMessageSocketWrite;
    case kBQSocketEventOutOfBand: return kBQMessageSocketOutOfBand;
    case kBQSocketEventAccept: return kBQMessageSocketAccept;
    case kBQSocketEventConnect: return kBQMessageSocketConnect;
    case kBQSocketEventClose: return kBQMessageSocketClose;
    default: return 0;
    }
}

bool cBQSocket::OnEvent(platform::SocketHandle handle, int32_t event, int32_t error) {
    if (error != 0) RecordError(error);
    cKRMessage2* message = new cKRMessage2;
    message->AddRef();
    message->SetType(MessageOfEvent(event));
    message->SetObject2(MessageObject());
    // Word 2 says only whether there was an error (1 or 0); the code itself is in lastError.
    message->SetData2(uint32_t(error != 0 ? 1 : 0));
    bool delivered = false;
    // An event can still be in the window's queue after its handle was closed or replaced. Such a
    // late event reaches neither the state nor the listener, and the answer is false.
    if (handle == mHandle) {
        AddRef();  // the listener may drop the last other reference
        // The state changes before the listener hears of it, so GetState called from the message
        // already gives the new value.
        OnEventState(message);
        if (mListener) {
            cIKRMessageTarget2* listener = mListener;
            // The listener may call SetListener or Close while handling the message, which drops
            // the socket's reference to it; this one keeps it alive until DoMessage returns.
            listener->AddRef();
            listener->DoMessage(message);
            listener->Release();
        }
        delivered = true;
        message->Release();
        // Must be the last use of the object, as it may delete the socket; the return value is a
        // local.
        Release();
        return delivered;
    }
    message->Release();
    return delivered;
}

bool cBQSocket::CreateEventWindow() {
    if (mEventWindow != 0) return true;
    // The socket is passed as the window's user data, which EventWindowProc reads back.
    mEventWindow = platform::CreateWindowHandle(EventWindowProc, this);
    return mEventWindow != 0;
}

void cBQSocket::DestroyEventWindow() {
    if (mEventWindow == 0) return;
    // Events are switched off before the window goes, so the platform does not post to a window
    // that no longer exists.
    if (mHandle != platform::kNoSocket) platform::SelectSocketEvents(mHandle, 0, 0, 0);
    platform::DestroyWindowHandle(mEventWindow);
    mEventWindow = 0;
}

// ---- cBQStreamSocket ----

cBQStreamSocket::cBQStreamSocket() { SetParameters(platform::kFamilyIPv4, platform::kSocketStream, 0); }

bool cBQStreamSocket::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIBQStreamSocket::kIID) return KRAnswerInterface<cIBQStreamSocket>(this, out);
    return cBQSocket::QueryInterface(iid, out);
}

// A wait of 0 ms just tests the handle. Every answer from 0 up counts as alive, so a peer's
// orderly close is found by receiving, not here.
bool cBQStreamSocket::IsAlive() {
    if (!IsOpen()) return false;
    if (platform::WaitSocket(GetHandle(), platform::kSocketReadable, 0) < 0) {
        RecordError();
        SetHandle(platform::kNoSocket);
        mState = kBQStreamClosed;
        return false;
    }
    return true;
}

// Close reaches this override through the virtual call, so the state turns to closed on that path
// too.
bool cBQStreamSocket::CloseSocket() {
    mState = kBQStreamClosed;
    return cBQSocket::CloseSocket();
}

bool cBQStreamSocket::ShutdownSocket(int32_t how) {
    // Set before the platform call and kept even if that call fails.
    mState = kBQStreamShutDown;
    return cBQSocket::ShutdownSocket(how);
}

bool cBQStreamSocket::Shutdown(int32_t how) { return ShutdownSocket(how); }

bool cBQStreamSocket::CloseHandle() { return CloseSocket(); }

bool cBQStreamSocket::Listen(int32_t backlog) {
    if (!platform::ListenSocket(GetHandle(), backlog)) return RecordError();
    mState = kBQStreamListening;
    return true;
}

bool cBQStreamSocket::Connect(const cBQSocketAddress& address, bool* connected, int32_t timeoutMs) {
    SetRemoteAddress(address);
    return ConnectCurrent(connected, timeoutMs);
}

bool cBQStreamSocket::ConnectCurrent(bool* connected, int32_t timeoutMs) {
    // With events selected the connect must not hold the thread, so it gets a time-out of 0 and
    // its outcome arrives as a connect event.
    bool blocking = GetEventMask() == 0;
    // Zero and negative time-outs both mean the default: 0 gives 20000 ms, 500 stays 500.
    int32_t deadline = timeoutMs > 0 ? timeoutMs : kDefaultConnectTimeoutMs;
    if (platform::ConnectSocket(GetHandle(), RemoteAddress(), blocking ? deadline : 0)) {
        if (connected) *connected = true;
        mState = kBQStreamConnected;
        return true;
    }
    if (connected) *connected = false;
    // Read before CloseSocket, which can record an error of its own; recording the code afterwards
    // leaves the connect's error as the last one.
    int32_t code = platform::LastSocketError();
    // A connect that ran out of time leaves no half-open handle behind.
    if (code == platform::kWsaTimedOut) CloseSocket();
    RecordError(code);
    // A started connect answers true with *connected false; a blocking connect that failed answers
    // false.
    return !blocking && IsPending(code);
}

bool cBQStreamSocket::Accept(platform::SocketHandle* handle, cBQSocketAddress* address, bool* accepted) {
    platform::SocketAddressV4 peer;
    platform::SocketHandle taken = platform::AcceptSocket(GetHandle(), &peer);
    if (taken == platform::kNoSocket) {
        if (accepted) *accepted = false;
        int32_t code = platform::LastSocketError();
        RecordError(code);
        // No connection waiting is no failure: the answer is true with *accepted false.
        return code == platform::kWsaWouldBlock;
    }
    if (handle) *handle = taken;
    if (address) *address = cBQSocketAddress::FromPlatform(peer);
    if (accepted) *accepted = true;
    return true;
}

bool cBQStreamSocket::AcceptInto(cIBQStreamSocket* socket, bool* accepted) {
    platform::SocketHandle handle = platform::kNoSocket;
    cBQSocketAddress address;
    bool taken = false;
    bool result = Accept(&handle, &address, &taken);
    if (accepted) *accepted = taken;
    // The accepted connection starts as connected and takes over the listening socket's family,
    // type and protocol. Without a connection the target socket is not touched.
    if (taken) socket->Attach(handle, address, kBQStreamConnected, Family(), Type(), Protocol());
    return result;
}

// Sets fields alone and makes no platform call, so the state is whatever the caller says it is.
bool cBQStreamSocket::Attach(platform::SocketHandle handle, const cBQSocketAddress& address, int32_t state,
                             int32_t family, int32_t type, int32_t protocol) {
    SetHandle(handle);
    SetRemoteAddress(address);
    mState = state;
    SetParameters(family, type, protocol);
    return true;
}

// On entry *length is the room in the buffer, on return the bytes received. True with 0 means
// nothing has arrived yet; false with 0 means an error or a closed connection.
bool cBQStreamSocket::ReceiveWith(void* buffer, int32_t* length, int32_t flags) {
    if (*length == 0) return true;
    if (*length < 0) return false;
    int64_t received = platform::ReceiveSocket(GetHandle(), buffer, size_t(*length), flags);
    if (received < 0) {
        *length = 0;
        int32_t code = platform::LastSocketError();
        RecordError(code);
        return IsPending(code);
    }
    if (received == 0) {
        // The peer closed the connection.
        *length = 0;
        Close();
        // Close leaves the handle open when it is marked to be kept or the socket was never
        // initialised; a connection the peer has ended is closed in those cases too.
        if (IsOpen()) CloseSocket();
        // Recorded last, so an error from closing does not hide the reason.
        RecordError(platform::kWsaNotConnected);
        return false;
    }
    *length = int32_t(received);
    return true;
}

bool cBQStreamSocket::Receive(void* buffer, int32_t* length) { return ReceiveWith(buffer, length, 0); }

bool cBQStreamSocket::Peek(void* buffer, int32_t* length) {
    return ReceiveWith(buffer, length, platform::kSocketPeek);
}

bool cBQStreamSocket::ReceiveOutOfBand(void* buffer, int32_t* length) {
    if (*length <= 0) return true;
    return ReceiveWith(buffer, length, platform::kSocketOutOfBand);
}

bool cBQStreamSocket::Send(const void* data, int32_t* length, int32_t flags) {
    if (*length == 0) return true;
    if (*length < 0) return false;
    // The platform may take less than was offered: if 600 of 1000 bytes go out, *length comes back
    // as 600 and the caller sends the rest.
    int64_t sent = platform::SendSocket(GetHandle(), data, size_t(*length), flags);
    if (sent < 0) {
        *length = 0;
        int32_t code = platform::LastSocketError();
        RecordError(code);
        return IsPending(code);
    }
    *length = int32_t(sent);
    return true;
}

bool cBQStreamSocket::SendOutOfBand(const void* data, int32_t* length, int32_t flags) {
    return Send(data, length, flags | platform::kSocketOutOfBand);
}

void cBQStreamSocket::OnEventState(cIKRMessage2* message) {
    uint32_t type = message->GetType();
    if (type == kBQMessageSocketConnect) {
        // Word 2 is OnEvent's error flag, so a connect event that carries an error means the
        // connection was not made.
        mState = message->GetData2() ? kBQStreamClosed : kBQStreamConnected;
    } else if (type == kBQMessageSocketClose) {
        // Just the state changes; the handle stays open, so data that came before the close can
        // still be read.
        mState = kBQStreamClosed;
    }
}

// ---- cBQDatagramSocket ----

cBQDatagramSocket::cBQDatagramSocket() { SetParameters(platform::kFamilyIPv4, platform::kSocketDatagram, 0); }

bool cBQDatagramSocket::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIBQDatagramSocket::kIID) return KRAnswerInterface<cIBQDatagramSocket>(this, out);
    return cBQSocket::QueryInterface(iid, out);
}

int32_t cBQDatagramSocket::GetMaxDatagramSize() { return gMaxDatagramSize.load(); }
void cBQDatagramSocket::SetMaxDatagramSize(int32_t size) { gMaxDatagramSize.store(size); }

// Unlike on a stream, 0 bytes received is an empty datagram and not a closed connection, so it
// answers true and the socket stays open.
bool cBQDatagramSocket::ReceiveFromWith(void* buffer, int32_t* length, cBQSocketAddress* from, int32_t flags) {
    if (*length == 0) return true;
    if (*length < 0) return false;
    platform::SocketAddressV4 sender;
    int64_t received = platform::ReceiveSocketFrom(GetHandle(), buffer, size_t(*length), flags, &sender);
    if (received < 0) {
        *length = 0;
        int32_t code = platform::LastSocketError();
        RecordError(code);
        // The datagram was larger than the buffer. The sender is still reported and the answer is
        // true with length 0, so lastError is what tells this from a pending receive.
        if (code == platform::kWsaMessageSize && from) *from = cBQSocketAddress::FromPlatform(sender);
        return IsPending(code) || code == platform::kWsaMessageSize;
    }
    *length = int32_t(received);
    if (from) *from = cBQSocketAddress::FromPlatform(sender);
    return true;
}

bool cBQDatagramSocket::ReceiveFrom(void* buffer, int32_t* length, cBQSocketAddress* from) {
    return ReceiveFromWith(buffer, length, from, 0);
}

bool cBQDatagramSocket::PeekFrom(void* buffer, int32_t* length, cBQSocketAddress* from) {
    return ReceiveFromWith(buffer, length, from, platform::kSocketPeek);
}

bool cBQDatagramSocket::SendTo(const void* data, int32_t* length, const cBQSocketAddress& to) {
    if (*length == 0) return true;
    if (*length < 0) return false;
    int64_t sent = platform::SendSocketTo(GetHandle(), data, size_t(*length), 0, to.ToPlatform());
    // As with Send, a socket that cannot take the datagram yet answers true with length 0.
    if (sent < 0) {
        *length = 0;
        int32_t code = platform::LastSocketError();
        RecordError(code);
        return IsPending(code);
    }
    *length = int32_t(sent);
    return true;
}

bool cBQDatagramSocket::SendToRemote(const void* data, int32_t* length) {
    // The destination is the address last given to SetRemoteAddress; no connect is needed.
    return SendTo(data, length, cBQSocketAddress::FromPlatform(RemoteAddress()));
}
