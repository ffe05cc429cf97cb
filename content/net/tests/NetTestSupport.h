/*
 * Helpers for the network tests: a listener that records messages, loopback sockets on ports
 * picked by the system, and a count of open descriptors. Worker threads deliver to
 * RecordingListener while the test thread waits on it, with one mutex guarding the entries. The
 * two socket classes own their descriptor and close it when destroyed, so an object must outlive
 * the use of its port.
 */
#pragma once
#include "framework/text/KRMessage2.h"
#include "framework/threads/KRMessageServer2.h"
#include "platform/Sockets.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

// A message listener that records what it gets, from any thread.
class RecordingListener : public cIKRMessageTarget2 {
public:
    struct Entry {
        uint32_t type;
        uint32_t data1, data2, data3, data4;
        // A bare pointer on which no reference is taken; it may be compared, but the object may be
        // gone by the time a test reads it.
        cIKRUnknown* object2;
        std::thread::id thread;
    };

    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid != cIKRUnknown::kIID && iid != cIKRMessageTarget2::kIID) return false;
        *out = static_cast<cIKRMessageTarget2*>(this);
        // The caller receives a reference of its own and must release it. For an unknown iid, out
        // is not written.
        AddRef();
        return true;
    }
    // The count starts at 0, not 1, so it returns to 0 once all users have released the listener,
    // and a test can wait for that.
    uint32_t AddRef() override { return ++mReferences; }
    uint32_t Release() override { return --mReferences; }  // lives on the test's stack
    bool DoMessage(cIKRMessage2* message) override {
        std::lock_guard<std::mutex> lock(mMutex);
        // Copies the fields out during the call, so nothing depends on the message afterwards.
        mEntries.push_back({message->GetType(), message->GetData1(), message->GetData2(), message->GetData3(),
                            message->GetData4(), message->GetObject2(), std::this_thread::get_id()});
        mChanged.notify_all();
        return true;
    }
    // Waits (bounded) until count messages have arrived.
    bool WaitFor(size_t count, int seconds = 10) {
        std::unique_lock<std::mutex> lock(mMutex);
        // Returns false on timeout. Messages that arrived before the call count too.
        return mChanged.wait_for(lock, std::chrono::seconds(seconds), [&] { return mEntries.size() >= count; });
    }
    std::vector<Entry> Entries() {
        // Hands out a copy, so a test can walk through it while more messages arrive.
        std::lock_guard<std::mutex> lock(mMutex);
        return mEntries;
    }
    uint32_t References() const { return mReferences; }

private:
    std::atomic<uint32_t> mReferences{0};
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::vector<Entry> mEntries;
};

// A loopback TCP listener on an ephemeral port, made with the system calls directly.
class LoopbackListener {
public:
    explicit LoopbackListener(int backlog = 8) {
        mFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Zeroed, so the port is 0 and bind lets the system choose a free one; getsockname then
        // reads back which.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(mFd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(mFd, backlog);
        socklen_t size = sizeof address;
        getsockname(mFd, reinterpret_cast<sockaddr*>(&address), &size);
        mPort = ntohs(address.sin_port);
    }
    ~LoopbackListener() { close(mFd); }
    // The caller owns the returned descriptor and must close it; -1 means failure.
    int Accept() { return accept4(mFd, nullptr, nullptr, SOCK_CLOEXEC); }
    uint16_t Port() const { return mPort; }
    int Fd() const { return mFd; }

private:
    int mFd = -1;
    uint16_t mPort = 0;
};

// A loopback port that refuses connections for as long as the object lives: bound and
// never listening, so no other program can take the port in the meantime.
class ClosedLoopbackPort {
public:
    ClosedLoopbackPort() {
        mFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Binding reserves the port, and without a listen call the system refuses connections to
        // it.
        bind(mFd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t size = sizeof address;
        getsockname(mFd, reinterpret_cast<sockaddr*>(&address), &size);
        mPort = ntohs(address.sin_port);
    }
    ~ClosedLoopbackPort() { close(mFd); }
    // A copy would close the same descriptor a second time, perhaps after its number had been
    // reused.
    ClosedLoopbackPort(const ClosedLoopbackPort&) = delete;
    ClosedLoopbackPort& operator=(const ClosedLoopbackPort&) = delete;
    uint16_t Port() const { return mPort; }

private:
    int mFd = -1;
    uint16_t mPort = 0;
};

// Open descriptors of this process.
inline int OpenDescriptorCount() {
    int count = 0;
    // The count includes the entries "." and ".." and the descriptor of the directory itself, so
    // descriptors 0 to 2 alone give 6. Compare two calls rather than relying on one value. It is 0
    // when the directory cannot be opened.
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir)) ++count;
        closedir(dir);
    }
    return count;
}
