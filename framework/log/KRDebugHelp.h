#pragma once
#include "framework/text/KRString.h"

#include <cstdint>
#include <vector>

// Describes code addresses and the process in text for the crash and memory reports:
// loaded modules, module segments, symbols with source lines, call stacks, source-file
// lines, process memory and debugger presence.

// Loads the symbol reader once; later calls answer at once. False when no symbols can
// be read (then every symbol operation fails and descriptions fall back to module form).
bool KRLoadDebugHelp();
void KRUnloadDebugHelp();
// Whether the reader is loaded, without loading it or taking a lock (for crash handlers).
bool KRIsDebugHelpLoaded();
// Turns the symbol reader off (as on a system without it) or back on; unloads it.
void KRSetDebugHelpEnabled(bool enabled);

struct sKRModuleEntry {
    cKRString path;
    cKRString name;
    uintptr_t base = 0;
    uint64_t size = 0;
};
using tKRModuleList = std::vector<sKRModuleEntry>;
// The loaded modules; true when there is at least one.
bool KRListModules(tKRModuleList& list);

// The module file holding an address, the 1-based segment of the module holding it and the
// offset into that segment. False (section 0) when no segment holds it; the path is still
// filled when the address lies in a module.
bool KRGetModuleSection(uintptr_t address, cIKRString& modulePath, uint32_t& section, uintptr_t& offset);

// Turns an address into "file(line): function" and, when asked, the source text below it.
// Descriptions are cached per address for the process's life, whatever form was asked.
class cKRAddressDescriber {
public:
    explicit cKRAddressDescriber(bool fullPaths = false) : mFullPaths(fullPaths) {}
    void SetFullPaths(bool fullPaths) { mFullPaths = fullPaths; }
    bool GetFullPaths() const { return mFullPaths; }
    void Describe(cIKRString& text, uintptr_t address, bool withSourceLine);

private:
    bool mFullPaths;
};
// The function holding an address (its displacement from the function's start) and the
// source file and line of the address; false without symbols.
bool KRFindSymbol(uintptr_t address, cIKRString& name, uint64_t& displacement);
bool KRFindSourceLine(uintptr_t address, cIKRString& file, int32_t& line);

// Empties the description cache (descriptions made while symbols were off, in tests).
void KRForgetAddressDescriptions();

// The return addresses of the caller's stack, innermost first, at most count; count
// becomes the number found.
void KRCaptureCallStack(uintptr_t* addresses, uint32_t& count);

// The line of a text file with the index (counting from 0; negative counts as 0).
bool KRReadSourceLine(int32_t index, cIKRString& text, const cIKRString& filePath);

struct sKRModuleSize {
    cKRString name;
    uint64_t size = 0;
};
void KRGetModuleSizes(bool fast, std::vector<sKRModuleSize>& out);

// The process's memory counters; a getter whose stored value is 0 refreshes first.
struct sKRProcessMemoryCounters {
    uint64_t workingSet = 0;
    uint64_t peakWorkingSet = 0;
    uint64_t pageFileUsage = 0;
    uint64_t peakPageFileUsage = 0;
    uint64_t pageFaults = 0;
};
class cKRProcessMemoryInfo {
public:
    bool Refresh(sKRProcessMemoryCounters* copy = nullptr);
    uint64_t GetWorkingSet();
    uint64_t GetPeakWorkingSet();
    uint64_t GetPageFileUsage();
    uint64_t GetPeakPageFileUsage();
    uint64_t GetPageFaults();

private:
    uint64_t Get(uint64_t sKRProcessMemoryCounters::*field);
    sKRProcessMemoryCounters mCounters;
};

// Whether a debugger is attached; the first answer holds from then on.
bool KRIsDebuggerPresent();
// Ends the process at once with exit code -1, crash handling removed.
[[noreturn]] void KRTerminateProcess();
