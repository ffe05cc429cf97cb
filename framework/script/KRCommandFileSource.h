#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/com/KRUnknownCounted.h"
#include "framework/text/KRString.h"

#include <cstdint>
#include <vector>

// How a command parser checks, finds and reads script files. Paths are in the program's
// drive form.
class cIKRCommandFileSource : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x4d8241bd;

    virtual bool IsPathSupported(const char* path) = 0;
    virtual bool Exists(const char* path) = 0;
    // The whole file followed by one zero byte.
    virtual bool ReadFile(const char* path, std::vector<char>& out) = 0;
    // The path as seen from the script named by source (empty: unchanged).
    virtual void ResolvePath(const char* path, const char* source, cKRString& out) = 0;
    // The name a caller keeps for a script; the parser does not call it.
    virtual bool MapName(const char* name, cKRString& out) = 0;
};

// Files of the file system. Only absolute paths without relative parts are taken, so a
// script never reaches a file through "." or ".." components.
class cKRCommandFileSource final : public cKRUnknownOf<cIKRCommandFileSource> {
public:
    // Largest script file read; bigger ones are refused rather than loaded whole.
    static constexpr int64_t kMaxFileSize = 64 * 1024 * 1024;

    cKRCommandFileSource() = default;
    cKRCommandFileSource(const cKRCommandFileSource&) = delete;
    cKRCommandFileSource& operator=(const cKRCommandFileSource&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override;

    bool IsPathSupported(const char* path) override;
    bool Exists(const char* path) override;
    bool ReadFile(const char* path, std::vector<char>& out) override;
    void ResolvePath(const char* path, const char* source, cKRString& out) override;
    bool MapName(const char* name, cKRString& out) override;

private:
    ~cKRCommandFileSource() override = default;
};
