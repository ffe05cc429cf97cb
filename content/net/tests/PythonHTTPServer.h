#pragma once
#include "content/net/tests/NetTestSupport.h"
#include "platform/tests/TestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

// Python's http.server serving a folder on a loopback port, for as long as the object lives.
// The test binds and listens itself and hands the socket over, so no other program can take
// the port between choosing and serving.
class PythonServer {
public:
    // logPath, when given, gets the server's request log (one line per request).
    explicit PythonServer(const std::string& folder, const std::string& logPath = "") {
        LoopbackListener listener;
        mPort = listener.Port();
        // A descriptor without close-on-exec for the child; the parent's copies close here.
        const int inherited = fcntl(listener.Fd(), F_DUPFD, 3);
        static const char kServe[] =
            "import functools, http.server, socket, sys\n"
            "handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])\n"
            "server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler, bind_and_activate=False)\n"
            "server.socket.close()\n"
            "server.socket = socket.socket(fileno=int(sys.argv[2]))\n"
            "server.serve_forever()\n";
        std::vector<std::string> args = {"python3", "-c", kServe, folder, std::to_string(inherited)};
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, logPath.empty() ? "/dev/null" : logPath.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (inherited < 0 || posix_spawnp(&mPid, "python3", &actions, nullptr, argv.data(), environ) != 0)
            mPid = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (inherited >= 0) close(inherited);
    }
    ~PythonServer() {
        if (mPid > 0) {
            kill(mPid, SIGTERM);
            waitpid(mPid, nullptr, 0);
        }
    }
    // Waits (bounded) until the server answers a request.
    bool WaitReady() {
        if (mPid <= 0) return false;
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(mPort);
        static const char kProbe[] = "HEAD / HTTP/1.0\r\n\r\n";
        bool answered = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                        send(fd, kProbe, sizeof kProbe - 1, MSG_NOSIGNAL) == ssize_t(sizeof kProbe - 1);
        if (answered) {
            pollfd reply{fd, POLLIN, 0};
            char first = 0;
            answered = poll(&reply, 1, int(testsupport::kWaitLimit.count())) == 1 && recv(fd, &first, 1, 0) == 1;
        }
        close(fd);
        return answered;
    }
    uint16_t Port() const { return mPort; }
    std::string Url(const std::string& name) const {
        return "http://127.0.0.1:" + std::to_string(mPort) + "/" + name;
    }

private:
    pid_t mPid = -1;
    uint16_t mPort = 0;
};
