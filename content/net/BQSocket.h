/*
 * Declares a socket base that owns the handle, options, listener and hidden event window, with
 * stream and datagram sockets built on it. The base does the common work and calls back into the
 * derived class through virtual methods: CloseSocket and OnEventState keep the stream's state
 * current, and MessageObject picks the interface sent along with events. A socket is normally
 * given its parameters by the derived constructor, then initialised, created and bound or
 * connected. Its life is counted by references, and the last release closes and deletes it.
 */
#pragma once
#include "content/net/IBQSocket.h"
#include "framework/com/KRUnknownSelfEnding.h"

#include <atomic>

// The socket base over the platform's sockets. A failing call records its Windows socket
// error in lastError and the operation answers false. Events selected with SelectEvents
// arrive through a hidden event window on the main thread's queue and reach the listener
// from there. Used by one thread at a time.
class cBQSocket : public cKRUnknownSelfEndingOfMT<cIBQSocket> {
public:
    cBQSocket();
    // Not copyable: a copy would close the same handle and release the same listener a second
    // time.
    cBQSocket(const cBQSocket&) = delete;
    cBQSocket& operator=(const cBQSocket&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override;

    // Sets a flag that Close tests; no handle is opened before Create.
    bool Init() override;
    bool Close() override;
    int32_t GetUserData() override { return mUserData; }
    void SetUserData(int32_t value) override { mUserData = value; }
    // Tells whether a handle is stored, not whether there is a connection.
    bool IsOpen() override { return mHandle != platform::kNoSocket; }
    platform::SocketHandle GetHandle() override { return mHandle; }
    // Only stores the value: the previous handle is not closed, and neither events nor connection
    // state follow the new one.
    void SetHandle(platform::SocketHandle handle) override { mHandle = handle; }
    bool CloseSocket() override;
    bool ShutdownSocket(int32_t how) override;
    bool Create() override;
    bool BindLocal() override;
    bool Bind(const cBQSocketAddress& address) override;
    void SetParameters(int32_t family, int32_t type, int32_t protocol) override;
    // Makes Close and the destructor leave the handle open, for a handle someone else goes on
    // using. A direct CloseSocket still closes it.
    void SetKeepOpen(bool keepOpen) override { mKeepOpen = keepOpen; }
    bool GetLocalAddress(cBQSocketAddress* out, platform::SocketHandle handle) override;
    bool GetLocalAddress(cBQSocketAddress* out) override { return GetLocalAddress(out, mHandle); }
    // Takes effect with the next BindLocal.
    void SetLocalAddress(const cBQSocketAddress& address) override { mLocalAddress = address.ToPlatform(); }
    bool GetPeerAddress(cBQSocketAddress* out, platform::SocketHandle handle) override;
    bool GetPeerAddress(cBQSocketAddress* out) override { return GetPeerAddress(out, mHandle); }
    // Stored for a later ConnectCurrent or SendToRemote; nothing is sent or connected here.
    void SetRemoteAddress(const cBQSocketAddress& address) override { mRemoteAddress = address.ToPlatform(); }
    cIKRMessageTarget2* GetListener() override { return mListener; }
    void SetListener(cIKRMessageTarget2* listener) override;
    bool SelectAllEvents() override { return SelectEvents(kBQSocketEventsAll); }
    bool SelectAcceptEvents() override { return SelectEvents(kBQSocketEventAccept); }
    bool SelectEvents(int32_t mask) override;
    // Besides ending the messages, this clears the mask, so a stream socket's connects block
    // again.
    bool CancelEvents() override { return SelectEvents(0); }
    int32_t GetTag() override { return mTag; }
    void SetTag(int32_t tag) override { mTag = tag; }
    int32_t GetLastErrorIndex() override { return mLastError.GetIndex(); }
    bool BytesAvailable(uint32_t* count, int32_t waitMs) override;
    bool WaitReadable(int32_t ms) override;
    bool WaitWritable(int32_t ms) override;
    int32_t Poll(int32_t flags, int32_t ms) override;

    bool GetBroadcast(int32_t* on) override { return GetOption(platform::SocketOption::Broadcast, on); }
    bool GetDebug(int32_t* on) override { return GetOption(platform::SocketOption::Debug, on); }
    bool GetLinger(int32_t* on, int32_t* seconds) override;
    // Reads the DontRoute option and turns it round, to match SetRouting.
    bool GetRouting(int32_t* on) override;
    bool GetKeepAlive(int32_t* on) override { return GetOption(platform::SocketOption::KeepAlive, on); }
    bool GetOutOfBandInline(int32_t* on) override { return GetOption(platform::SocketOption::OutOfBandInline, on); }
    bool GetReceiveBuffer(int32_t* bytes) override { return GetOption(platform::SocketOption::ReceiveBuffer, bytes); }
    bool GetSendBuffer(int32_t* bytes) override { return GetOption(platform::SocketOption::SendBuffer, bytes); }
    bool GetReuseAddress(int32_t* on) override { return GetOption(platform::SocketOption::ReuseAddress, on); }
    bool GetDebug2(int32_t* on) override { return GetDebug(on); }
    bool GetSendTimeout(int32_t* ms) override { return GetOption(platform::SocketOption::SendTimeout, ms); }
    bool GetReceiveTimeout(int32_t* ms) override { return GetOption(platform::SocketOption::ReceiveTimeout, ms); }
    bool SetBroadcast(int32_t on) override { return SetOption(platform::SocketOption::Broadcast, on); }
    bool SetDebug(int32_t on) override { return SetOption(platform::SocketOption::Debug, on); }
    bool SetLinger(int32_t on, int32_t seconds) override;
    // The platform's option is the negative one: on = 1 stores DontRoute 0, on = 0 stores
    // DontRoute 1.
    bool SetRouting(int32_t on) override { return SetOption(platform::SocketOption::DontRoute, on ? 0 : 1); }
    bool SetKeepAlive(int32_t on) override { return SetOption(platform::SocketOption::KeepAlive, on); }
    bool SetOutOfBandInline(int32_t on) override { return SetOption(platform::SocketOption::OutOfBandInline, on); }
    bool SetReceiveBuffer(int32_t bytes) override { return SetOption(platform::SocketOption::ReceiveBuffer, bytes); }
    bool SetSendBuffer(int32_t bytes) override { return SetOption(platform::SocketOption::SendBuffer, bytes); }
    bool SetReuseAddress(int32_t on) override { return SetOption(platform::SocketOption::ReuseAddress, on); }
    bool SetDebug2(int32_t on) override { return SetDebug(on); }
    bool SetSendTimeout(int32_t ms) override { return SetOption(platform::SocketOption::SendTimeout, ms); }
    bool SetReceiveTimeout(int32_t ms) override { return SetOption(platform::SocketOption::ReceiveTimeout, ms); }

    bool OnEvent(platform::SocketHandle handle, int32_t event, int32_t error) override;
    // Called by OnEvent for events on the current handle, before the listener gets the message, so
    // a derived socket can bring its state up to date. The base has no state to change.
    void OnEventState(cIKRMessage2* message) override {}
    void Destroy() override;
    bool CreateEventWindow() override;
    void DestroyEventWindow() override;
    const cBQSocketError& GetLastError() override { return mLastError; }

    // 0 means no events are selected, which ConnectCurrent takes as the sign to block.
    int32_t GetEventMask() const { return mEventMask; }
    bool HasEventWindow() const { return mEventWindow != 0; }
    // The message id of an event bit (0 for any other bit).
    static uint32_t MessageOfEvent(int32_t event);

protected:
    // Protected, so that a socket ends through Release or Destroy and not by a delete from outside
    // or as a local object.
    ~cBQSocket() override;
    // Records the calling thread's last socket error; answers false.
    bool RecordError();
    // For a code that was read earlier, when calls made since then may have replaced the thread's
    // last error.
    bool RecordError(int32_t code);
    // The object that carries the socket in event messages.
    virtual cIKRUnknown* MessageObject() { return this; }

    const platform::SocketAddressV4& RemoteAddress() const { return mRemoteAddress; }
    int32_t Family() const { return mFamily; }
    int32_t Type() const { return mType; }
    int32_t Protocol() const { return mProtocol; }
    // The last release ends the socket through Destroy, which closes it with the derived
    // socket's own Close first.
    void EndOfLife() override { Destroy(); }

private:
    bool GetOption(platform::SocketOption option, int32_t* value);
    bool SetOption(platform::SocketOption option, int32_t value);

    // Set by Init and cleared by Close, which does nothing while it is false.
    bool mInitialised = false;
    // Kept for the owner, like mUserData; the socket itself never acts on either.
    int32_t mTag = 0;
    // kNoSocket when nothing is open, which Create requires.
    platform::SocketHandle mHandle = platform::kNoSocket;
    int32_t mUserData = 0;
    bool mBound = false;
    platform::SocketAddressV4 mLocalAddress;
    platform::SocketAddressV4 mRemoteAddress;
    // Family, type and protocol are used when Create opens the handle, so a later change does not
    // affect an open socket. AcceptInto also passes them on to the accepted socket.
    int32_t mFamily = platform::kFamilyIPv4;
    // Filled in by the derived constructors through SetParameters.
    int32_t mType = 0;
    int32_t mProtocol = 0;
    // Holds the latest failure and is not reset by a call that succeeds, so it has a meaning only
    // after an operation reported trouble or a zero length.
    cBQSocketError mLastError;
    bool mKeepOpen = false;
    // Holds a counted reference, changed through SetListener and dropped by Close.
    cIKRMessageTarget2* mListener = nullptr;
    // Keeps the last mask asked for, even if the platform refused it.
    int32_t mEventMask = 0;
    // 0 while there is no window. It is made by the first SelectEvents and destroyed when the mask
    // goes to 0 or the socket closes.
    platform::WindowHandle mEventWindow = 0;
};

// A TCP socket with its connection state.
class cBQStreamSocket : public cBQSocket, public cIBQStreamSocket {
public:
    cBQStreamSocket();

