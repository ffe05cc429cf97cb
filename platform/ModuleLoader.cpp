/*
 * Loads shared libraries through dlopen, but only files whose resolved path lies directly in one
 * resolved folder, and looks up symbols in them or in the program itself. Failures come back as
 * null or false, and LoadModule can also give a reason.
 */
#include "platform/ModuleLoader.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>

namespace platform {
namespace {

std::string Resolve(const std::string& path) {
    // With a null buffer realpath allocates the result, hence free as the deleter. A path that
    // does not resolve gives an empty string.
    std::unique_ptr<char, decltype(&free)> resolved(realpath(path.c_str(), nullptr), &free);
    return resolved ? std::string(resolved.get()) : std::string();
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    // "/m.so" gives "/" and not an empty string, which would read as no folder.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

void SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

}  // namespace

std::string ExecutableHostFolder() { return FolderOf(Resolve("/proc/self/exe")); }

ModuleHandle LoadModule(const std::string& hostPath, const std::string& allowedFolder, std::string* error) {
    std::string resolved = Resolve(hostPath);
    if (resolved.empty()) {
        SetError(error, "module file not found: " + hostPath);
        return nullptr;
    }
    std::string allowed = Resolve(allowedFolder.empty() ? ExecutableHostFolder() : allowedFolder);
    // Folders must be equal, so with /opt/app allowed, /opt/app/sub/m.so is refused.
    if (allowed.empty() || FolderOf(resolved) != allowed) {
        SetError(error, "module outside the program folder: " + resolved);
        return nullptr;
    }
    // The resolved path, so a link swapped in after the check cannot redirect the load.
    void* handle = dlopen(resolved.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* reason = dlerror();
        SetError(error, reason ? reason : "module could not be loaded");
    }
    return handle;
}

bool FreeModule(ModuleHandle module) { return module && dlclose(module) == 0; }

void* FindModuleSymbol(ModuleHandle module, const char* name) {
    if (!module || !name) return nullptr;
    return dlsym(module, name);
}

void* FindProgramSymbol(const char* name) {
    if (!name) return nullptr;
    // Opened on the first call and kept. LoadModule uses RTLD_LOCAL, so symbols of its modules do
    // not show up here.
    static void* self = dlopen(nullptr, RTLD_NOW);
    return self ? dlsym(self, name) : nullptr;
}

}  // namespace platform
