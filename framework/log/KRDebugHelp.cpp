/*
 * Turns code addresses into readable text for call stacks, and also reports loaded modules, memory
 * counters, debugger presence and process exit. Symbol lookups share one process-wide state: its
 * mutex guards the symbol reader and the cached descriptions, and the reader is opened on first
 * use. A description goes through that cache, then function and line lookup, then the source file
 * itself, and falls back to module section and offset when no function is found. The mutex is not
 * recursive, so code already holding it must call LoadLocked and not the public functions that
 * lock.
 */
#include "framework/log/KRDebugHelp.h"

#include "framework/files/KRPath.h"
#include "framework/files/KRTextFile.h"
#include "platform/CrashSignals.h"
#include "platform/DebugInfo.h"
#include "platform/Drives.h"
#include "platform/ProcessMemory.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace {

// "??" split so it is never read as a trigraph.
constexpr const char* kUnknownLocation = "unknown.cpp(?" "?): ";
constexpr uint32_t kSourceLineMax = 2048;
constexpr int kSourceLinesTried = 3;
constexpr int kTerminateExitCode = -1;

// The debug-help state, one per process: the symbol reader and the description cache,
// used by the thread writing a report and by loggers asking for call stacks.
struct cKRDebugHelp {
    std::mutex lock;
    std::unique_ptr<platform::SymbolReader> reader;
    // Atomic so that KRIsDebugHelpLoaded can read it without taking the lock.
    std::atomic<bool> loaded{false};
    bool enabled = true;
    // Keyed by address; entries stay when the reader is unloaded and go only through
    // KRForgetAddressDescriptions.
    std::map<uintptr_t, std::string> descriptions;
};

// The object is never deleted, so code that still logs while static objects are being destroyed
// finds a usable lock and cache.
cKRDebugHelp& State() {
    static cKRDebugHelp* state = new cKRDebugHelp;  // lives until the process ends
    return *state;
}

// The caller must hold state.lock. A reader that fails to open is dropped and loaded stays false,
// so the next request tries again.
bool LoadLocked(cKRDebugHelp& state) {
    if (state.loaded) return true;
    if (!state.enabled) return false;
    auto reader = std::make_unique<platform::SymbolReader>();
    if (!reader->IsOpen()) return false;
    // Done before loaded becomes true, because KRCaptureCallStack takes a successful load as the
    // sign that capturing is prepared.
    platform::PrepareCallStackCapture();
    state.reader = std::move(reader);
    state.loaded = true;
    return true;
}

bool IsBlankOrBrace(const std::string& line) {
    return line.empty() || line == "{" || line == "}";
}

std::string Trimmed(const char* text) {
    std::string s(text);
    const size_t first = s.find_first_not_of(" \t");
    // Text of blanks and tabs only becomes empty, which IsBlankOrBrace then treats as a line to
    // skip.
    if (first == std::string::npos) return std::string();
    const size_t last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

// The source text at the line (1-based) or the nearest line above holding more than blanks
// or a lone brace, three lines at most.
std::string SourceTextNear(const std::string& file, int line) {
    cKRString path(file);
    for (int tried = 0; tried < kSourceLinesTried && line - 1 - tried >= 0; ++tried) {
        cKRString text;
        if (!KRReadSourceLine(line - 1 - tried, text, path)) return std::string();
        std::string trimmed = Trimmed(text.CStr());
        if (!IsBlankOrBrace(trimmed)) return trimmed;
    }
    return std::string();
}

std::string MakeDescription(cKRDebugHelp& state, uintptr_t address, bool withSourceLine, bool fullPaths) {
    std::string function;
    uint64_t displacement = 0;
    if (LoadLocked(state) && state.reader->FindFunction(address, function, displacement)) {
        std::string file;
        int line = 0;
        if (state.reader->FindLine(address, file, line)) {
            cKRString shown(file);
            if (!fullPaths) KRGetFileName(cKRString(file), shown, true);
            std::string text = std::string(shown.CStr()) + "(" + std::to_string(line) + "): " + function;
            if (withSourceLine) {
                // Uses the full path from the debug information, not the shortened name in shown,
                // since the file has to be opened.
                std::string source = SourceTextNear(file, line);
                if (!source.empty()) text += "\n" + source;
            }
            return text;
        }
        return kUnknownLocation + function;
    }
    // No function is known here, so the text names the place inside the module: section 1 and
    // offset 0x1234 give "0x0001:0x00001234" and the module path after the unknown location.
    cKRString modulePath;
    uint32_t section = 0;
    uintptr_t offset = 0;
    KRGetModuleSection(address, modulePath, section, offset);
    cKRString text;
    text.Sprintf("%s0x%04x:0x%08llx %s", kUnknownLocation, section, (unsigned long long)offset, modulePath.CStr());
    return text.CStr();
}

}  // namespace

