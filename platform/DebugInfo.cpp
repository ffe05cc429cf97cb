/*
 * Answers questions about the running process in three independent ways. Module lookups walk the
 * dynamic loader's list through dl_iterate_phdr, with callbacks that pass results back through a
 * state struct on the caller's stack. Stack capture lets the unwinder call TakeFrame for
 * successive frames. SymbolReader keeps a libdwfl session open for its lifetime, and its function
 * and line lookups first find the module holding the address, listing the modules again if that
 * fails.
 */
#include "platform/DebugInfo.h"

#include <cxxabi.h>
#include <dwarf.h>
#include <elfutils/libdwfl.h>
#include <link.h>
#include <unistd.h>
#include <unwind.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

// The executable's own path, read once; the loader names it with an empty text.
const char* ExecutablePath() {
    static char path[1024];
    static bool read = false;
    if (!read) {
        // readlink does not terminate the text, so one byte is kept free for the zero. On failure
        // it answers -1, and the path becomes empty.
        const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
        path[n > 0 ? n : 0] = 0;
        read = true;
    }
    return path;
}

const char* ModulePathOf(const dl_phdr_info* info) {
    return info->dlpi_name && info->dlpi_name[0] ? info->dlpi_name : ExecutablePath();
}

struct VisitState {
    ModuleVisitor visitor;
    void* data;
};

// dl_iterate_phdr goes on while its callback returns 0, the reverse of the visitor's true, hence
// the swap at the end.
int VisitModule(dl_phdr_info* info, size_t, void* data) {
    auto* state = static_cast<VisitState*>(data);
    uintptr_t low = UINTPTR_MAX, high = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD) continue;
        low = std::min<uintptr_t>(low, header.p_vaddr);
        high = std::max<uintptr_t>(high, header.p_vaddr + header.p_memsz);
    }
    // Without a loadable segment low is still the maximum and high 0; such a module is skipped and
    // the walk goes on.
    if (low > high) return 0;
    ModuleView module;
    module.path = ModulePathOf(info);
    module.name = module.path;
    for (const char* p = module.path; *p; ++p)
        if (*p == '/') module.name = p + 1;
    // Segment addresses are relative to dlpi_addr. Segments at 0..0x1000 and 0x2000..0x3500 give a
    // size of 0x3500, the gap included.
    module.base = info->dlpi_addr + low;
    module.size = high - low;
    return state->visitor(module, state->data) ? 0 : 1;
}

bool CollectModule(const ModuleView& view, void* data) {
    auto* out = static_cast<std::vector<LoadedModule>*>(data);
    out->push_back({view.path, view.name, view.base, view.size});
    return true;
}

struct SegmentSearch {
    uintptr_t address;
    char* path;
    size_t pathSize;
    uint32_t segment;
    uintptr_t offset;
    bool inModule;
};

int SearchSegment(dl_phdr_info* info, size_t, void* data) {
    auto* search = static_cast<SegmentSearch*>(data);
    uint32_t loadIndex = 0;
    uintptr_t low = UINTPTR_MAX, high = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD) continue;
        // Counts loadable segments only, so the first one is 1 and 0 can mean that none was found.
        ++loadIndex;
        const uintptr_t start = info->dlpi_addr + header.p_vaddr;
        low = std::min(low, start);
        high = std::max<uintptr_t>(high, start + std::max(header.p_memsz, header.p_filesz));
        // The start is compared first, so the unsigned subtraction cannot wrap for an address
        // below the segment.
        if (search->address >= start && search->address - start < std::max(header.p_memsz, header.p_filesz)) {
            search->segment = loadIndex;
            search->offset = search->address - start;
        }
    }
    // The span runs from the lowest start to the highest end. An address in a gap between segments
    // passes this test with segment still 0, so FindModuleSegment fills the path but returns
    // false.
    if (search->address < low || search->address >= high) return 0;
    search->inModule = true;
    const char* path = ModulePathOf(info);
    size_t n = 0;
    for (; path[n] && n + 1 < search->pathSize; ++n) search->path[n] = path[n];
    search->path[n] = 0;
    return 1;
}

// The compilation directory a unit's relative source names start from, or nullptr.
const char* CompilationDirectory(Dwarf_Die* unit) {
    Dwarf_Attribute attribute;
    if (!unit || !dwarf_attr(unit, DW_AT_comp_dir, &attribute)) return nullptr;
    return dwarf_formstring(&attribute);
}

const Dwfl_Callbacks kCallbacks = {
    dwfl_linux_proc_find_elf,
    dwfl_standard_find_debuginfo,
    nullptr,
    nullptr,
};

}  // namespace

void ForEachLoadedModule(ModuleVisitor visitor, void* data) {
    VisitState state{visitor, data};
    dl_iterate_phdr(VisitModule, &state);
}

