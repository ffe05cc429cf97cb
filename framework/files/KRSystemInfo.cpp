/*
 * Answers questions about the running program and its machine: version strings, system version,
 * memory, user and computer names, processor identity and clock speed. The version strings come
 * from a table that the program registers before it creates a cKRVersionInfo. The name functions
 * fetch the system's answer and leave the choice between it and the fallback to separate
 * functions. The speed measurement builds on the processor type and feature queries, which decide
 * whether it counts time-stamp cycles or times a loop of known cost.
 */
#include "framework/files/KRSystemInfo.h"

#include "framework/text/KRSystemShims.h"
#include "platform/CycleCounter.h"
#include "platform/SystemInfo.h"
#include "platform/ThreadControl.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

namespace {

// Just the pointer is kept, so the table must outlive the cKRVersionInfo objects that took it.
std::atomic<const sKRVersionTable*> gVersionTable{nullptr};
// Once a vendor other than "GenuineIntel" has been seen this stays set, and KRGetProcessorType
// adds its bit from then on.
std::atomic<bool> gNotIntel{false};

constexpr uint32_t kTimeStampCounterFeature = 1u << 4;
constexpr uint32_t kLoopPasses = 4000;
constexpr uint32_t kMaxClocks = 150;
constexpr uint32_t kMaxFamily = 11;
constexpr int kPriorityNormal = 3;
constexpr int kPriorityTimeCritical = 6;
// Indexed by family. Families 0 to 2 have no cost listed, and a cost of 0 gives a speed of 0.
constexpr uint32_t kLoopCycles[kMaxFamily + 1] = {0, 0, 0, 115, 47, 43, 38, 38, 38, 38, 38, 38};
constexpr size_t kNameBuffer = 512;

}  // namespace

void KRSetVersionTable(const sKRVersionTable* table) { gVersionTable = table; }

// The table is picked up here once: a later KRSetVersionTable does not reach an object that
// already exists.
cKRVersionInfo::cKRVersionInfo() : mTable(gVersionTable.load()) { KRGetModuleFileName(mModulePath); }

// Can be called repeatedly: after the first success it returns at once. Query calls it, so callers
// need not.
bool cKRVersionInfo::Load() {
    if (mBlock) return true;
    if (!mTable || !mTable->hasTranslation) return false;
    mBlock = mTable;
    mTranslation = &mBlock->language;
    return true;
}

bool cKRVersionInfo::Query(const char* key, cIKRString& out) {
    // Emptied first, so a failed query leaves an empty string and not the caller's old text.
    out.AssignCString("");
    if (!Load() || !mBlock->strings) return false;
    for (const sKRVersionString* s = mBlock->strings; s->key; ++s) {
        // Keys must match exactly, case included. An entry with a null value is passed over and
        // the search goes on.
        if (std::strcmp(s->key, key) == 0 && s->value) {
            out.AssignCString(s->value);
            return true;
        }
    }
    return false;
}

bool cKRVersionInfo::GetFileDescription(cIKRString& out) { return Query("FileDescription", out); }
bool cKRVersionInfo::GetFileVersion(cIKRString& out) { return Query("FileVersion", out); }
bool cKRVersionInfo::GetDebugVersion(cIKRString& out) { return Query("Debug Version", out); }
bool cKRVersionInfo::GetModulePath(cIKRString& out) {
    out = mModulePath;
    return true;
}

// 0x00000105 gives "Windows NT 5.1"; 0x80000A04 has bit 31 set and gives "Windows 4.10".
void KRFormatSystemVersion(uint32_t versionWord, cIKRString& out) {
    const unsigned major = versionWord & 0xFF;
    const unsigned minor = (versionWord >> 8) & 0xFF;
    if (versionWord & 0x80000000u)
        out.Sprintf("Windows %u.%u", major, minor);
    else
        out.Sprintf("Windows NT %u.%u", major, minor);
}

bool KRGetSystemVersionText(cIKRString& out) {
    KRFormatSystemVersion(kKRSystemVersionWord, out);
    return true;
}

uint32_t KRMegabytesRoundedUp(uint64_t bytes) {
    const uint32_t megabytes = uint32_t(bytes >> 20);
    // The part below a whole megabyte is already dropped. 1022 becomes 1021 | 3 = 1023, plus 1 =
    // 1024, while 1024 stays as it is. Zero wraps around twice and stays 0.
    return ((megabytes - 1) | 3) + 1;
}