// Loads the symbol reader if needed. On failure name keeps its old content.
bool KRFindSymbol(uintptr_t address, cIKRString& name, uint64_t& displacement) {
    cKRDebugHelp& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    std::string found;
    if (!LoadLocked(state) || !state.reader->FindFunction(address, found, displacement)) return false;
    name.AssignCString(found.c_str());
    return true;
}

// On failure file and line are left as they were, because results are gathered in locals first.
bool KRFindSourceLine(uintptr_t address, cIKRString& file, int32_t& line) {
    cKRDebugHelp& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    std::string found;
    int number = 0;
    if (!LoadLocked(state) || !state.reader->FindLine(address, found, number)) return false;
    file.AssignCString(found.c_str());
    line = number;
    return true;
}

bool KRLoadDebugHelp() {
    cKRDebugHelp& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    return LoadLocked(state);
}

bool KRIsDebugHelpLoaded() { return State().loaded; }

// Cached descriptions survive this. While debug help is enabled, the next lookup opens a new
// reader.
void KRUnloadDebugHelp() {
    cKRDebugHelp& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    state.reader.reset();
    state.loaded = false;
}

void KRSetDebugHelpEnabled(bool enabled) {
    // Unloading comes first because LoadLocked checks loaded before enabled, so a reader still
    // open would go on being used after disabling.
    KRUnloadDebugHelp();
    State().enabled = enabled;
}

bool KRListModules(tKRModuleList& list) {
    list.clear();
    // The lock is released again when this returns; the listing below touches no shared state.
    if (!KRLoadDebugHelp()) return false;
    std::vector<platform::LoadedModule> modules;
    platform::ListLoadedModules(modules);
    for (const platform::LoadedModule& module : modules) {
        sKRModuleEntry entry;
        entry.path = cKRString(module.path);
        entry.name = cKRString(module.name);
        entry.base = module.base;
        entry.size = module.size;
        list.push_back(entry);
    }
    return !list.empty();
}

bool KRGetModuleSection(uintptr_t address, cIKRString& modulePath, uint32_t& section, uintptr_t& offset) {
    char path[512];
    const bool found = platform::FindModuleSegment(address, path, sizeof path, section, offset);
    modulePath.AssignCString(path);
    return found;
}

void cKRAddressDescriber::Describe(cIKRString& text, uintptr_t address, bool withSourceLine) {
    cKRDebugHelp& state = State();
    // Held until the text is copied out, so KRForgetAddressDescriptions cannot remove the entry in
    // between.
    std::lock_guard<std::mutex> hold(state.lock);
    auto cached = state.descriptions.find(address);
    if (cached == state.descriptions.end())
        cached = state.descriptions.emplace(address, MakeDescription(state, address, withSourceLine, mFullPaths)).first;
    text.AssignCString(cached->second.c_str());
}

void KRForgetAddressDescriptions() {
    cKRDebugHelp& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    state.descriptions.clear();
}

