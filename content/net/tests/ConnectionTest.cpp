#include "content/net/BQConnectionChecker.h"
#include "content/net/BQConnectionManager.h"
#include "content/net/BQNameResolver.h"
#include "content/net/BQSocket.h"

#include "content/net/tests/NetTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

// Names resolve without leaving the machine: "localhost" and dotted texts only.
bool LoopbackLookup(const char* host, uint32_t* address) {
    if (std::string(host) == "localhost") {
        *address = htonl(INADDR_LOOPBACK);
        return true;
    }
    return platform::ParseDottedIPv4(host, address);
}

TEST(ConnectionManagerTest, ServiceMakesSocketsAndReportsDialUpAbsent) {
    auto* manager = new cBQConnectionManager;
    manager->AddRef();
    cIBQConnectionManager* network = nullptr;
    ASSERT_TRUE(manager->QueryInterface(cIBQConnectionManager::kIID, reinterpret_cast<void**>(&network)));
    network->Release();
    cIKRSystemService* service = nullptr;
    ASSERT_TRUE(manager->QueryInterface(cIKRSystemService::kIID, reinterpret_cast<void**>(&service)));
    EXPECT_EQ(service->GetServiceID(), 0x654383C9u);
    EXPECT_TRUE(service->Init());
    service->Release();
    EXPECT_TRUE(manager->IsNetworkStarted());
    EXPECT_EQ(manager->GetLastResult(), 0);
    EXPECT_GT(manager->GetMaxSockets(), 0);
    EXPECT_EQ(manager->GetRequestedMajor(), 2);

    EXPECT_EQ(manager->CreateSocket(3), nullptr);
    cIBQSocket* stream = manager->CreateSocket(2);
    ASSERT_NE(stream, nullptr);
    cIBQStreamSocket* streamInterface = nullptr;
    EXPECT_TRUE(stream->QueryInterface(cIBQStreamSocket::kIID, reinterpret_cast<void**>(&streamInterface)));
    streamInterface->Release();
    EXPECT_TRUE(stream->Create());
    stream->Release();
    cIBQSocket* datagram = manager->CreateSocket(1);
    ASSERT_NE(datagram, nullptr);
    cIBQDatagramSocket* datagramInterface = nullptr;
    EXPECT_TRUE(datagram->QueryInterface(cIBQDatagramSocket::kIID, reinterpret_cast<void**>(&datagramInterface)));
    datagramInterface->Release();
    datagram->Release();

    // No dial-up connection: with the address taken only from one, there is none.
    EXPECT_TRUE(manager->GetRasAddressOnly());
    char address[16];
    EXPECT_FALSE(manager->GetLocalAddress(address, sizeof address));
    EXPECT_FALSE(manager->IsNetworkAvailable());
    // Autodial is absent: reported off, never switched on, and probing changes nothing.
    EXPECT_FALSE(manager->IsAutodialEnabled());
    EXPECT_TRUE(manager->SetAutodialEnabled(false));
    EXPECT_FALSE(manager->SetAutodialEnabled(true));
    EXPECT_FALSE(manager->IsAutodialEnabled());

    cKRString user("u"), password("secret");
    EXPECT_FALSE(manager->GetDialParams("entry", user, password));
    EXPECT_TRUE(user.IsEmpty());
    EXPECT_TRUE(password.IsEmpty());
    RecordingListener listener;
    EXPECT_FALSE(manager->Dial(&listener, "entry", "u", "p"));
    EXPECT_FALSE(manager->IsDialing());
    EXPECT_FALSE(manager->EndDial());
    EXPECT_FALSE(manager->DialFinished(true));
    EXPECT_FALSE(manager->HangUpIpConnection());
    char names[2][32] = {{'x'}, {'y'}};
    int32_t count = 2;
    EXPECT_FALSE(manager->EnumEntries(names, &count));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(names[0][0], '\0');
    EXPECT_EQ(listener.References(), 0u);
    cKRString host;
    EXPECT_TRUE(manager->GetHostName(host));
    EXPECT_FALSE(host.IsEmpty());
    EXPECT_TRUE(manager->StopNetwork());
    manager->Release();
}

class ConnectionCheckerTest : public ::testing::Test {
protected:
    void SetUp() override {
        cBQNameResolver::SetLookupFunction(LoopbackLookup);
        checker = new cBQConnectionChecker;
        checker->AddRef();
        checker->Init();
    }
    void TearDown() override {
        checker->Release();
        cBQNameResolver::SetLookupFunction(nullptr);
    }
    cBQConnectionChecker* checker = nullptr;
};

TEST_F(ConnectionCheckerTest, SynchronousCheckAgainstOpenAndClosedPorts) {
    LoopbackListener open;
    int32_t ms = -5;
    int32_t first = 0, second = 0;
    const std::string openHost = "127.0.0.1:" + std::to_string(open.Port());
    EXPECT_TRUE(checker->Check(openHost.c_str(), &first, nullptr, &ms));
    EXPECT_GE(ms, 0);
    ClosedLoopbackPort closed;
    const std::string closedHost = "localhost:" + std::to_string(closed.Port());
    EXPECT_FALSE(checker->Check(closedHost.c_str(), &second, nullptr, &ms));
    EXPECT_EQ(ms, -1);
    EXPECT_EQ(second, first + 1);
    EXPECT_FALSE(checker->Check("", nullptr, nullptr, &ms));
    // A name the lookup does not find leaves the milliseconds alone.
    ms = 123;
    EXPECT_FALSE(checker->CheckHost("no-such-host.invalid", &ms));
    EXPECT_EQ(ms, 123);
}

TEST_F(ConnectionCheckerTest, CheckOnItsOwnThreadReportsInTheMessage) {
    LoopbackListener open;
    RecordingListener listener;
    int32_t idOpen = 0, idClosed = 0, idMissing = 0;
    {
        // The caller's variable may be gone long before the check ends: it is never written.
        int32_t callerMs = 77;
        const std::string openHost = "localhost:" + std::to_string(open.Port());
        EXPECT_TRUE(checker->Check(openHost.c_str(), &idOpen, &listener, &callerMs));
        EXPECT_EQ(callerMs, 77);
    }
    ClosedLoopbackPort closed;
    const std::string closedHost = "127.0.0.1:" + std::to_string(closed.Port());
    EXPECT_TRUE(checker->Check(closedHost.c_str(), &idClosed, &listener, nullptr));
    EXPECT_TRUE(checker->Check("no-such-host.invalid", &idMissing, &listener, nullptr));
    ASSERT_TRUE(listener.WaitFor(3, 30));
    for (const auto& entry : listener.Entries()) {
        EXPECT_EQ(entry.type, cBQConnectionChecker::kMessageCheckDone);
        EXPECT_EQ(entry.object2, static_cast<cIKRUnknown*>(checker));
        EXPECT_NE(entry.thread, std::this_thread::get_id());
        if (int32_t(entry.data3) == idOpen) {
            EXPECT_EQ(entry.data2, 1u);
            EXPECT_GE(int32_t(entry.data4), 0);
        } else {
            EXPECT_TRUE(int32_t(entry.data3) == idClosed || int32_t(entry.data3) == idMissing);
            EXPECT_EQ(entry.data2, 0u);
            EXPECT_EQ(int32_t(entry.data4), -1);
        }
    }
    // Each thread gives back its references when it has reported.
    for (int i = 0; i < 1000 && listener.References() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(listener.References(), 0u);
}

}  // namespace
