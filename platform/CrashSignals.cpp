/*
 * Turns fatal signals into a CrashInfo, hands it to one registered handler and then passes the
 * signal on to the action that was there before. InstallCrashSignals fills the shared state: the
 * handler, the alternate stack and the saved actions that ForwardCrash and RestoreCrashSignals
 * rely on. The remaining functions serve the handler while it runs: they read registers from the
 * signal context, look up mappings and the tracer in /proc, sleep, or end the process. They use
 * stack buffers and system calls instead of the heap.
 */
#include "platform/CrashSignals.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];
// The handler itself needs little, but the symbol reader forked from it runs on it too.
constexpr size_t kAlternateStackSize = 1u << 20;
constexpr uintptr_t kStackGuardDistance = 64 * 1024;

struct sigaction gPrevious[kSignalCount];
CrashHandler gHandler = nullptr;
bool gInstalled = false;
void* gAlternateStack = nullptr;

int IndexOfSignal(int signal) {
    for (size_t i = 0; i < kSignalCount; ++i)
        if (kSignals[i] == signal) return int(i);
    // ForwardCrash takes -1 as "no saved action" and falls back to the default one.
    return -1;
}

void OnSignal(int signal, siginfo_t* info, void* context) {
    CrashInfo crash;
    crash.signal = signal;
    crash.signalCode = info ? info->si_code : 0;
    crash.faultAddress = info ? uintptr_t(info->si_addr) : 0;
    crash.context = static_cast<const ucontext_t*>(context);
    crash.exceptionCode = ExceptionCodeOfSignal(signal, crash.signalCode, crash.faultAddress,
                                                ContextStackPointer(crash.context));
    if (gHandler) gHandler(crash);
    ForwardCrash(crash, info, context);
}

bool GiveAlternateStack() {
    // The mapping is made once and reused by later installs. sigaltstack applies to the calling
    // thread only.
    if (!gAlternateStack) {
        void* memory = mmap(nullptr, kAlternateStackSize, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) return false;
        gAlternateStack = memory;
    }
    stack_t stack{};
    stack.ss_sp = gAlternateStack;
    stack.ss_size = kAlternateStackSize;
    return sigaltstack(&stack, nullptr) == 0;
}

// A number in a line of /proc text after its key ("TracerPid:\t123").
bool ParseHex(const char*& p, const char* end, uintptr_t& value) {
    value = 0;
    const char* start = p;
    for (; p < end; ++p) {
        const char c = *p;
        // Only lower-case digits count, as /proc/self/maps prints them. From "1f-" the value is
        // 0x1f and p stops on the dash.
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) break;
        value = value * 16 + uintptr_t(digit);
    }
    // False when there was no digit at all.
    return p > start;
}

// Reads a small /proc file into the buffer; the bytes read.
size_t ReadProcFile(const char* path, char* buffer, size_t size) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    size_t total = 0;
    // A read may return less than asked, so it goes on until the buffer is full or the file ends.
    while (total < size) {
        const ssize_t n = read(fd, buffer + total, size - total);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        total += size_t(n);
    }
    close(fd);
    return total;
}

}  // namespace

bool InstallCrashSignals(CrashHandler handler) {
    // Set before the signals are hooked, so a crash during installation already finds it.
    gHandler = handler;
    if (!GiveAlternateStack()) return false;
    struct sigaction action {};
    action.sa_sigaction = OnSignal;
    // No deferral: a fault inside the handler (in a crash listener) must reach it again.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < kSignalCount; ++i) {
        struct sigaction previous {};
        if (sigaction(kSignals[i], &action, &previous) != 0) return false;
        // On a second install the action in place is OnSignal itself; saving that would make
        // ForwardCrash call it again without end.
        if (!gInstalled) gPrevious[i] = previous;
    }
    gInstalled = true;
    return true;
}

void RestoreCrashSignals() {
    if (!gInstalled) return;
    for (size_t i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &gPrevious[i], nullptr);
    gInstalled = false;
}

bool CrashSignalsInstalled() { return gInstalled; }

void ForwardCrash(const CrashInfo& crash, siginfo_t* info, void* context) {
    const int index = IndexOfSignal(crash.signal);
    const struct sigaction* previous = index >= 0 ? &gPrevious[index] : nullptr;
    // SA_SIGINFO tells which of the two handler fields is in use, so it is tested before either is
    // called.
    if (previous && (previous->sa_flags & SA_SIGINFO) && previous->sa_sigaction) {
        previous->sa_sigaction(crash.signal, info, context);
        return;
    }
    if (previous && previous->sa_handler != SIG_DFL && previous->sa_handler != SIG_IGN &&
        previous->sa_handler) {
        previous->sa_handler(crash.signal);
        return;
    }
    // The default action: a fault repeats when the handler returns; a raised signal is
    // raised again.
    signal(crash.signal, SIG_DFL);
    // A code of 0 or less means the signal was sent by a process, as with kill, so returning would
    // not bring it back. A kernel fault has a positive code and recurs when the instruction runs
    // again.
    if (crash.signal == SIGABRT || (info && info->si_code <= 0)) raise(crash.signal);
}

