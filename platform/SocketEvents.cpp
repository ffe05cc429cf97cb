// The poll thread that stands in for the hidden socket window: it watches the handles
// selected for events and posts each event to the window's queue.
#include "platform/Sockets.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

namespace {

// One selected socket. An event is posted only while its bit is in armed; posting clears the bit,
// and Rearm sets it again if mask still includes it.
struct Watch {
    WindowHandle window = 0;
    uint32_t message = 0;
    int32_t mask = 0;
    int32_t armed = 0;  // events that may be posted now
    // Unread data waits while no read event may be posted: the close is not looked for
    // until the socket reads again, so that the pending data does not wake the poll.
    bool dataPending = false;
};

// Callers change the watch table under mMutex and then wake the thread, which rebuilds its poll
// list from the table each round. Every event is thus posted from the one thread, with the lock
// held.
class SocketEventThread {
public:
    static SocketEventThread& Instance() {
        // Process-lifetime: the thread may still run while static objects are destroyed.
        static SocketEventThread* instance = new SocketEventThread;
        return *instance;
    }

    bool Select(SocketHandle handle, WindowHandle window, uint32_t message, int32_t mask) {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mask == 0) {
            // Removing a watch leaves the socket non-blocking. A watch exists only after Start
            // succeeded, so the wake descriptor is valid here.
            if (mWatches.erase(handle)) Wake();
            return true;
        }
        // The thread starts with the first real selection. A failed start leaves mWake negative,
        // so the next call tries again.
        if (mWake < 0 && !Start()) return false;
        int flags = fcntl(handle, F_GETFL);
        if (flags < 0 || fcntl(handle, F_SETFL, flags | O_NONBLOCK) != 0) {
            SetLastSocketError(SocketErrorFromErrno(errno));
            return false;
        }
        // Selecting a handle again replaces its window, message and mask and arms every event in
        // the new mask.
        Watch& watch = mWatches[handle];
        watch.window = window;
        watch.message = message;
        watch.mask = mask;
        // Write is announced once a connected socket can send.
        watch.armed = mask;
        Wake();
        return true;
    }

    void Rearm(SocketHandle handle, int32_t events) {
        std::lock_guard<std::mutex> lock(mMutex);
        auto it = mWatches.find(handle);
        if (it == mWatches.end()) return;
        // Only selected events not yet armed count: with mask read|close and close armed, a
        // request for read|write adds just read. Nothing added means no wake.
        int32_t added = events & it->second.mask & ~it->second.armed;
        if (added == 0) return;
        it->second.armed |= added;
        if (added & kSocketEventRead) it->second.dataPending = false;
        Wake();
    }

private:
    bool Start() {
        mWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (mWake < 0) {
            SetLastSocketError(SocketErrorFromErrno(errno));
            return false;
        }
        // The new thread first needs mMutex, which Select still holds, so its first poll list
        // already includes the new watch.
        std::thread([this] { Run(); }).detach();
        return true;
    }

    // Adds to the eventfd counter, which makes a blocked poll return. Wakes that come before the
    // thread reads the counter merge into one, which is enough because each round rereads the
    // whole table.
    void Wake() {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t written = write(mWake, &one, sizeof one);
    }

    // Returns zero when nothing needs watching, and Run then leaves the handle out. That matters
    // because poll reports POLLHUP and POLLERR even for an entry that asked for no events.
    static int16_t PollEvents(const Watch& watch) {
        int32_t armed = watch.armed;
        int16_t events = 0;
        if (armed & (kSocketEventRead | kSocketEventAccept)) events |= POLLIN;
        if ((armed & kSocketEventClose) && !watch.dataPending) events |= POLLRDHUP;
        if (armed & kSocketEventOutOfBand) events |= POLLPRI;
        if (armed & (kSocketEventWrite | kSocketEventConnect)) events |= POLLOUT;
        return events;
    }

    void Post(SocketHandle handle, const Watch& watch, int32_t event, int32_t error) {
        // The event fills the low 16 bits and the error the high 16: event 0x10 with error 0x274D
        // gives 0x274D0010.
        LParam lParam = LParam(uint32_t(event) | (uint32_t(error) << 16));
        PostMessage(watch.window, watch.message, WParam(handle), lParam);
    }

