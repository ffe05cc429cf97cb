#pragma once
#include <cstdint>
#include <string>

// Facts about the machine and the logged-on user, read from the host system.
namespace platform {

struct PhysicalMemory {
    uint64_t totalBytes = 0;
    uint64_t availableBytes = 0;
};

// Total and available physical memory (sysinfo). Async-signal-safe.
bool ReadPhysicalMemory(PhysicalMemory& out);
// The logged-on user's name (the password entry of the real user id), false when unknown.
bool ReadUserName(std::string& out);
// The machine's host name, false when the system gives none.
bool ReadHostName(std::string& out);

// One processor identification leaf; false when the processor has no identification
// instruction or does not report that leaf.
struct CpuidRegisters {
    uint32_t a = 0, b = 0, c = 0, d = 0;
};
bool ReadCpuid(uint32_t leaf, CpuidRegisters& out);
// Whether the processor runs 256-bit integer vector code (AVX2); asked once per process.
// Code compiled for it is taken only where this answers true.
bool ProcessorHasWideVectors();
// Whether the processor multiplies 64-bit polynomials without carries (PCLMULQDQ, with
// SSSE3 byte shuffles); asked once per process.
bool ProcessorHasCarrylessMultiply();

}  // namespace platform