bool KRGetMemoryStatus(uint32_t& totalMB, uint32_t& freeMB) {
    platform::PhysicalMemory memory;
    platform::ReadPhysicalMemory(memory);
    totalMB = KRMegabytesRoundedUp(memory.totalBytes);
    freeMB = KRMegabytesRoundedUp(memory.availableBytes);
    return true;
}

bool KRChooseUserName(const std::string* systemName, cIKRString& out, const char* fallback) {
    // A name of 512 bytes or more is refused, not cut, and counts as a failure like an empty one.
    if (systemName && !systemName->empty() && systemName->size() < kNameBuffer) {
        out.AssignCString(systemName->c_str());
        return true;
    }
    out.AssignCString(fallback ? fallback : "");
    return false;
}

bool KRChooseComputerName(const std::string* systemName, cIKRString& out, const char* fallback) {
    if (systemName && !systemName->empty() && systemName->size() < kNameBuffer) {
        out.AssignCString(systemName->c_str());
        return true;
    }
    out.AssignCString(fallback ? fallback : "localhost");
    return false;
}

bool KRGetUserName(cIKRString& out, const char* fallback) {
    std::string name;
    return KRChooseUserName(platform::ReadUserName(name) ? &name : nullptr, out, fallback);
}

bool KRGetComputerName(cIKRString& out, const char* fallback) {
    std::string name;
    return KRChooseComputerName(platform::ReadHostName(name) ? &name : nullptr, out, fallback);
}

namespace {

// Vendor text of leaf 0 (registers B, D, C), or false when the processor can't say.
bool ReadVendor(char (&vendor)[13]) {
    platform::CpuidRegisters r;
    if (!platform::ReadCpuid(0, r)) return false;
    // The register order B, D, C spells the name: "Genu", "ineI", "ntel".
    std::memcpy(vendor, &r.b, 4);
    std::memcpy(vendor + 4, &r.d, 4);
    std::memcpy(vendor + 8, &r.c, 4);
    vendor[12] = 0;
    return true;
}

}  // namespace

uint16_t KRGetProcessorVendorChars(char* buffer, uint32_t size) {
    char vendor[13];
    const bool known = ReadVendor(vendor);
    const char* text = known ? vendor : "Unknown";
    const size_t length = std::min<size_t>(std::strlen(text), size);
    std::memcpy(buffer, text, length);
    // The terminator is written just when there is room: "GenuineIntel" in a 12-byte buffer gets
    // none, so such a caller must go by the length.
    if (length < size) buffer[length] = 0;
    return known ? 1 : 0;
}

bool KRGetProcessorVendor(cIKRString& out) {
    char vendor[13];
    if (!ReadVendor(vendor)) {
        out.AssignCString("");
        return false;
    }
    out.AssignCString(vendor);
    return true;
}

uint32_t KRGetProcessorFeatures() {
    platform::CpuidRegisters r;
    // Without leaf 1 no feature is reported, which sends the speed measurement to the timing loop.
    return platform::ReadCpuid(1, r) ? r.d : 0;
}

uint16_t KRGetProcessorType() {
    char vendor[13];
    uint16_t type = 0xFFFF;
    platform::CpuidRegisters leaf0;
    if (ReadVendor(vendor) && platform::ReadCpuid(0, leaf0)) {
        if (std::strcmp(vendor, "GenuineIntel") != 0) gNotIntel = true;
        platform::CpuidRegisters leaf1;
        // The family is bits 8 to 11 of register A: 0x000306A9 gives 6. The extended family is not
        // added, so 15 is the highest result.
        if (leaf0.a >= 1 && platform::ReadCpuid(1, leaf1)) type = uint16_t((leaf1.a >> 8) & 0xF);
    }
    if (gNotIntel) type |= kKRProcessorNotIntel;
    return type;
}

uint32_t KRLoopCyclesOfFamily(uint32_t family) { return kLoopCycles[std::min(family, kMaxFamily)]; }

