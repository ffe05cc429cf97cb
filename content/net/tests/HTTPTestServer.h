#pragma once
#include "content/net/tests/NetTestSupport.h"

#include <poll.h>
#include <sys/eventfd.h>

#include <cctype>
#include <cstdlib>
#include <functional>
#include <string>

// A scripted HTTP server on a loopback port: one connection at a time, one request head at
// a time; the script answers each request with canned bytes and says what the connection
// does next. Counts accepted connections and keeps the request heads it saw.
class ScriptedServer {
public:
    struct Reply {
        std::string bytes;
        bool close = false;  // close the connection after the bytes
        bool stall = false;  // send nothing, keep the connection until the client leaves
    };
    // requestIndex counts every request of the server, from 0.
    using tScript = std::function<Reply(const std::string& head, int requestIndex)>;

    // beforeBody, when given, runs after a request head is read and before its body is.
    explicit ScriptedServer(tScript script, std::function<void()> beforeBody = nullptr)
        : mScript(std::move(script)), mBeforeBody(std::move(beforeBody)) {
        mWake = eventfd(0, EFD_CLOEXEC);
        mThread = std::thread([this] { Run(); });
    }
    ~ScriptedServer() {
        uint64_t one = 1;
        (void)!write(mWake, &one, sizeof one);
        mThread.join();
        close(mWake);
    }
    uint16_t Port() const { return mListener.Port(); }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(Port()) + path;
    }
    int Accepted() const { return mAccepted.load(); }
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> lock(mMutex);
        return mRequests;
    }

    // Request body bytes read so far, over all requests.
    size_t BodyBytes() const { return mBodyBytes.load(); }

private:
    static size_t ContentLength(const std::string& head) {
        std::string lower = head;
        for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        size_t at = lower.find("\r\ncontent-length:");
        return at == std::string::npos ? 0 : size_t(std::strtoull(head.c_str() + at + 17, nullptr, 10));
    }
    // Waits for fd to become readable; false when the server is told to stop.
    bool WaitFor(int fd) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {mWake, POLLIN, 0}};
        while (poll(fds, 2, -1) < 0) {
        }
        return (fds[1].revents & POLLIN) == 0;
    }
    bool SendAll(int fd, const std::string& bytes) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += size_t(n);
        }
        return true;
    }
    void Serve(int fd) {
        std::string buffer;
        char chunk[4096];
        for (;;) {
            size_t end;
            while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
                if (!WaitFor(fd)) return;
                ssize_t n = recv(fd, chunk, sizeof chunk, 0);
                if (n <= 0) return;
                buffer.append(chunk, size_t(n));
            }
            std::string head = buffer.substr(0, end + 4);
            buffer.erase(0, end + 4);
            // A request body announced by its length is read before the script answers.
            size_t bodyLength = ContentLength(head);
            if (bodyLength > 0 && mBeforeBody) mBeforeBody();
            while (buffer.size() < bodyLength) {
                if (!WaitFor(fd)) return;
                ssize_t n = recv(fd, chunk, sizeof chunk, 0);
                if (n <= 0) return;
                buffer.append(chunk, size_t(n));
            }
            mBodyBytes += bodyLength;
            buffer.erase(0, bodyLength);
            int index;
            {
                std::lock_guard<std::mutex> lock(mMutex);
                index = int(mRequests.size());
                mRequests.push_back(head);
            }
            Reply reply = mScript(head, index);
            if (reply.stall) {
                // Until the client closes or the server stops.
                while (WaitFor(fd) && recv(fd, chunk, sizeof chunk, 0) > 0) {
                }
                return;
            }
            if (!SendAll(fd, reply.bytes) || reply.close) return;
        }
    }
    void Run() {
        while (WaitFor(mListener.Fd())) {
            int fd = mListener.Accept();
            if (fd < 0) continue;
            ++mAccepted;
            Serve(fd);
            close(fd);
        }
    }

    LoopbackListener mListener{16};
    tScript mScript;
    std::function<void()> mBeforeBody;
    int mWake = -1;
    std::atomic<int> mAccepted{0};
    std::atomic<size_t> mBodyBytes{0};
    std::mutex mMutex;
    std::vector<std::string> mRequests;
    std::thread mThread;
};

// "HTTP/1.1 200 OK" with a Content-Length and the body.
inline std::string LengthReply(const std::string& body, const char* status = "200 OK",
                               const char* version = "HTTP/1.1") {
    return std::string(version) + " " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           body;
}
