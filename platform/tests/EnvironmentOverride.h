#pragma once
#include "platform/Drives.h"

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

// Sets environment variables for one test and puts the old values back. The drive table
// is reread after every change, since it follows WINEPREFIX and HOME.
class EnvironmentOverride {
public:
    void Set(const char* name, const char* value) {
        if (!saved_.count(name)) {
            const char* old = getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
        platform::ReloadDriveMappings();
    }
    ~EnvironmentOverride() {
        for (auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        platform::ReloadDriveMappings();
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};