bool ListLoadedModules(std::vector<LoadedModule>& out) {
    out.clear();
    ForEachLoadedModule(CollectModule, &out);
    return !out.empty();
}

bool FindModuleSegment(uintptr_t address, char* path, size_t pathSize, uint32_t& segment, uintptr_t& offset) {
    SegmentSearch search{address, path, pathSize, 0, 0, false};
    if (pathSize) path[0] = 0;
    segment = 0;
    offset = 0;
    dl_iterate_phdr(SearchSegment, &search);
    if (!search.inModule || search.segment == 0) return false;
    segment = search.segment;
    offset = search.offset;
    return true;
}

namespace {

struct StackWalk {
    uintptr_t* addresses;
    size_t capacity;
    size_t count;
    int skip;
};

_Unwind_Reason_Code TakeFrame(_Unwind_Context* context, void* data) {
    auto* walk = static_cast<StackWalk*>(data);
    if (walk->skip > 0) {
        --walk->skip;
        return _URC_NO_REASON;
    }
    // A full buffer ends the walk: with capacity 2, the third frame that is not skipped stops it
    // and the count stays 2.
    if (walk->count >= walk->capacity) return _URC_END_OF_STACK;
    const uintptr_t address = _Unwind_GetIP(context);
    if (address == 0) return _URC_END_OF_STACK;
    walk->addresses[walk->count++] = address;
    return _URC_NO_REASON;
}

}  // namespace

void PrepareCallStackCapture() {
    // The first walk sets the unwinder up; afterwards walks take no lock and allocate nothing.
    uintptr_t frames[2];
    CaptureCallStack(frames, 2);
}

// The unwinder is called directly: a sanitizer's wrapper of backtrace() adds frames of its own.
[[gnu::noinline]] size_t CaptureCallStack(uintptr_t* addresses, size_t capacity) {
    // The skip of 1 drops this function's own frame. That relies on noinline: if inlined, the
    // caller's frame would be lost instead.
    StackWalk walk{addresses, capacity, 0, 1};
    _Unwind_Backtrace(TakeFrame, &walk);
    return walk.count;
}

SymbolReader::SymbolReader() {
    Dwfl* session = dwfl_begin(&kCallbacks);
    if (!session) return;
    mSession = session;
    Report();
}

SymbolReader::~SymbolReader() {
    if (mSession) dwfl_end(static_cast<Dwfl*>(mSession));
}

void SymbolReader::Report() {
    Dwfl* session = static_cast<Dwfl*>(mSession);
    // The "add" form keeps the modules already reported, so a repeated report adds new libraries
    // without dropping those known before.
    dwfl_report_begin_add(session);
    dwfl_linux_proc_report(session, getpid());
    dwfl_report_end(session, nullptr, nullptr);
}

void* SymbolReader::FindModule(uintptr_t address) {
    if (!mSession) return nullptr;
    Dwfl* session = static_cast<Dwfl*>(mSession);
    Dwfl_Module* module = dwfl_addrmodule(session, address);
    if (!module) {
        // A library loaded since the modules were listed.
        Report();
        module = dwfl_addrmodule(session, address);
    }
    return module;
}

bool SymbolReader::FindFunction(uintptr_t address, std::string& name, uint64_t& displacement) {
    auto* module = static_cast<Dwfl_Module*>(FindModule(address));
    if (!module) return false;
    GElf_Off offset = 0;
    GElf_Sym symbol{};
    const char* raw = dwfl_module_addrinfo(module, address, &offset, &symbol, nullptr, nullptr, nullptr);
    if (!raw) return false;
    // Demangling fails for plain C names such as "main", and the raw name is used then. The
    // demangled text is allocated with malloc, hence the free.
    int status = -1;
    char* demangled = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
    name = status == 0 && demangled ? demangled : raw;
    std::free(demangled);
    displacement = offset;
    return true;
}

bool SymbolReader::FindLine(uintptr_t address, std::string& file, int& line) {
    auto* module = static_cast<Dwfl_Module*>(FindModule(address));
    if (!module) return false;
    Dwfl_Line* found = dwfl_module_getsrc(module, address);
    if (!found) return false;
    int number = 0;
    const char* source = dwfl_lineinfo(found, nullptr, &number, nullptr, nullptr, nullptr);
    if (!source || number <= 0) return false;
    file = source;
    // A relative name is relative to its unit's compilation directory (a compiler cache, for
    // one, names sources from the build folder), not to this process's working folder.
    const char* directory = source[0] == '/' ? nullptr : CompilationDirectory(dwfl_linecu(found));
    // "src/a.cpp" with directory "/build" becomes "/build/src/a.cpp". If the directory is missing
    // or itself relative, the name stays as found.
    if (directory && directory[0] == '/') file = std::string(directory) + "/" + source;
    line = number;
    return true;
}

}  // namespace platform