namespace {

// kLoopPasses passes of a bit scan and a decrement; its cost per pass is known per family.
[[gnu::noinline]] void RunTimingLoop() {
#if defined(__x86_64__) || defined(__i386__)
    // The assembly is volatile so that the loop is kept although its result is unused. The
    // early-clobber mark on bit keeps it out of value's register, which each pass reads again.
    uint32_t passes = kLoopPasses;
    uint32_t value = 0x80000000u;
    uint32_t bit = 0;
    asm volatile(
        "1:\n\t"
        "bsf %2, %1\n\t"
        "dec %0\n\t"
        "jnz 1b"
        : "+r"(passes), "=&r"(bit)
        : "r"(value)
        : "cc");
#else
    for (volatile uint32_t passes = kLoopPasses; passes; --passes) {}
#endif
}

// Takes three samples of about 50 ms each (a twentieth of the counter's frequency), waiting in a
// busy loop.
sKRFrequency MeasureByCounter() {
    const uint64_t frequency = platform::PerformanceFrequency();
    if (frequency == 0) return {};
    sKRFrequency samples[3];
    for (sKRFrequency& sample : samples) {
        platform::ApplyCurrentThreadPriority(kPriorityTimeCritical);
        std::this_thread::yield();
        const uint64_t t0 = platform::ReadPerformanceCounter();
        const uint64_t t1 = platform::ReadPerformanceCounter();
        const uint64_t s0 = platform::ReadCycleCounter();
        uint64_t t2 = t1;
        while (t2 < t1 + frequency / 20) t2 = platform::ReadPerformanceCounter();
        const uint64_t s1 = platform::ReadCycleCounter();
        platform::ApplyCurrentThreadPriority(kPriorityNormal);
        // t1 - t0 is the cost of reading the counter; half of it is taken off the measured span.
        const int64_t ticks = int64_t(t2 - t1) - int64_t(t1 - t0) / 2;
        sample.cycles = uint32_t(s1 - s0);
        sample.elapsed = uint32_t(ticks > 0 ? ticks : 0);
        // Cycles per microsecond are MHz: 150,000,000 cycles in 50,000,000 ticks of a 1 GHz
        // counter give 3000. A sample without ticks keeps frequency 0, which avoids dividing by
        // zero.
        if (ticks > 0) {
            // Cycles are taken in 64 bits: 50 ms of a fast clock overflow 32.
            sample.rawFrequency = sample.frequency =
                uint32_t((s1 - s0) * frequency / (uint64_t(ticks) * 1000000u));
        }
    }
    std::sort(std::begin(samples), std::end(samples),
              [](const sKRFrequency& a, const sKRFrequency& b) { return a.frequency < b.frequency; });
    // The median, so one disturbed sample can't decide the result.
    return samples[1];
}

sKRFrequency MeasureByLoop(uint32_t cycles) {
    const uint64_t frequency = platform::PerformanceFrequency();
    if (frequency == 0) return {};
    uint64_t smallest = UINT64_MAX;
    for (int i = 0; i < 10; ++i) {
        const uint64_t start = platform::ReadPerformanceCounter();
        RunTimingLoop();
        // An interruption can only lengthen a run, so the shortest of ten is closest to the true
        // cost.
        smallest = std::min(smallest, platform::ReadPerformanceCounter() - start);
    }
    // 64-bit: with a nanosecond counter the 32-bit product overflows after 43 us.
    const uint64_t divisor = frequency / 10;
    const uint64_t scaled = smallest * 100000u;
    uint32_t micros = uint32_t(scaled / divisor);
    // Rounds to the nearest microsecond: 51,200 ticks at 1 GHz are 51.2, so 51. With 152,000
    // cycles that makes 2980 MHz.
    if (scaled % divisor > divisor / 2) ++micros;
    sKRFrequency record;
    record.cycles = cycles;
    record.elapsed = micros;
    if (micros) {
        record.rawFrequency = cycles / micros;
        record.frequency = record.rawFrequency + (cycles % micros > micros / 2 ? 1 : 0);
    }
    return record;
}

}  // namespace

sKRFrequency KRMeasureProcessorSpeed(uint32_t clocks) {
    const uint16_t type = KRGetProcessorType();
    const uint32_t features = KRGetProcessorFeatures();
    // An unreported type, 0xFFFF, loses its top bit and is clamped to family 11, so it is still
    // measured.
    const uint32_t family = std::min<uint32_t>(type & ~kKRProcessorNotIntel, kMaxFamily);
    // The limit is applied before multiplying: clocks of 200 count as 150, or 600,000 cycles in
    // all.
    const uint32_t cycles = clocks > 0 ? std::min(clocks, kMaxClocks) * kLoopPasses
                                       : KRLoopCyclesOfFamily(family) * kLoopPasses;
    if ((features & kTimeStampCounterFeature) && clocks == 0) return MeasureByCounter();
    if (family >= 3 || (type & kKRProcessorNotIntel)) return MeasureByLoop(cycles);
    return {};
}

// Nothing is cached: each call measures anew, which takes at least 150 ms by the counter.
uint32_t KRGetProcessorSpeed() { return KRMeasureProcessorSpeed(0).frequency; }
