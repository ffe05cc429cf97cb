/*
 * Writes a text report when the process crashes, tells listeners about it and then ends the
 * process. Whatever needs allocation or library state, such as version texts, messages, folder
 * descriptors and the time zone offset, is prepared while the process is healthy and kept in
 * members. The signal callback reaches the reporter through one global pointer; HandleCrash then
 * opens a file, notifies, writes the sections in order and notifies again. Global flags tell a
 * crash inside a listener, which is recovered by a jump, from a second crash during a report,
 * which is left to the earlier signal actions.
 */
#include "framework/log/KRCrashReporter.h"

#include "framework/files/KRDirectory.h"
#include "framework/files/KRPath.h"
#include "framework/files/KRSystemInfo.h"
#include "framework/log/KRDebugHelp.h"
#include "framework/text/KRSystemShims.h"
#include "platform/CrashFiles.h"
#include "platform/DebugInfo.h"
#include "platform/Drives.h"
#include "platform/SafeText.h"
#include "platform/ThreadControl.h"

#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <ctime>

namespace {

// In bytes. The frame writers test it before each frame, so the call stack can pass it by one
// frame, and the stack and instruction dumps still follow.
constexpr int64_t kReportSizeLimit = 200000;
constexpr uint32_t kFrameLimit = 500;
constexpr uintptr_t kStackBytesAround = 384;
constexpr uintptr_t kInstructionBytesBefore = 128;
constexpr uintptr_t kInstructionBytesAfter = 127;
constexpr uint32_t kWaitBeforeEndMs = 1000;
// Symbol lookups load debug information; a copy of the process that hangs (a lock held by
// another thread at the crash) is given up after this long.
constexpr uint32_t kSymbolLookupWaitMs = 30000;
constexpr int kMaxSameSecondReports = 99;

// The reporter constructed last; null before the first one and after that one is destroyed.
cKRCrashReporter* gCurrent = nullptr;
// Set from the start of a crash until the reporter takes crashes again; meanwhile crashes
// are passed to the actions that were in place before.
std::atomic<bool> gHandling{false};
// A listener being served: a crash of its thread jumps back to the notification.
volatile sig_atomic_t gInListener = 0;
// A jump buffer may be used only by the thread that filled it, so the thread is kept beside it and
// compared before jumping.
volatile uint32_t gListenerThread = 0;
sigjmp_buf gListenerJump;

// Header text of WriteReport, in static storage to spare the crashed thread's stack. One report at
// a time, ensured by gHandling, is what lets it be shared.
platform::SafeText gText;

void OnCrashSignal(const platform::CrashInfo& crash) {
    if (cKRCrashReporter* reporter = gCurrent) reporter->HandleCrash(crash);
}

struct CivilTime {
    unsigned year, month, day, hour, minute, second;
};

// Calendar fields of seconds since 1970 (proleptic Gregorian), with no library call.
CivilTime CivilFromSeconds(int64_t seconds) {
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    // Division rounds towards zero, so times before 1970 need a step back: -1 gives day 0 and rest
    // -1, which become day -1 and 86399, or 23:59:59 of the day before.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Counts days from 1 March of year 0. With years starting in March the leap day comes last and
    // does not shift the other months.
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    // The corrections take out the leap days, so that dividing by 365 gives the year within the
    // 400-year era. For second 0: day 719468 is era 4, day 135080, and (135080 - 92 + 3 - 0) / 365
    // is year 369.
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Five months from March on hold 153 days, which gives month and day without a table. Second 0
    // continues with day of year 306, month index 10 and day 306 - 306 + 1 = 1.
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    CivilTime t;
    t.day = unsigned(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    t.month = unsigned(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    // January and February belong to the March-based year before, hence the 1: 369 + 4 * 400 + 1 =
    // 1970.
    t.year = unsigned(yearOfEra + era * 400 + (t.month <= 2 ? 1 : 0));
    t.hour = unsigned(rest / 3600);
    t.minute = unsigned(rest / 60 % 60);
    t.second = unsigned(rest % 60);
    return t;
}

// Copies at most size - 1 characters and ends them with a zero, so size must be at least 1. A null
// text gives an empty string; "abcdef" into 4 bytes gives "abc".
void CopyChars(char* out, size_t size, const char* text) {
    size_t n = 0;
    for (; text && text[n] && n + 1 < size; ++n) out[n] = text[n];
    out[n] = 0;
}

int64_t FilePosition(int fd) { return platform::ReportFilePosition(fd); }

// Callers go on filling the same text after this call, which relies on FlushTo leaving it empty.
void WriteLine(int fd, platform::SafeText& text) {
    text.Line();
    text.FlushTo(fd);
}

void WriteLine(int fd, const char* line) {
    platform::SafeText text;
    text.Text(line);
    WriteLine(fd, text);
}

// "0x%04x:0x%08x %s" of an address's module segment.
void AppendLocation(platform::SafeText& text, uintptr_t address) {
    char path[512];
    uint32_t segment = 0;
    uintptr_t offset = 0;
    platform::FindModuleSegment(address, path, sizeof path, segment, offset);
    text.Text("0x").Hex(segment, 4).Text(":0x").Hex(offset, 8).Char(' ').Text(path);
}

bool WriteModuleLine(const platform::ModuleView& module, void* data) {
    const int fd = *static_cast<int*>(data);
    platform::SafeText text;
    text.Text("   0x").Hex(module.base, 8).Char(' ').Unsigned(module.size, 10).Char(' ');
    text.Field(module.name, 18).Char(' ').Text(module.path);
    WriteLine(fd, text);
    return true;
}

void WriteModules(int fd) {
    WriteLine(fd, "\r\nLoaded Modules");
    WriteLine(fd, "   Address          Size Module             Path");
    platform::SafeText rule;
    rule.Text("   ");
    for (int i = 0; i < 94; ++i) rule.Char('-');
    WriteLine(fd, rule);
    int target = fd;
    platform::ForEachLoadedModule(WriteModuleLine, &target);
}

// Frames from the faulting instruction outwards: the unwinder's walk from the first frame
// at the faulting address, else the frame-pointer chain.
[[gnu::no_sanitize("address")]] uint32_t CollectFrames(const ucontext_t* context, uintptr_t* frames, uint32_t capacity) {
    // The walk starts inside the crash handler, so its own frames come first and are dropped: from
    // handler, trampoline, pc, caller only pc and caller are kept.
    const uintptr_t pc = platform::ContextInstructionPointer(context);
    // Static, because a crashed thread may have little stack left. The 64 extra entries leave room
    // for the handler's frames ahead of the 500 wanted.
    static uintptr_t walked[kFrameLimit + 64];
    const size_t found = platform::CaptureCallStack(walked, kFrameLimit + 64);
    for (size_t i = 0; i < found; ++i) {
        if (walked[i] != pc) continue;
        uint32_t count = 0;
        for (size_t j = i; j < found && count < capacity; ++j) frames[count++] = walked[j];
        return count;
    }
    uint32_t count = 0;
    // The faulting address is stored before any check, so there is at least one frame; capacity
    // must not be 0.
    frames[count++] = pc;
    uintptr_t frame = platform::ContextFramePointer(context);
    while (count < capacity && frame && frame % sizeof(uintptr_t) == 0) {
        platform::MemoryMapping mapping;
        // The frame pointer may be garbage after a crash, so both words, 16 bytes, must lie in
        // readable memory before they are read.
        if (!platform::FindMemoryMapping(frame, mapping) || !mapping.readable || frame + 16 > mapping.end) break;
        const uintptr_t* words = reinterpret_cast<const uintptr_t*>(frame);
        if (!words[1]) break;
        // The second word is the return address, the first the caller's frame. The address is kept
        // even when the chain ends at this frame.
        frames[count++] = words[1];
        // Callers' frames lie at higher addresses. Insisting on that ends a damaged chain that
        // points back to itself.
        if (words[0] <= frame) break;
        frame = words[0];
    }
    return count;
}

void WriteTrimmed(platform::SafeText& text, const char* source) {
    size_t start = 0, end = std::strlen(source);
    while (start < end && (source[start] == ' ' || source[start] == '\t')) ++start;
    while (end > start && (source[end - 1] == ' ' || source[end - 1] == '\t')) --end;
    text.Chars(source + start, end - start);
}

// Runs in a copy of the crashed process: names each frame, with its source line.
void WriteSymbolizedFrames(int fd, const uintptr_t* frames, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        if (FilePosition(fd) >= kReportSizeLimit) break;
        const uintptr_t pc = frames[i];
        // A return address points past its call; the call itself is one byte earlier.
        const uintptr_t lookup = i == 0 ? pc : pc - 1;
        platform::SafeText text;
        cKRString name;
        uint64_t displacement = 0;
        if (KRFindSymbol(lookup, name, displacement)) {
            AppendLocation(text, pc);
            // The byte taken off for the lookup is added back. With a function at 0x1000 and a
            // return address of 0x1050, the lookup at 0x104F gives 79 and the line shows 80.
            text.Char(' ').Text(name.CStr()).Text("() + ").Unsigned(displacement + (pc - lookup));
            WriteLine(fd, text);
            cKRString file;
            int32_t line = 0;
            if (KRFindSourceLine(lookup, file, line)) {
                cKRString source;
                text.Text(" \"").Text(file.CStr()).Text("\", line ").Signed(line).Text(": ");
                if (KRReadSourceLine(line - 1, source, file))
                    WriteTrimmed(text, source.CStr());
                else
                    text.Text("<unknown code>");
                WriteLine(fd, text);
            }
            WriteLine(fd, "");
        } else {
            // Said once, and only when the faulting frame itself has no symbol.
            if (i == 0) WriteLine(fd, "(Debug information (.pdb files) appears to be absent).");
            AppendLocation(text, pc);
            text.Char('.');
            WriteLine(fd, text);
        }
    }
}

void WritePlainFrames(int fd, const uintptr_t* frames, uint32_t count) {
    for (uint32_t i = 0; i < count && FilePosition(fd) < kReportSizeLimit; ++i) {
        platform::SafeText text;
        AppendLocation(text, frames[i]);
        text.Char('.');
        WriteLine(fd, text);
    }
}

// Symbol lookups allocate and read files, which a crashed process must not do: a copy of
// the process does them and writes into the report; when it fails or hangs, the frames are
// written by module and offset.
void WriteCallStack(int fd, const ucontext_t* context) {
    WriteLine(fd, "\r\nCall stack:");
    static uintptr_t frames[kFrameLimit];
    const uint32_t count = CollectFrames(context, frames, kFrameLimit);
    struct Frames {
        int fd;
        const uintptr_t* frames;
        uint32_t count;
    } job{fd, frames, count};
    const bool written = platform::RunInProcessCopy(
        [](void* argument) {
            const auto* j = static_cast<const Frames*>(argument);
            WriteSymbolizedFrames(j->fd, j->frames, j->count);
        },
        &job, kSymbolLookupWaitMs);
    // Lines the copy wrote before it failed stay in the report; the plain list then starts again
    // from the first frame.
    if (!written) {
        WriteLine(fd, "(Symbol lookup failed.)");
        WritePlainFrames(fd, frames, count);
    }
}

[[gnu::no_sanitize("address")]] void WriteManualStackWalk(int fd, const ucontext_t* context) {
    WriteLine(fd, "Call stack:");
    WriteLine(fd, "Address     Frame     Logical addr  Module.");
    uintptr_t pc = platform::ContextInstructionPointer(context);
    uintptr_t frame = platform::ContextFramePointer(context);
    // The row is printed before the frame is checked, so the faulting address is shown even when
    // the frame pointer is useless.
    for (uint32_t i = 0; i < kFrameLimit; ++i) {
        platform::SafeText text;
        text.Text("0x").Hex(pc, 8).Text("  0x").Hex(frame, 8).Text("  ");
        AppendLocation(text, pc);
        text.Char('.');
        WriteLine(fd, text);
        platform::MemoryMapping mapping;
        // Asks for writable memory, since a stack is; a frame pointer into code or constant data
        // ends the walk.
        if (frame % sizeof(uintptr_t) != 0 || !platform::FindMemoryMapping(frame, mapping) ||
            !mapping.writable || frame + 2 * sizeof(uintptr_t) > mapping.end)
            break;
        const uintptr_t* words = reinterpret_cast<const uintptr_t*>(frame);
        // The chain must climb to higher addresses, or a loop in it would fill the report up to
        // the frame limit.
        if (words[0] <= frame) break;
        pc = words[1];
        frame = words[0];
    }
}

void WriteRegisters(int fd, const ucontext_t* context) {
    WriteLine(fd, "\r\nRegisters");
#if defined(__x86_64__)
    const greg_t* r = context->uc_mcontext.gregs;
    platform::SafeText text;
    const struct {
        const char* name;
        int index;
    } general[] = {{"RAX", REG_RAX}, {"RBX", REG_RBX}, {"RCX", REG_RCX}, {"RDX", REG_RDX}, {"RSI", REG_RSI},
                   {"RDI", REG_RDI}, {"R8 ", REG_R8},  {"R9 ", REG_R9},  {"R10", REG_R10}, {"R11", REG_R11},
                   {"R12", REG_R12}, {"R13", REG_R13}, {"R14", REG_R14}, {"R15", REG_R15}};
    for (size_t i = 0; i < sizeof general / sizeof general[0]; ++i) {
        if (i) text.Line();
        text.Text("   ").Text(general[i].name).Text(": ").Hex(uint64_t(r[general[i].index]), 16);
    }
    WriteLine(fd, text);
    // Code, GS and FS selectors (and SS, where the kernel saves it) share one word.
    const uint64_t selectors = uint64_t(r[REG_CSGSFS]);
    // Each selector takes 16 bits, lowest first: 0x002B000000000033 gives CS 0033, GS 0000, FS
    // 0000 and SS 002B.
    const unsigned cs = selectors & 0xFFFF, gs = (selectors >> 16) & 0xFFFF, fs = (selectors >> 32) & 0xFFFF,
                   ss = (selectors >> 48) & 0xFFFF;
    text.Text("   CS:RIP: ").Hex(cs, 4).Char(':').Hex(uint64_t(r[REG_RIP]), 16);
    WriteLine(fd, text);
    text.Text("   SS:RSP: ").Hex(ss, 4).Char(':').Hex(uint64_t(r[REG_RSP]), 16).Text("  RBP:").Hex(uint64_t(r[REG_RBP]), 16);
    WriteLine(fd, text);
    // The saved context holds no DS or ES, so both are written as 0.
    text.Text("   DS:").Hex(0, 4).Text("  ES:").Hex(0, 4).Text("  FS:").Hex(fs, 4).Text("  GS:").Hex(gs, 4);
    WriteLine(fd, text);
    text.Text("   Flags: ").Hex(uint64_t(r[REG_EFL]), 8);
    WriteLine(fd, text);
#else
    (void)context;
#endif
}

void WriteStackData(int fd, uintptr_t sp) {
    platform::SafeText text;
    text.Text("\r\nStack data: (RSP is 0x").Hex(sp, 8).Char(')');
    WriteLine(fd, text);
    platform::MemoryMapping mapping;
    // After a stack overflow or a corrupted RSP the address may have no readable memory; the
    // report says so and goes on with the next section.
    if (!platform::FindMemoryMapping(sp, mapping) || !mapping.readable) {
        WriteLine(fd, "   Stack data is not readable -- invalid range.");
        return;
    }
    // Distances are compared, not sp - 384 itself, which could wrap below zero for a low address.
    // Near an edge the dump stops at the end of the mapping.
    const uintptr_t from = sp - mapping.start > kStackBytesAround ? sp - kStackBytesAround : mapping.start;
    const uintptr_t to = mapping.end - sp > kStackBytesAround ? sp + kStackBytesAround : mapping.end;
    // Eight groups of 4 bytes make 32 bytes a line, so the full 768 bytes around an aligned RSP
    // take 24 lines.
    KRWriteHexDump(fd, from, reinterpret_cast<const uint8_t*>(from), to - from, 8, 4, 4);
}

void WriteInstructionData(int fd, uintptr_t pc) {
    platform::MemoryMapping mapping;
    // A call through a bad pointer leaves RIP itself outside readable memory, so it is tested
    // before any byte is read.
    if (!platform::FindMemoryMapping(pc, mapping) || !mapping.readable) {
        WriteLine(fd, "   Instruction data is not readable -- Unable to get the RIP.");
        return;
    }
    platform::SafeText text;
    text.Text("\r\nInstruction data: (RIP is 0x").Hex(pc, 8).Char(')');
    WriteLine(fd, text);
    // Bytes outside the instruction's own mapping are left out.
    const uintptr_t from = pc - mapping.start > kInstructionBytesBefore ? pc - kInstructionBytesBefore : mapping.start;
    // The 1 counts the byte at RIP itself: 128 before, that byte and 127 after make 256, or 8
    // lines of 32. With RIP 64 bytes into its mapping, 64 + 128 = 192 remain.
    const uintptr_t to = mapping.end - pc > kInstructionBytesAfter ? pc + kInstructionBytesAfter + 1 : mapping.end;
    KRWriteHexDump(fd, from, reinterpret_cast<const uint8_t*>(from), to - from, 32, 1, 1);
}

}  // namespace

// An unknown code gives an empty string, not null, so the result can go straight into a text. The
// names are literals and stay valid for the whole run.
const char* KRExceptionName(uint32_t code) {
    static const struct {
        uint32_t code;
        const char* name;
    } kNames[] = {
        {0x80000001, "GUARD_PAGE"},
        {0x80000002, "DATATYPE_MISALIGNMENT"},
        {0x80000003, "BREAKPOINT"},
        {0x80000004, "SINGLE_STEP"},
        {0xC0000005, "ACCESS_VIOLATION"},
        {0xC0000006, "IN_PAGE_ERROR"},
        {0xC0000008, "INVALID_HANDLE"},
        {0xC000001D, "ILLEGAL_INSTRUCTION"},
        {0xC0000025, "NONCONTINUABLE_EXCEPTION"},
        {0xC0000026, "INVALID_DISPOSITION"},
        {0xC000008C, "ARRAY_BOUNDS_EXCEEDED"},
        {0xC000008D, "FLT_DENORMAL_OPERAND"},
        {0xC000008E, "FLT_DIVIDE_BY_ZERO"},
        {0xC000008F, "FLT_INEXACT_RESULT"},
        {0xC0000090, "FLT_INVALID_OPERATION"},
        {0xC0000091, "FLT_OVERFLOW"},
        {0xC0000092, "FLT_STACK_CHECK"},
        {0xC0000093, "FLT_UNDERFLOW"},
        {0xC0000094, "INT_DIVIDE_BY_ZERO"},
        {0xC0000095, "INT_OVERFLOW"},
        {0xC0000096, "PRIV_INSTRUCTION"},
        {0xC00000FD, "STACK_OVERFLOW"},
    };
    for (const auto& entry : kNames)
        if (entry.code == code) return entry.name;
    return "";
}

// Reads raw stack and code bytes, sanitizer guard zones included.
[[gnu::no_sanitize("address")]] void KRWriteHexDump(int fd, uintptr_t address, const uint8_t* bytes, size_t count, uint32_t groupsPerLine,
                    uint32_t bytesPerGroup, uint32_t alignment) {
    // Leading bytes are dropped until the address is aligned: from 0x1002 with alignment 4 the
    // dump starts at 0x1004. Address, pointer and count move together so that the printed
    // addresses stay true.
    while (alignment > 1 && address % alignment != 0 && count > 0) {
        ++address;
        ++bytes;
        --count;
    }
    const size_t lineBytes = size_t(groupsPerLine) * bytesPerGroup;
    platform::SafeText text;
    for (size_t done = 0; done < count; done += lineBytes) {
        text.Text("0x").Hex(address + done, 8).Text("   ");
        // The last line may be short; both conditions are needed to stop at the end of the data as
        // well as at the end of the line.
        for (size_t i = done; i < count && i < done + lineBytes; ++i) {
            text.Hex(bytes[i], 2);
            if ((i - done + 1) % bytesPerGroup == 0) text.Char(' ');
        }
        WriteLine(fd, text);
    }
}

cKRCrashReporter* cKRCrashReporter::GetCurrent() { return gCurrent; }

cKRCrashReporter::cKRCrashReporter() {
    cKRString module;
    KRGetModuleFileName(module);
    cKRString folder;
    KRGetDirectoryPart(module, folder);
    mFolder = folder;
    // One ready message for each type that HandleCrash and WriteReport announce; Notify finds them
    // by type, so a new type must be added here too.
    const uint32_t types[4] = {kMessageBeforeReport, kMessageAfterReport, kMessageExtraAfterHeader, kMessageExtraAtEnd};
    for (int i = 0; i < 4; ++i) {
        cIKRMessage2* message = nullptr;
        cKRMessage2::Create()->QueryInterface(cIKRMessage2::kIID, reinterpret_cast<void**>(&message));
        message->SetType(types[i]);
        mMessages[i] = message;
        message->Release();
    }
    PrepareFolder(mFolder);
    // A second descriptor for the module's own folder. OpenReportFile uses it when the chosen
    // folder could not be opened.
    mFallbackFolderFd = platform::OpenReportFolder(folder.CStr());
    CopyChars(mReportBaseChars, sizeof mReportBaseChars, mReportBase.CStr());
    // Set before the signals are installed, so that a crash arriving right away finds the
    // reporter.
    gCurrent = this;
    Install(true);
}

cKRCrashReporter::~cKRCrashReporter() {
    // Signals go first: after that no crash can reach the pointer and descriptors given up below.
    Install(false);
    if (gCurrent == this) gCurrent = nullptr;
    platform::CloseReportFile(mFolderFd);
    platform::CloseReportFile(mFallbackFolderFd);
}

void cKRCrashReporter::Install(bool install) {
    if (install) {
        // Installing twice does nothing. A failed attempt leaves mInstalled false, so a later call
        // tries again.
        if (mInstalled) return;
        // Loaded now, so the crash finds the symbol reader, the unwinder and the debugger
        // answer ready.
        KRLoadDebugHelp();
        KRIsDebuggerPresent();
        PrepareVersionBlock();
        tm local{};
        const time_t now = time(nullptr);
        localtime_r(&now, &local);
        // Converting to local time in a crashed process could wait on a library lock, so the
        // offset is taken here and simply added to the seconds later.
        mUtcOffsetSeconds = local.tm_gmtoff;
        mInstalled = platform::InstallCrashSignals(OnCrashSignal);
    } else if (mInstalled) {
        platform::RestoreCrashSignals();
        mInstalled = false;
    }
}

void cKRCrashReporter::PrepareFolder(const cKRString& folder) {
    platform::CloseReportFile(mFolderFd);
    mFolderFd = -1;
    if (!KRDirectoryExists(folder)) KRCreateDirectoryRecursive(folder);
    mFolderFd = platform::OpenReportFolder(folder.CStr());
    // A plain character copy for the crash path, where the string object is not touched.
    CopyChars(mFolderChars, sizeof mFolderChars, folder.CStr());
}

void cKRCrashReporter::SetFolder(const cIKRString& path) {
    mFolder = path;
    // The separator is needed because the report path is made by joining folder and file name
    // directly. The length test comes first and keeps an empty path from being indexed at -1.
    if (mFolder.Length() == 0 || !KRIsPathSeparator(mFolder.CStr()[mFolder.Length() - 1]))
        mFolder.AppendChars("\\", 1);
    PrepareFolder(mFolder);
}

void cKRCrashReporter::SetBaseNames(const cIKRString& reportBase, const cIKRString& dumpBase) {
    mReportBase = reportBase;
    mDumpBase = dumpBase;
    CopyChars(mReportBaseChars, sizeof mReportBaseChars, mReportBase.CStr());
}

void cKRCrashReporter::AddListener(cIKRMessageTarget2* listener) {
    // Null is ignored. The same listener added twice is told twice, in the order of adding.
    if (listener) mListeners.emplace_back(listener);
}

void cKRCrashReporter::PrepareVersionBlock() {
    cKRVersionInfo info;
    std::string block;
    cKRString value;
    // The arguments are evaluated before the call, so value already holds the new text when it is
    // appended, and one string serves all five lines. Breaks go between lines, none after the
    // last, since WriteReport adds its own.
    auto add = [&](const char* label, bool read, bool skipEmpty) {
        if (!read || (skipEmpty && value.Length() == 0)) return;
        if (!block.empty()) block += "\r\n";
        block += label;
        block += value.CStr();
    };
    add("Application/module path: ", info.GetModulePath(value), false);
    add("Application/module version name: ", info.GetFileDescription(value), false);
    add("Application/module version: ", info.GetFileVersion(value), false);
    add("Application/module debug version: ", info.GetDebugVersion(value), true);
    add("System version: ", KRGetSystemVersionText(value), true);
    CopyChars(mVersionHead, sizeof mVersionHead, block.c_str());
}

bool cKRCrashReporter::OpenReportFile() {
    const CivilTime t = CivilFromSeconds(int64_t(time(nullptr)) + mUtcOffsetSeconds);
    // Files are created relative to an open folder descriptor, so no path has to be put together
    // to reach the folder.
    const int folderFd = mFolderFd >= 0 ? mFolderFd : mFallbackFolderFd;
    mReportFd = -1;
    mReportPath[0] = 0;
    if (folderFd < 0) return false;
    // A report of the same second is never overwritten: the later one takes a number.
    for (int n = 1; n <= kMaxSameSecondReports; ++n) {
        platform::SafeText name;
        name.Text(mReportBaseChars).Char(' ').Unsigned(t.year, 4, '0').Char('.').Unsigned(t.month, 2, '0');
        name.Char('.').Unsigned(t.day, 2, '0').Char(' ').Unsigned(t.hour, 2, '0').Char('.');
        name.Unsigned(t.minute, 2, '0').Char('.').Unsigned(t.second, 2, '0');
        // The first report of a second has no number, the next gets " (2)", and so on up to "
        // (99)"; after that the crash goes without a report file.
        if (n > 1) name.Text(" (").Unsigned(unsigned(n)).Char(')');
        name.Text(".txt").Char('\0');
        bool exists = false;
        mReportFd = platform::CreateReportFile(folderFd, name.Data(), &exists);
        if (mReportFd >= 0) {
            platform::SafeText path;
            // The folder's name is known only for the chosen folder; with the fallback the path is
            // the bare file name.
            if (mFolderFd >= 0) path.Text(mFolderChars);
            path.Text(name.Data()).Char('\0');
            CopyChars(mReportPath, sizeof mReportPath, path.Data());
            return true;
        }
        // Only a name already taken is worth another try; for any other failure a new number would
        // not help.
        if (!exists) return false;
    }
    return false;
}

void cKRCrashReporter::Notify(uint32_t type) {
    // Set once before any sigsetjmp below, so a jump back cannot leave it stale.
    cIKRMessage2* const message = [&]() -> cIKRMessage2* {
        for (auto& m : mMessages)
            if (m->GetType() == type) return m.Get();
        return nullptr;
    }();
    for (auto& listener : mListeners) {
        gListenerThread = uint32_t(platform::CurrentThreadId());
        // The 1 saves the signal mask too. The jump leaves a signal handler, and without restoring
        // the mask the crash signal could stay blocked. After a jump the result is not 0, so the
        // loop moves on to the next listener.
        if (sigsetjmp(gListenerJump, 1) == 0) {
            gInListener = 1;
            try {
                listener->DoMessage(message);
            } catch (...) {
                // A failing listener does not keep the others from hearing of the crash.
            }
        }
        gInListener = 0;
    }
}

void cKRCrashReporter::WriteExtraLine(const char* text) {
    // Outside the time a report is open the line is dropped, for instance from a listener of
    // kMessageAfterReport.
    if (mReportFd < 0) return;
    WriteLine(mReportFd, text);
    mExtraData = true;
}

void cKRCrashReporter::ExtraDataPoint(uint32_t type) {
    // Cleared first, so that the closing line appears only if a listener wrote something at this
    // very point, not at an earlier one.
    mExtraData = false;
    Notify(type);
    if (mExtraData) WriteLine(mReportFd, "Extra Exception Data End:\r\n");
}

void cKRCrashReporter::WriteReport(const platform::CrashInfo& crash) {
    const int fd = mReportFd;
    // The file is new, so its size is what listeners added during kMessageBeforeReport. If that
    // alone passes the limit, the process ends without a report body.
    if (platform::ReportFileSize(fd) > kReportSizeLimit) {
        platform::CloseReportFile(fd);
        KRTerminateProcess();
    }
    const CivilTime t = CivilFromSeconds(int64_t(time(nullptr)) + mUtcOffsetSeconds);
    platform::SafeText& text = gText;
    text.Text("Exception time: ").Unsigned(t.month, 2, '0').Char('/').Unsigned(t.day, 2, '0').Char('/');
    text.Unsigned(t.year).Text(", at ").Unsigned(t.hour, 2, '0').Char(':').Unsigned(t.minute, 2, '0');
    text.Char(':').Unsigned(t.second, 2, '0').Char('.');
    WriteLine(fd, text);
    // The code appears in hexadecimal and as a signed number: 0xC0000005 is followed by
    // -1073741819 and ACCESS_VIOLATION.
    text.Text("Exception code: 0x").Hex(crash.exceptionCode, 8, true).Text(" (");
    text.Signed(int32_t(crash.exceptionCode)).Text(") ").Text(KRExceptionName(crash.exceptionCode)).Char('.');
    WriteLine(fd, text);
    const uint32_t thread = uint32_t(uint32_t(platform::CurrentThreadId()));
    text.Text("Current thread ID: ").Unsigned(thread).Text(" (0x").Hex(thread, 8).Text(").");
    WriteLine(fd, text);
    WriteLine(fd, "Version information:");
    uint32_t totalMB = 0, freeMB = 0;
    KRGetMemoryStatus(totalMB, freeMB);
    // The version lines were prepared at install; the memory figures are read now, since they
    // matter at the moment of the crash.
    text.Text(mVersionHead).Text("\r\nSystem memory: ").Unsigned(totalMB).Text(" Megabytes total, ");
    text.Unsigned(freeMB).Text(" Megabytes free.\r\nApplication/module configuration: ReleaseSRT");
    WriteLine(fd, text);

    ExtraDataPoint(kMessageExtraAfterHeader);

    const uintptr_t pc = platform::ContextInstructionPointer(crash.context);
    char path[512];
    uint32_t segment = 0;
    uintptr_t offset = 0;
    platform::FindModuleSegment(pc, path, sizeof path, segment, offset);
    text.Text("Exception module:  ").Text(path).Char('.');
    WriteLine(fd, text);
    text.Text("Exception address: 0x").Hex(pc, 8).Text(". Section:Offset: 0x").Hex(segment, 2);
    text.Text(":0x").Hex(offset, 8).Char('.');
    WriteLine(fd, text);

    WriteRegisters(fd, crash.context);
    // Without the symbol reader the module list is left out and the frame chain is followed
    // directly.
    if (KRIsDebugHelpLoaded()) {
        WriteModules(fd);
        WriteCallStack(fd, crash.context);
    } else {
        WriteLine(fd, "DbgHelp.dll load failed. Attempting manual stack walk...");
        WriteManualStackWalk(fd, crash.context);
    }
    WriteStackData(fd, platform::ContextStackPointer(crash.context));
    WriteInstructionData(fd, pc);

    ExtraDataPoint(kMessageExtraAtEnd);
    platform::SyncAndCloseReportFile(fd);
    // Closes the report to WriteExtraLine, which would otherwise write to a descriptor that is no
    // longer ours.
    mReportFd = -1;
}

void cKRCrashReporter::HandleCrash(const platform::CrashInfo& crash) {
    // Must come before the gHandling test: that flag is already set while listeners run, so their
    // crashes would be passed on instead of being recovered here. A crash of another thread does
    // not jump.
    if (gInListener && gListenerThread == uint32_t(platform::CurrentThreadId())) {
        gInListener = 0;
        siglongjmp(gListenerJump, 1);
    }
    // A crash while one is being reported goes to the actions in place before.
    if (gHandling.exchange(true)) return;
    OpenReportFile();
    // Listeners hear of the crash even when no file could be opened; just the report itself is
    // skipped.
    Notify(kMessageBeforeReport);
    if (mReportFd >= 0) WriteReport(crash);
    Notify(kMessageAfterReport);
    // Cleared before the wait, so a crash of another thread within that second can still get a
    // report of its own.
    gHandling = false;
    platform::SafeSleepMilliseconds(kWaitBeforeEndMs);
    // With a debugger attached the handler returns instead of ending the process.
    if (KRIsDebuggerPresent()) return;
    KRTerminateProcess();
}
