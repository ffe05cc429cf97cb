/*
 * Answers questions about memory, user, host and processor by asking the kernel, the password
 * database or the CPUID instruction. The bool readers write their result only on success, and the
 * processor queries answer false on other architectures.
 */
#include "platform/SystemInfo.h"

#include <pwd.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace platform {

bool ReadPhysicalMemory(PhysicalMemory& out) {
    struct sysinfo info {};
    if (sysinfo(&info) != 0) return false;
    // The memory counts are in units of this size; a zero unit is read as one byte so that the
    // products do not become zero.
    const uint64_t unit = info.mem_unit ? info.mem_unit : 1;
    out.totalBytes = uint64_t(info.totalram) * unit;
    // Page cache and buffers are given back on demand, so they count as available.
    out.availableBytes = (uint64_t(info.freeram) + uint64_t(info.bufferram)) * unit;
    return true;
}

bool ReadUserName(std::string& out) {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf may give -1 for no fixed limit, and 16384 bytes are used then.
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_name || !*found->pw_name)
        return false;
    // Copied here because pw_name points into the local buffer.
    out = found->pw_name;
    return true;
}

bool ReadHostName(std::string& out) {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0 || !name[0]) return false;
    out = name;
    return true;
}

bool ProcessorHasWideVectors() {
#if defined(__x86_64__) || defined(__i386__)
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
#else
    return false;
#endif
}

bool ProcessorHasCarrylessMultiply() {
#if defined(__x86_64__) || defined(__i386__)
    // Both features must be present; the static keeps the first answer.
    static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
    return has;
#else
    return false;
#endif
}

bool ReadCpuid(uint32_t leaf, CpuidRegisters& out) {
#if defined(__x86_64__) || defined(__i386__)
    unsigned a, b, c, d;
    if (!__get_cpuid(leaf, &a, &b, &c, &d)) return false;
    out = {a, b, c, d};
    return true;
#else
    (void)leaf;
    (void)out;
    return false;
#endif
}

}  // namespace platform
