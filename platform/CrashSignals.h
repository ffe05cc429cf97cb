#pragma once
#include <cstddef>
#include <cstdint>
#include <csignal>
#include <ucontext.h>

// Catches the signals of a crashing program (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) on
// an alternate stack and hands them, as the exception codes of the Windows form, to one
// handler. Everything here that a handler may call is async-signal-safe.
namespace platform {

struct CrashInfo {
    int signal = 0;
    int signalCode = 0;
    uint32_t exceptionCode = 0;
    uintptr_t faultAddress = 0;
    const ucontext_t* context = nullptr;
};

// Returns only when the crash was passed on (the caller then returns from the signal).
using CrashHandler = void (*)(const CrashInfo& crash);

// Installs the handler for the crash signals on an alternate stack (given to the calling
// thread) and keeps the actions that were in place; a second call keeps the first saved
// actions. False when the system refused.
bool InstallCrashSignals(CrashHandler handler);
// Puts the saved actions back; nothing when not installed.
void RestoreCrashSignals();
bool CrashSignalsInstalled();
// Passes a crash on to the action saved at installation (called from the handler): a
// handler function is called; the default action is restored and the signal raised again
// when it returns to the faulting code.
void ForwardCrash(const CrashInfo& crash, siginfo_t* info, void* context);

// The Windows exception code of a signal: access violation, misalignment, in-page error,
// illegal or privileged instruction, the integer and floating-point faults, stack overflow
// (a fault within a stack-guard distance of the stack pointer) and, for SIGABRT, a
// non-continuable exception.
uint32_t ExceptionCodeOfSignal(int signal, int signalCode, uintptr_t faultAddress, uintptr_t stackPointer);

// The program counter, stack pointer and frame pointer of a signal context.
uintptr_t ContextInstructionPointer(const ucontext_t* context);
uintptr_t ContextStackPointer(const ucontext_t* context);
uintptr_t ContextFramePointer(const ucontext_t* context);

// The memory mapping holding an address, read from /proc/self/maps.
struct MemoryMapping {
    uintptr_t start = 0;
    uintptr_t end = 0;
    bool readable = false;
    bool writable = false;
};
bool FindMemoryMapping(uintptr_t address, MemoryMapping& out);

// Whether a tracer (debugger) is attached, from /proc/self/status.
bool TracerAttached();
// Ends the process at once with the exit code, putting the default crash actions back.
[[noreturn]] void TerminateProcessNow(int exitCode);
// Sleeps for the milliseconds (interrupted sleeps go on).
void SafeSleepMilliseconds(uint32_t milliseconds);

}  // namespace platform