    bool QueryInterface(uint32_t iid, void** out) override;
    // Both bases declare AddRef and Release; forwarding them to cBQSocket gives the object one
    // count, whichever interface is held.
    uint32_t AddRef() override { return cBQSocket::AddRef(); }
    uint32_t Release() override { return cBQSocket::Release(); }

    cIBQSocket* GetSocket() override { return this; }
    bool IsAlive() override;
    // One implementation serves both interfaces; the stream's own part comes in through the
    // virtual CloseSocket that it calls.
    bool Close() override { return cBQSocket::Close(); }
    bool Shutdown(int32_t how) override;
    bool Listen(int32_t backlog) override;
    // Closes the handle alone; unlike Close, it keeps the listener and the event window, so the
    // socket can be created anew.
    bool CloseHandle() override;
    bool CloseSocket() override;
    bool ShutdownSocket(int32_t how) override;
    bool Connect(const cBQSocketAddress& address, bool* connected, int32_t timeoutMs) override;
    bool ConnectCurrent(bool* connected, int32_t timeoutMs) override;
    int32_t GetState() override { return mState; }
    // Changes the record alone, not the connection.
    void SetState(int32_t state) override { mState = state; }
    bool Accept(platform::SocketHandle* handle, cBQSocketAddress* address, bool* accepted) override;
    // The target gets the new handle through its Attach; *accepted tells whether there was a
    // connection, as the result is also true when none was waiting.
    bool AcceptInto(cIBQStreamSocket* socket, bool* accepted) override;
    bool Attach(platform::SocketHandle handle, const cBQSocketAddress& address, int32_t state,
                int32_t family, int32_t type, int32_t protocol) override;
    bool Receive(void* buffer, int32_t* length) override;
    // Reads like Receive but leaves the data in the socket, so the next Receive gets the same
    // bytes again.
    bool Peek(void* buffer, int32_t* length) override;
    bool Send(const void* data, int32_t* length, int32_t flags) override;
    bool ReceiveOutOfBand(void* buffer, int32_t* length) override;
    bool SendOutOfBand(const void* data, int32_t* length, int32_t flags) override;

