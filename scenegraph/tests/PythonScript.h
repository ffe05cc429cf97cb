#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

// Runs a Python script of the source tree (path relative to its root) with the system's
// python3 and returns what it printed; empty when it failed.
inline std::string RunSourceScript(const std::string& relativePath, const std::vector<std::string>& arguments) {
    const std::string path = std::string(KR_SOURCE_DIR) + "/" + relativePath;
    std::vector<const char*> argv{"/usr/bin/python3", path.c_str()};
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        execv(argv[0], const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    close(fds[1]);
    std::string out;
    char chunk[4096];
    for (ssize_t n; (n = read(fds[0], chunk, sizeof chunk)) > 0;) out.append(chunk, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : std::string();
}

// One of the scene-graph tests' scripts (scenegraph/tests/<script>).
inline std::string RunTestScript(const std::string& script, const std::vector<std::string>& arguments) {
    return RunSourceScript("scenegraph/tests/" + script, arguments);
}
