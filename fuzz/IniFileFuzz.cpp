// Reads arbitrary bytes as an INI file: every section and key listed must read back, and
// an entry the writer accepts must read back exactly as given. The input is
// "section \x01 key \x01 value \x01 file contents"; missing parts are empty.
#include "FuzzOptions.h"
#include "FuzzScratch.h"
#include "framework/files/KRIniFile.h"
#include "platform/Drives.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

const std::string& HostPath() {
    static const cKRFuzzScratch path("ini_fuzz_", ".ini");
    return path.Path();
}

// Splits off the text up to the next \x01 (all of it when there is none).
std::string_view Take(std::string_view& rest) {
    const size_t end = rest.find('\x01');
    const std::string_view part = rest.substr(0, end);
    rest = end == rest.npos ? std::string_view() : rest.substr(end + 1);
    return part;
}

struct Listing {
    std::vector<cKRString> names;
    static void Add(const cKRString& name, const cKRString&, void* self) {
        static_cast<Listing*>(self)->names.push_back(name);
    }
};

}  // namespace

// INI files the program keeps are a few kilobytes.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) { return KRFuzzDefaultMaxLen(argc, argv, 16384); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    const cKRString section(Take(rest)), key(Take(rest)), value(Take(rest));
    std::ofstream(HostPath(), std::ios::binary | std::ios::trunc).write(rest.data(), std::streamsize(rest.size()));

    cKRIniFile ini(cKRString(platform::ProgramPathFromHostPath(HostPath())));
    ini.SetOpenRetry(0, 0);
    Listing sections;
    ini.EnumerateSections(Listing::Add, &sections);
    for (const cKRString& name : sections.names) {
        if (!ini.HasSection(name)) std::abort();
        Listing keys;
        ini.EnumerateKeys(name, Listing::Add, &keys);
        cKRString found;
        for (const cKRString& k : keys.names) {
            if (!ini.GetString(name, k, found)) std::abort();
        }
    }
    if (ini.SetString(section, key, value)) {
        cKRIniFile again(cKRString(platform::ProgramPathFromHostPath(HostPath())));
        cKRString back;
        if (!again.GetString(section, key, back) || !(back == value)) std::abort();
    }
    return 0;
}