// On entry count is the room in addresses, on return the number stored, which is 0 when debug help
// can't be loaded.
void KRCaptureCallStack(uintptr_t* addresses, uint32_t& count) {
    if (!KRLoadDebugHelp()) {
        count = 0;
        return;
    }
    // One more frame than asked: the capture's own frame is left out as well.
    uintptr_t frames[257];
    // The local array caps the result at 256 addresses. For a count of 10 it asks for 11 frames,
    // skips frames[0] and stores up to 10.
    const size_t wanted = std::min<size_t>(count + 1, 257);
    const size_t found = platform::CaptureCallStack(frames, wanted);
    uint32_t stored = 0;
    for (size_t i = 1; i < found && stored < count; ++i) addresses[stored++] = frames[i];
    count = stored;
}

// The index is 0-based and negative values read the first line. Each call opens the file and reads
// from its start, so the cost grows with the index; an index past the end returns false.
bool KRReadSourceLine(int32_t index, cIKRString& text, const cIKRString& filePath) {
    if (index < 0) index = 0;
    // Source files are named by the debug information in host form.
    std::string path = filePath.CStr();
    if (!path.empty() && path[0] == '/') path = platform::ProgramPathFromHostPath(path);
    cKRTextFile file(path.c_str());
    if (!file.Open(kKRFileAccessRead, kKRFileOpenExisting, kKRFileShareRead)) return false;
    char line[kSourceLineMax];
    for (int32_t i = 0;; ++i) {
        // Reset on every pass because ReadLine gets it as the buffer size and it then serves as
        // the length of the line read.
        uint32_t size = kSourceLineMax;
        if (!file.ReadLine(line, size)) return false;
        if (i == index) {
            text.AssignChars(line, size);
            return true;
        }
    }
}

void KRGetModuleSizes(bool fast, std::vector<sKRModuleSize>& out) {
    out.clear();
    std::vector<platform::LoadedModule> modules;
    platform::ListLoadedModules(modules);
    for (const platform::LoadedModule& module : modules) out.push_back({cKRString(module.name), module.size});
}

// When reading fails, both the stored counters and copy stay unchanged.
bool cKRProcessMemoryInfo::Refresh(sKRProcessMemoryCounters* copy) {
    platform::ProcessMemoryCounters counters;
    if (!platform::ReadProcessMemory(counters)) return false;
    mCounters.workingSet = counters.workingSet;
    mCounters.peakWorkingSet = counters.peakWorkingSet;
    mCounters.pageFileUsage = counters.privateUsage;
    mCounters.peakPageFileUsage = counters.peakPrivateUsage;
    mCounters.pageFaults = counters.pageFaults;
    if (copy) *copy = mCounters;
    return true;
}

uint64_t cKRProcessMemoryInfo::Get(uint64_t sKRProcessMemoryCounters::*field) {
    // Zero counts as not read yet. Once a counter is non-zero the getters return that stored
    // value, so a current figure needs a call to Refresh first.
    if (mCounters.*field == 0) Refresh();
    return mCounters.*field;
}

uint64_t cKRProcessMemoryInfo::GetWorkingSet() { return Get(&sKRProcessMemoryCounters::workingSet); }
uint64_t cKRProcessMemoryInfo::GetPeakWorkingSet() { return Get(&sKRProcessMemoryCounters::peakWorkingSet); }
uint64_t cKRProcessMemoryInfo::GetPageFileUsage() { return Get(&sKRProcessMemoryCounters::pageFileUsage); }
uint64_t cKRProcessMemoryInfo::GetPeakPageFileUsage() { return Get(&sKRProcessMemoryCounters::peakPageFileUsage); }
uint64_t cKRProcessMemoryInfo::GetPageFaults() { return Get(&sKRProcessMemoryCounters::pageFaults); }

bool KRIsDebuggerPresent() {
    // Asked once, on the first call; a debugger that attaches or detaches later does not change
    // the answer.
    static const bool present = platform::TracerAttached();
    return present;
}

// Masking -1 to its low eight bits passes 255 as the exit code.
void KRTerminateProcess() { platform::TerminateProcessNow(kTerminateExitCode & 0xFF); }
