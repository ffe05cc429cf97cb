/*
 * Creates a uniquely named folder on construction and deletes it with its contents on destruction.
 */
#pragma once
#include "platform/Drives.h"

#include <cstdlib>
#include <filesystem>
#include <string>

// A fresh host folder for one test, removed afterwards, with its program-path form.
class TempFolder {
public:
    TempFolder() {
        // mkdtemp replaces the X characters in this string in place, so it holds the real name
        // afterwards; on failure the host path stays empty.
        std::string pattern = (std::filesystem::temp_directory_path() / "krtest-XXXXXX").string();
        host_ = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TempFolder() {
        // The error_code form reports failure without throwing, which a destructor must not do.
        std::error_code ec;
        std::filesystem::remove_all(host_, ec);
    }
    const std::string& Host() const { return host_; }
    std::string HostPath(const std::string& name) const { return host_ + "/" + name; }
    // "Z:\tmp\krtest-..\name"
    std::string Program(const std::string& name = "") const {
        std::string p = platform::ProgramPathFromHostPath(host_);
        return name.empty() ? p : p + "\\" + name;
    }

private:
    std::string host_;
};
