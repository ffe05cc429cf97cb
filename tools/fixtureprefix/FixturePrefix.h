#pragma once
// Tests make their Windows prefix with the project's generator (make_prefix.py beside this
// file). The test target defines KR_PYTHON and KR_MAKE_PREFIX with the interpreter and the
// script.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

extern char** environ;

// Runs the generator for the folder with the options; true when it succeeded.
inline bool MakeFixturePrefix(const std::string& folder, std::vector<std::string> options = {}) {
    std::vector<std::string> args = {KR_PYTHON, KR_MAKE_PREFIX, folder};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, KR_PYTHON, nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
