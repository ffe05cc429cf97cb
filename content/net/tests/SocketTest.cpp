/*
 * Checks the stream and datagram socket classes against real loopback peers, which raw system
 * calls or the classes themselves play within one test thread. The tests follow a socket from
 * creation through connecting, transferring and closing, and look at the state, handle and last
 * error it is left with. Errors are compared as Winsock numbers, since the classes translate errno
 * into those. The last test also runs the event path: activity on the socket becomes a queued
 * message, and dispatching that message on the test thread calls the listener.
 */
#include "content/net/BQSocket.h"

#include "content/net/tests/NetTestSupport.h"
#include "platform/MessageQueue.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

namespace {

// Holds one reference for its scope, taken on construction and given back on destruction. Don't
// copy it: the implicit copy takes no reference of its own, yet its destructor would release one.
template <class T>
struct Ref {
    T* object = new T;
    Ref() { object->AddRef(); }
    ~Ref() { object->Release(); }
    T* operator->() const { return object; }
};

// The address class keeps port and address in network byte order, so both are converted here. Port
// 0 makes the system choose a free port, which GetLocalAddress then reports.
cBQSocketAddress Loopback(uint16_t port) { return cBQSocketAddress(htons(port), htonl(INADDR_LOOPBACK)); }

TEST(SocketTest, ErrorTableAndErrnoMapping) {
    cBQSocketError refused(10061);
    EXPECT_EQ(refused.GetIndex(), 34);
    cKRString text;
    refused.Format(text);
    EXPECT_EQ(text.View(), "Winsock error 10061 (WSAECONNREFUSED): The connection was refused");
    // A code the table doesn't hold, such as 12345, lands on entry 1, and its text is the
    // unknown-error entry.
    EXPECT_EQ(cBQSocketError(12345).GetIndex(), 1);
    EXPECT_STREQ(cBQSocketError::TextOf(12345), "(?]: Unknown error or no error");
    EXPECT_EQ(cBQSocketError(10057).GetIndex(), 30);
    EXPECT_EQ(cBQSocketError(11004).GetIndex(), 52);

    // Several errno values share one code: EAGAIN and EINPROGRESS both mean "would block" (10035),
    // and EPIPE counts as a reset (10054) like ECONNRESET. ENOENT stands for an errno that is not
    // about sockets and comes out as 10022.
    const struct {
        int err;
        int32_t code;
    } cases[] = {
        {ECONNREFUSED, 10061}, {EAGAIN, 10035},      {EINPROGRESS, 10035}, {ETIMEDOUT, 10060},
        {ECONNRESET, 10054},   {EPIPE, 10054},       {ENOTCONN, 10057},    {EADDRINUSE, 10048},
        {EBADF, 10009},        {EHOSTUNREACH, 10065}, {EMSGSIZE, 10040},   {ENOENT, 10022},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::SocketErrorFromErrno(c.err), c.code) << strerror(c.err);
}

TEST(SocketTest, NumericAddresses) {
    // A plain decimal is taken as the whole 32-bit address: 2130706433 is 0x7F000001, or
    // 127.0.0.1. Empty text gives 0, while text that isn't numeric gives all ones, so callers can
    // tell the two apart.
    EXPECT_EQ(ParseNumericAddress("2130706433"), htonl(0x7F000001));
    EXPECT_EQ(ParseNumericAddress("10.0.0.1"), htonl(0x0A000001));
    EXPECT_EQ(ParseNumericAddress(""), 0u);
    EXPECT_EQ(ParseNumericAddress("example.com"), 0xFFFFFFFFu);
    EXPECT_EQ(ParseNumericAddress("10.x"), 0xFFFFFFFFu);
    EXPECT_TRUE(IsDottedAddress("127.0.0.1"));
    EXPECT_FALSE(IsDottedAddress("localhost"));
}

TEST(SocketTest, CreateTwiceFailsAndEmptyTransfersNeedNoCall) {
    Ref<cBQStreamSocket> socket;
    int32_t length = 0;
    char byte = 0;
    EXPECT_TRUE(socket->Receive(&byte, &length));  // no handle: no call was made
    // A negative length is refused and left as it was, unlike the zero length above, which
    // succeeds even without a handle.
    length = -1;
    EXPECT_FALSE(socket->Receive(&byte, &length));
    EXPECT_EQ(length, -1);
    ASSERT_TRUE(socket->Create());
    // Create refuses while a handle is open, so the open descriptor isn't replaced. Once
    // CloseSocket has run, the same object can be created again.
    EXPECT_FALSE(socket->Create());
    EXPECT_TRUE(socket->CloseSocket());
    EXPECT_FALSE(socket->IsOpen());
    EXPECT_TRUE(socket->Create());
}

TEST(SocketTest, TransfersAndReportsThePeerClosing) {
    LoopbackListener listener;
    Ref<cBQStreamSocket> socket;
    socket->Init();
    ASSERT_TRUE(socket->Create());
    bool connected = false;
    ASSERT_TRUE(socket->Connect(Loopback(listener.Port()), &connected, 5000));
    EXPECT_TRUE(connected);
    EXPECT_EQ(socket->GetState(), kBQStreamConnected);
    int peer = listener.Accept();
    ASSERT_GE(peer, 0);

    // The length goes both ways: the caller puts in the bytes to move and reads back the bytes
    // moved. It has to be set again before each call, as the Peek and Receive below do.
    int32_t length = 5;
    EXPECT_TRUE(socket->Send("hello", &length, 0));
    EXPECT_EQ(length, 5);
    char buffer[16] = {};
    ASSERT_EQ(recv(peer, buffer, sizeof buffer, 0), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");

    ASSERT_EQ(send(peer, "abc", 3, 0), 3);
    uint32_t pending = 0;
    EXPECT_TRUE(socket->BytesAvailable(&pending, 5000));
    EXPECT_EQ(pending, 3u);
    length = sizeof buffer;
    // Peek leaves the bytes queued, so the Receive after it gets the same three.
    EXPECT_TRUE(socket->Peek(buffer, &length));
    EXPECT_EQ(length, 3);
    length = sizeof buffer;
    EXPECT_TRUE(socket->Receive(buffer, &length));
    EXPECT_EQ(std::string(buffer, size_t(length)), "abc");
    EXPECT_TRUE(socket->IsAlive());

    close(peer);
    // An orderly close makes the socket readable with nothing to read. Waiting for that means the
    // Receive below meets the end of the stream and not a queue that is still empty.
    ASSERT_TRUE(socket->WaitReadable(5000));
    length = sizeof buffer;
    // The end of the stream is reported as a failure with length 0 and code 10057. The same call
    // also closes the handle and moves the state to closed, so no separate CloseSocket is needed.
    EXPECT_FALSE(socket->Receive(buffer, &length));
    EXPECT_EQ(length, 0);
    EXPECT_EQ(socket->GetLastError().GetCode(), 10057);
    EXPECT_EQ(socket->GetLastErrorIndex(), 30);
    EXPECT_EQ(socket->GetState(), kBQStreamClosed);
    EXPECT_EQ(socket->GetHandle(), platform::kNoSocket);
    EXPECT_FALSE(socket->IsAlive());
}

TEST(SocketTest, SendingToAClosedPeerFailsWithoutASignal) {
    LoopbackListener listener;
    Ref<cBQStreamSocket> socket;
    ASSERT_TRUE(socket->Create());
    bool connected = false;
    ASSERT_TRUE(socket->Connect(Loopback(listener.Port()), &connected, 5000));
    int peer = listener.Accept();
    // A reset peer: the next sends fail (a SIGPIPE would end the test program).
    linger hard{1, 0};
    // Linger switched on with zero seconds makes close send a reset instead of an orderly end.
    setsockopt(peer, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    close(peer);
    // The reset has to arrive before the sends start; until then they could still succeed into the
    // local buffer.
    ASSERT_TRUE(socket->WaitReadable(5000));
    std::string block(65536, 'x');
    bool failed = false;
    // Stops at the first failing send and tries 8 blocks of 65536 bytes at most. Whether the
    // system reports ECONNRESET or EPIPE, the code checked below is 10054.
    for (int i = 0; i < 8 && !failed; ++i) {
        int32_t length = int32_t(block.size());
        failed = !socket->Send(block.data(), &length, 0);
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(socket->GetLastError().GetCode(), 10054);
}

TEST(SocketTest, ConnectRefusedAndConnectDeadline) {
    Ref<cBQStreamSocket> refused;
    ASSERT_TRUE(refused->Create());
    // Starts as true so that the false seen below must have been written by Connect.
    bool connected = true;
    ClosedLoopbackPort closed;
    EXPECT_FALSE(refused->Connect(Loopback(closed.Port()), &connected, 5000));
    EXPECT_FALSE(connected);
    EXPECT_EQ(refused->GetLastError().GetCode(), 10061);

    // A listener that never accepts: once its queue is full, further connects hear nothing
    // and must end at their deadline, leaving no descriptor behind.
    LoopbackListener silent(0);
    // Counted after the listener is open, so its descriptor is part of the baseline.
    const int before = OpenDescriptorCount();
    std::vector<int> fillers;
    bool timedOut = false;
    // How many connects a backlog of 0 lets through is up to the system, so the loop goes on until
    // one times out, for 16 attempts at most.
    for (int attempt = 0; attempt < 16 && !timedOut; ++attempt) {
        Ref<cBQStreamSocket> socket;
        ASSERT_TRUE(socket->Create());
        auto start = std::chrono::steady_clock::now();
        bool ok = socket->Connect(Loopback(silent.Port()), &connected, 300);
        auto elapsed = std::chrono::steady_clock::now() - start;
        if (ok && connected) {
            // Ownership of the descriptor moves to the list. The object is then left without a
            // handle, so releasing it at the end of this round doesn't close the connection.
            fillers.push_back(socket->GetHandle());
            socket->SetKeepOpen(true);
            socket->SetHandle(platform::kNoSocket);
            continue;
        }
        timedOut = true;
        EXPECT_FALSE(connected);
        EXPECT_EQ(socket->GetLastError().GetCode(), 10060);
        // A connect that runs out of time closes its own descriptor; the final count relies on it.
        EXPECT_EQ(socket->GetHandle(), platform::kNoSocket);
        EXPECT_LT(elapsed, std::chrono::seconds(30));  // bounded, not the system's minutes
    }
    EXPECT_TRUE(timedOut);
    for (int fd : fillers) close(fd);
    EXPECT_EQ(OpenDescriptorCount(), before);
}

TEST(SocketTest, AcceptsIntoAnotherSocket) {
    Ref<cBQStreamSocket> server;
    ASSERT_TRUE(server->Create());
    // Address reuse affects how a bind is judged, so it has to be set before Bind.
    ASSERT_TRUE(server->SetReuseAddress(1));
    ASSERT_TRUE(server->Bind(Loopback(0)));
    ASSERT_TRUE(server->Listen(4));
    EXPECT_EQ(server->GetState(), kBQStreamListening);
    cBQSocketAddress local;
    ASSERT_TRUE(server->GetLocalAddress(&local));

    Ref<cBQStreamSocket> client;
    ASSERT_TRUE(client->Create());
    bool connected = false;
    // The system completes the handshake from the listen queue, so this connect finishes before
    // anyone accepts and one thread is enough.
    ASSERT_TRUE(client->Connect(local, &connected, 5000));
    Ref<cBQStreamSocket> accepted;
    bool taken = false;
    // The target socket has had no Create call; AcceptInto gives it the new connection's handle
    // and the connected state.
    ASSERT_TRUE(server->AcceptInto(accepted.object, &taken));
    EXPECT_TRUE(taken);
    EXPECT_EQ(accepted->GetState(), kBQStreamConnected);
    cBQSocketAddress peer;
    ASSERT_TRUE(accepted->GetPeerAddress(&peer));
    EXPECT_EQ(peer.address, htonl(INADDR_LOOPBACK));
    int32_t on = 0;
    EXPECT_TRUE(server->GetReuseAddress(&on));
    EXPECT_EQ(on, 1);
    EXPECT_TRUE(client->SetLinger(1, 7));
    int32_t seconds = 0;
    EXPECT_TRUE(client->GetLinger(&on, &seconds));
    EXPECT_EQ(seconds, 7);
    // Routing reads as 1 on a socket where nothing has changed it.
    EXPECT_TRUE(client->GetRouting(&on));
    EXPECT_EQ(on, 1);
}

TEST(SocketTest, DatagramsTravelBothWays) {
    Ref<cBQDatagramSocket> a, b;
    ASSERT_TRUE(a->Create());
    ASSERT_TRUE(b->Create());
    ASSERT_TRUE(a->Bind(Loopback(0)));
    ASSERT_TRUE(b->Bind(Loopback(0)));
    cBQSocketAddress addressB;
    ASSERT_TRUE(b->GetLocalAddress(&addressB));
    int32_t length = 4;
    ASSERT_TRUE(a->SendTo("ping", &length, addressB));
    ASSERT_TRUE(b->WaitReadable(5000));
    // Two bytes for a datagram of four, to force the truncated case.
    char buffer[2];
    cBQSocketAddress from;
    length = 2;
    // Too long for the buffer: reported, not a failure.
    EXPECT_TRUE(b->PeekFrom(buffer, &length, &from));
    EXPECT_EQ(b->GetLastError().GetCode(), 10040);
    char whole[8];
    length = 8;
    // The peek didn't use up the datagram even though it was cut short, so all four bytes are
    // still there.
    EXPECT_TRUE(b->ReceiveFrom(whole, &length, &from));
    EXPECT_EQ(std::string(whole, size_t(length)), "ping");
    EXPECT_EQ(from.address, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(a->GetMaxDatagramSize(), 512);
}

TEST(SocketTest, EventsArriveThroughTheEventWindow) {
    // Messages left by earlier tests would otherwise be dispatched below and could upset the count
    // of one entry.
    platform::ClearMessageQueue();
    // Declared before the server so that it outlives it; the server holds a pointer to it until
    // Close.
    RecordingListener events;
    {
        Ref<cBQStreamSocket> probe;
        EXPECT_TRUE(probe->SelectEvents(0));  // a window is made and destroyed again
        EXPECT_FALSE(probe->HasEventWindow());
    }
    Ref<cBQStreamSocket> server;
    server->Init();
    ASSERT_TRUE(server->Create());
    ASSERT_TRUE(server->Bind(Loopback(0)));
    ASSERT_TRUE(server->Listen(4));
    server->SetListener(&events);
    ASSERT_TRUE(server->SelectAcceptEvents());
    EXPECT_TRUE(server->HasEventWindow());
    cBQSocketAddress local;
    ASSERT_TRUE(server->GetLocalAddress(&local));
    int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    // Port and address are already in network byte order, so they are copied without htons or
    // htonl.
    target.sin_port = local.port;
    target.sin_addr.s_addr = local.address;
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&target), sizeof target), 0);

    // The poll thread posts to the queue; dispatching delivers to the listener here.
    for (int round = 0; round < 500 && events.Entries().empty(); ++round) {
        // A wake-up may bring no listener call, so the loop waits again until an entry appears,
        // for 500 rounds at most.
        platform::WaitMessage(10000);
        platform::Message message;
        while (platform::PeekMessage(&message, 0, 0, 0, platform::PM_REMOVE)) platform::DispatchMessage(&message);
    }
    auto entries = events.Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].type, kBQMessageSocketAccept);
    EXPECT_EQ(entries[0].data2, 0u);
    // The cast goes through cIBQStreamSocket to pick that base's cIKRUnknown. Pointer comparison
    // needs the same base subobject as the entry holds.
    EXPECT_EQ(entries[0].object2, static_cast<cIKRUnknown*>(static_cast<cIBQStreamSocket*>(server.object)));
    EXPECT_EQ(entries[0].thread, std::this_thread::get_id());
    platform::SocketHandle handle = platform::kNoSocket;
    bool taken = false;
    // The event only announces the connection, which stays queued until this call takes it. A raw
    // handle belongs to the caller, hence the close below.
    EXPECT_TRUE(server->Accept(&handle, nullptr, &taken));
    EXPECT_TRUE(taken);
    close(handle);
    close(client);
    // Close must drop the reference to the listener, which the count of 0 confirms.
    server->Close();
    EXPECT_EQ(events.References(), 0u);
}

}  // namespace