uint32_t ExceptionCodeOfSignal(int signal, int signalCode, uintptr_t faultAddress, uintptr_t stackPointer) {
    switch (signal) {
        case SIGSEGV: {
            // The smaller address is taken from the larger, since an unsigned difference would
            // otherwise wrap.
            const uintptr_t distance =
                faultAddress > stackPointer ? faultAddress - stackPointer : stackPointer - faultAddress;
            // A fault 8 bytes below the stack pointer counts as stack overflow; one exactly 65536
            // bytes away is already an access violation.
            return distance < kStackGuardDistance ? 0xC00000FDu : 0xC0000005u;
        }
        case SIGBUS: return signalCode == BUS_ADRALN ? 0x80000002u : 0xC0000006u;
        case SIGILL:
            return signalCode == ILL_PRVOPC || signalCode == ILL_PRVREG ? 0xC0000096u : 0xC000001Du;
        case SIGFPE:
            switch (signalCode) {
                case FPE_INTDIV: return 0xC0000094u;
                case FPE_INTOVF: return 0xC0000095u;
                case FPE_FLTDIV: return 0xC000008Eu;
                case FPE_FLTOVF: return 0xC0000091u;
                case FPE_FLTUND: return 0xC0000093u;
                case FPE_FLTRES: return 0xC000008Fu;
                case FPE_FLTSUB: return 0xC000008Cu;
                // FPE_FLTINV ends here together with codes not listed above.
                default: return 0xC0000090u;
            }
        case SIGABRT: return 0xC0000025u;
        default: return 0;
    }
}

uintptr_t ContextInstructionPointer(const ucontext_t* context) {
#if defined(__x86_64__)
    // The handler may be given no context; 0 then stands for an unknown address.
    return context ? uintptr_t(context->uc_mcontext.gregs[REG_RIP]) : 0;
#else
    return 0;
#endif
}

uintptr_t ContextStackPointer(const ucontext_t* context) {
#if defined(__x86_64__)
    return context ? uintptr_t(context->uc_mcontext.gregs[REG_RSP]) : 0;
#else
    return 0;
#endif
}

uintptr_t ContextFramePointer(const ucontext_t* context) {
#if defined(__x86_64__)
    return context ? uintptr_t(context->uc_mcontext.gregs[REG_RBP]) : 0;
#else
    return 0;
#endif
}

bool FindMemoryMapping(uintptr_t address, MemoryMapping& out) {
    const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // Lines are read in chunks; a line cut at the chunk's end is moved to its front.
    char chunk[4096];
    size_t held = 0;
    bool found = false;
    for (;;) {
        // New bytes go behind the held start of a cut line, so the line is whole when it is
        // parsed.
        const ssize_t n = read(fd, chunk + held, sizeof chunk - held);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        held += size_t(n);
        size_t lineStart = 0;
        for (size_t i = 0; i < held; ++i) {
            if (chunk[i] != '\n') continue;
            const char* p = chunk + lineStart;
            const char* end = chunk + i;
            // Moved on before the checks, so a line they reject is dropped as well.
            lineStart = i + 1;
            uintptr_t start = 0, stop = 0;
            if (!ParseHex(p, end, start) || p >= end || *p++ != '-' || !ParseHex(p, end, stop)) continue;
            // The end is exclusive: with "1000-3000 rw-p", address 0x2fff matches and 0x3000 does
            // not. p now stands on the space, and the length test covers the reads of p[1] and
            // p[2].
            if (address < start || address >= stop || end - p < 3) continue;
            out.start = start;
            out.end = stop;
            out.readable = p[1] == 'r';
            out.writable = p[2] == 'w';
            found = true;
            break;
        }
        if (found) break;
        // What remains is the unfinished last line; source and target may overlap, hence memmove.
        held -= lineStart;
        std::memmove(chunk, chunk + lineStart, held);
        // With a full buffer the next read would ask for 0 bytes, and its result of 0 would look
        // like the end of the file.
        if (held == sizeof chunk) held = 0;  // a line longer than the chunk: skipped
    }
    close(fd);
    return found;
}

bool TracerAttached() {
    char status[4096];
    // One byte is kept back for the terminator that strstr and the loop below need.
    const size_t length = ReadProcFile("/proc/self/status", status, sizeof status - 1);
    status[length] = 0;
    const char* key = std::strstr(status, "TracerPid:");
    if (!key) return false;
    // The key is 10 characters long. A process id of 0 means no tracer, so one digit other than 0
    // settles it: "120" returns at the 1.
    for (const char* p = key + 10; *p && *p != '\n'; ++p)
        if (*p >= '1' && *p <= '9') return true;
    return false;
}

void TerminateProcessNow(int exitCode) {
    // With the default actions back, a crash from here on ends the process instead of entering
    // OnSignal again.
    for (int signal : kSignals) ::signal(signal, SIG_DFL);
    _exit(exitCode);
}

void SafeSleepMilliseconds(uint32_t milliseconds) {
    // 1500 becomes 1 second and 500000000 nanoseconds, which keeps the second field below one full
    // second as nanosleep requires.
    timespec remaining{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {}
}

}  // namespace platform
