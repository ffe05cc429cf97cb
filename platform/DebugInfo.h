#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The loaded modules, call stacks and symbols of the running process: modules from the
// dynamic loader, stacks from the unwinder, symbols and source lines from the DWARF reader.
namespace platform {

struct LoadedModule {
    std::string path;
    std::string name;
    uintptr_t base = 0;
    uint64_t size = 0;
};
bool ListLoadedModules(std::vector<LoadedModule>& out);

// The same one module at a time, with no allocation (a signal handler may call it). The
// callback returns false to stop.
struct ModuleView {
    const char* path;
    const char* name;
    uintptr_t base;
    uint64_t size;
};
using ModuleVisitor = bool (*)(const ModuleView& module, void* data);
void ForEachLoadedModule(ModuleVisitor visitor, void* data);

// The module holding an address: its path (the program's own file for the executable),
// the 1-based index of its loaded segment holding the address and the offset into that
// segment. The path is filled when the address is in a module even without a segment.
// Async-signal-safe: no allocation.
bool FindModuleSegment(uintptr_t address, char* path, size_t pathSize, uint32_t& segment, uintptr_t& offset);

// The return addresses of the calling thread's stack, innermost first (this function's own
// frame left out). Safe in a signal handler once PrepareCallStackCapture has run.
size_t CaptureCallStack(uintptr_t* addresses, size_t capacity);
void PrepareCallStackCapture();

// Symbol and line lookups over the process's modules.
class SymbolReader {
public:
    SymbolReader();
    ~SymbolReader();
    SymbolReader(const SymbolReader&) = delete;
    SymbolReader& operator=(const SymbolReader&) = delete;

    bool IsOpen() const { return mSession != nullptr; }
    // The function holding the address (demangled) and the address's distance from its start.
    bool FindFunction(uintptr_t address, std::string& name, uint64_t& displacement);
    // The source file (as the debug information names it, a relative name joined to its
    // compilation directory) and line of the address.
    bool FindLine(uintptr_t address, std::string& file, int& line);

private:
    void* FindModule(uintptr_t address);
    void Report();

    void* mSession = nullptr;
};

}  // namespace platform