    // Decides what one ready handle reports; called with the lock held.
    void Report(SocketHandle handle, Watch& watch, int16_t revents) {
        if (revents & POLLNVAL) {
            // The descriptor is no longer open. The erase ends the life of watch, so nothing may
            // touch it afterwards.
            mWatches.erase(handle);
            return;
        }
        // Connect comes before write, so a socket that becomes writable by connecting posts both
        // in that order in one pass. SO_ERROR holds the outcome of the connection attempt, zero
        // for success, and reading it clears it.
        if ((watch.armed & kSocketEventConnect) && (revents & (POLLOUT | POLLERR | POLLHUP))) {
            int err = 0;
            socklen_t size = sizeof err;
            getsockopt(handle, SOL_SOCKET, SO_ERROR, &err, &size);
            watch.armed &= ~kSocketEventConnect;
            Post(handle, watch, kSocketEventConnect, err ? SocketErrorFromErrno(err) : 0);
            if (err) {
                watch.armed = 0;
                return;
            }
        }
        if ((watch.armed & kSocketEventWrite) && (revents & POLLOUT)) {
            watch.armed &= ~kSocketEventWrite;
            Post(handle, watch, kSocketEventWrite, 0);
        }
        if ((watch.armed & kSocketEventOutOfBand) && (revents & POLLPRI)) {
            watch.armed &= ~kSocketEventOutOfBand;
            Post(handle, watch, kSocketEventOutOfBand, 0);
        }
        if (!(revents & (POLLIN | POLLRDHUP | POLLHUP | POLLERR))) return;
        int listening = 0;
        socklen_t size = sizeof listening;
        getsockopt(handle, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size);
        // A readable listening socket has a connection waiting, not data, so it must be told apart
        // before the peek below.
        if (listening) {
            if (watch.armed & kSocketEventAccept) {
                watch.armed &= ~kSocketEventAccept;
                Post(handle, watch, kSocketEventAccept, 0);
            }
            return;
        }
        char byte;
        // Peeking leaves the byte for the program and separates the cases: above zero is data,
        // zero is an orderly close, below zero is an error or nothing to read yet. Data is
        // reported ahead of a close, which waits until the data has been read.
        ssize_t peeked = recv(handle, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (peeked > 0) {
            if (watch.armed & kSocketEventRead) {
                watch.armed &= ~kSocketEventRead;
                Post(handle, watch, kSocketEventRead, 0);
            } else {
                watch.dataPending = true;
            }
            return;
        }
        if (peeked < 0 && errno == EAGAIN) return;
        // The peer closed (or the connection failed): reported once, then nothing more.
        if (watch.armed & kSocketEventClose) {
            int32_t error = peeked < 0 ? SocketErrorFromErrno(errno) : 0;
            Post(handle, watch, kSocketEventClose, error);
        }
        // With nothing armed the handle drops out of the poll list; a closed socket stays ready
        // and would otherwise wake poll without end.
        watch.armed = 0;
    }

    void Run() {
        std::vector<pollfd> fds;
        for (;;) {
            fds.clear();
            fds.push_back({mWake, POLLIN, 0});
            {
                std::lock_guard<std::mutex> lock(mMutex);
                for (const auto& [handle, watch] : mWatches) {
                    int16_t events = PollEvents(watch);
                    if (events) fds.push_back({handle, events, 0});
                }
            }
            // Waits without the lock, so Select and Rearm can run meanwhile. A failed poll, such
            // as one interrupted by a signal, just rebuilds the list.
            if (poll(fds.data(), fds.size(), -1) < 0) continue;
            if (fds[0].revents & POLLIN) {
                uint64_t count;
                // Reading resets the counter to zero; left unread, it would make every later poll
                // return at once.
                [[maybe_unused]] ssize_t got = read(mWake, &count, sizeof count);
            }
            std::lock_guard<std::mutex> lock(mMutex);
            // Entry 0 is the wake descriptor, so sockets start at 1.
            for (size_t i = 1; i < fds.size(); ++i) {
                if (!fds[i].revents) continue;
                auto it = mWatches.find(fds[i].fd);
                // Gone or reselected since the list was made: the next round looks again.
                if (it == mWatches.end() || !(PollEvents(it->second) & fds[i].events)) continue;
                Report(fds[i].fd, it->second, fds[i].revents);
            }
        }
    }

    std::mutex mMutex;
    std::map<SocketHandle, Watch> mWatches;
    int mWake = -1;
};

}  // namespace

bool SelectSocketEvents(SocketHandle handle, WindowHandle window, uint32_t message, int32_t mask) {
    return SocketEventThread::Instance().Select(handle, window, message, mask);
}

void RearmSocketEvents(SocketHandle handle, int32_t events) {
    SocketEventThread::Instance().Rearm(handle, events);
}

}  // namespace platform