    void OnEventState(cIKRMessage2* message) override;

    // The deadline of a blocking connect given no time-out of its own: a silent host must
    // not hold the caller for the system's minutes.
    static constexpr int32_t kDefaultConnectTimeoutMs = 20000;

protected:
    // Object 2 of an event message is thus the stream interface's view of this object, not the
    // plain socket's.
    cIKRUnknown* MessageObject() override { return static_cast<cIBQStreamSocket*>(this); }

private:
    bool ReceiveWith(void* buffer, int32_t* length, int32_t flags);
    // A record of what the calls and events here have shown, not a question to the platform: a
    // lost connection appears in it after a failed IsAlive, a receive of 0 bytes or a close event.
    int32_t mState = kBQStreamClosed;
};

// A UDP socket.
class cBQDatagramSocket : public cBQSocket, public cIBQDatagramSocket {
public:
    cBQDatagramSocket();

    bool QueryInterface(uint32_t iid, void** out) override;
    // The same single count as in the stream socket, shared by both interfaces.
    uint32_t AddRef() override { return cBQSocket::AddRef(); }
    uint32_t Release() override { return cBQSocket::Release(); }

    cIBQSocket* GetSocket() override { return this; }
    // One process-wide value, 512 at start; only stored.
    int32_t GetMaxDatagramSize() override;
    void SetMaxDatagramSize(int32_t size) override;
    bool ReceiveFrom(void* buffer, int32_t* length, cBQSocketAddress* from) override;
    bool PeekFrom(void* buffer, int32_t* length, cBQSocketAddress* from) override;
    // Sends to the address given to SetRemoteAddress, which must be set before.
    bool SendToRemote(const void* data, int32_t* length) override;
    bool SendTo(const void* data, int32_t* length, const cBQSocketAddress& to) override;

protected:
    // Event messages carry the datagram interface, so a listener can receive from it directly.
    cIKRUnknown* MessageObject() override { return static_cast<cIBQDatagramSocket*>(this); }

private:
    // The common path of ReceiveFrom and PeekFrom; they differ in the peek flag, which leaves the
    // datagram queued. The sender pointer may be null.
    bool ReceiveFromWith(void* buffer, int32_t* length, cBQSocketAddress* from, int32_t flags);
};
