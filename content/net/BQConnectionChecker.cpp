/*
 * Finds out whether a host accepts a TCP connection and times it. Check either calls CheckHost
 * directly or packs its arguments into a CheckJob, which RunJob takes through the same CheckHost
 * on a new thread before sending the outcome as a message. CheckHost turns the text into an
 * address and port, and TestConnect makes the connection. The job holds one reference to the
 * checker and one to the listener, and RunJob gives both back after the message has been
 * delivered.
 */
#include "content/net/BQConnectionChecker.h"

#include "content/net/BQNameResolver.h"
#include "content/net/BQSocket.h"
#include "framework/text/KRMessage2.h"
#include "framework/text/KRString.h"
#include "framework/threads/BQThread.h"
#include "framework/threads/BQTimer.h"
#include "platform/Sockets.h"


#include <string>
#include <vector>

namespace {

// Shared by all checkers, so ids do not depend on which object ran the check. The increment is
// atomic because checks may start on several threads; the first id is 1.
std::atomic<int32_t> gLastCheckId{0};

// One check on its own thread; the milliseconds live here, never in the caller's memory.
struct CheckJob {
    cBQConnectionChecker* checker;
    int32_t id;
    cBQSocketAddress address;  // stays zero
    std::string host;
    int32_t milliseconds;
    cIKRMessageTarget2* listener;
};

}  // namespace

bool cBQConnectionChecker::QueryInterface(uint32_t iid, void** out) {
    if (iid != cIKRUnknown::kIID) return false;
    return KRAnswerInterface<cIKRUnknown>(this, out);
}

bool cBQConnectionChecker::Init() {
    mInitialised = true;
    return true;
}

bool cBQConnectionChecker::Shutdown() {
    mInitialised = false;
    return true;
}

bool cBQConnectionChecker::Check(const char* host, int32_t* id, cIKRMessageTarget2* listener,
                                 int32_t* milliseconds) {
    const int32_t checkId = ++gLastCheckId;
    // Stored before the thread starts, so the caller can already match the id when the message
    // arrives.
    if (id) *id = checkId;
    if (listener) {
        listener->AddRef();
        AddRef();  // the thread keeps the checker alive until it has reported
        auto* job = new CheckJob{this, checkId, {}, host ? host : "", -1, listener};
        cBQThread* thread = new cBQThread;
        thread->SetName("ConnectionCheck");
        bool started = thread->Start(RunJob, job);
        // The thread runs on without its object.
        delete thread;
        // With no thread running, the references and the job are given back here. The checker goes
        // last, since that Release may destroy it.
        if (!started) {
            listener->Release();
            delete job;
            Release();
            return false;
        }
        return true;
    }
    int32_t ownMilliseconds = -1;
    int32_t* out = milliseconds ? milliseconds : &ownMilliseconds;
    // A null or empty host fails here and leaves the caller's milliseconds untouched.
    return host && host[0] != '\0' && CheckHost(host, out);
}

uint32_t cBQConnectionChecker::RunJob(void* argument) {
    auto* job = static_cast<CheckJob*>(argument);
    bool accepted = !job->host.empty() && job->checker->CheckHost(job->host.c_str(), &job->milliseconds);
    if (!accepted) job->milliseconds = -1;
    cKRMessage2* message = new cKRMessage2;
    message->AddRef();
    message->SetType(kMessageCheckDone);
    message->SetObject2(job->checker);
    message->SetData2(uint32_t(accepted ? 1 : 0));
    message->SetData3(job->id);
    message->SetData4(job->milliseconds);
    message->SetObject1(new cKRString(job->host.c_str(), uint32_t(job->host.size())));
    job->listener->DoMessage(message);
    message->Release();
    // The message points at the checker, so both references must last until DoMessage has
    // returned. The job is deleted last because the two pointers are read from it.
    job->listener->Release();
    job->checker->Release();
    delete job;
    return 0;
}

bool cBQConnectionChecker::CheckHost(const char* host, int32_t* milliseconds) {
    std::string name(host ? host : "");
    uint16_t port = kDefaultPort;
    uint32_t address = 0;
    if (IsDottedAddress(name.c_str())) {
        address = ParseNumericAddress(name.c_str());
    } else {
        size_t colon = name.find(':');
        // "host:8080" gives "host" and port 8080. At most five digits keeps the number small
        // enough for stoul. "host:0", "host:70000" and "host:80a" are not split: the whole text
        // goes to the lookup with port 80.
        if (colon != std::string::npos && colon + 1 < name.size() &&
            name.find_first_not_of("0123456789", colon + 1) == std::string::npos && name.size() - colon - 1 <= 5) {
            uint32_t value = uint32_t(std::stoul(name.substr(colon + 1)));
            if (value >= 1 && value <= 65535) {
                port = uint16_t(value);
                name.resize(colon);
            }
        }
        // A failed lookup returns without writing milliseconds.
        if (!cBQNameResolver::LookupFirstAddress(name.c_str(), &address)) return false;
    }
    return TestConnect(cBQSocketAddress(platform::PortToNetworkOrder(port), address), milliseconds);
}

bool cBQConnectionChecker::TestConnect(const cBQSocketAddress& address, int32_t* milliseconds) {
    cBQStreamSocket* socket = new cBQStreamSocket;
    socket->AddRef();
    socket->Init();
    bool connected = false;
    // Port 0 and address 0 let the system choose the local end.
    if (socket->Create() && socket->Bind(cBQSocketAddress(0, 0))) {
        // Started after create and bind, so only the connect is timed.
        cBQTimer stopwatch(cBQTimer::kMilliseconds);
        stopwatch.Start();
        socket->Connect(address, &connected, kConnectTimeoutMs);
        if (connected && milliseconds) *milliseconds = int32_t(stopwatch.GetElapsed());
    }
    if (!connected && milliseconds) *milliseconds = -1;
    socket->Release();
    return connected;
}
