#pragma once
#include "framework/text/KRString.h"

#include <cstdint>
#include <string>

// The program's version table, compiled in by the program that owns it: a translation
// (language, code page) and the version strings by key. A table without translation
// answers no query.
struct sKRVersionString {
    const char* key;
    const char* value;
};
struct sKRVersionTable {
    bool hasTranslation;
    uint16_t language;
    uint16_t codePage;
    const sKRVersionString* strings;  // ends at a null key
};
// Makes the table the running program's version resource (null: none).
void KRSetVersionTable(const sKRVersionTable* table);

// The running program's version resource.
class cKRVersionInfo {
public:
    cKRVersionInfo();
    bool Load();
    bool GetFileDescription(cIKRString& out);
    bool GetFileVersion(cIKRString& out);
    bool GetDebugVersion(cIKRString& out);
    bool GetModulePath(cIKRString& out);

private:
    bool Query(const char* key, cIKRString& out);

    const sKRVersionTable* mTable = nullptr;
    cKRString mModulePath;
    const sKRVersionTable* mBlock = nullptr;
    const uint16_t* mTranslation = nullptr;
};

// The version the system reports in the Windows form: major in the lowest byte, minor in
// the next, bit 31 set for the old 9x family. This system answers an NT-family version.
inline constexpr uint32_t kKRSystemVersionWord = 0x00000105;  // NT 5.1
bool KRGetSystemVersionText(cIKRString& out);
void KRFormatSystemVersion(uint32_t versionWord, cIKRString& out);

// Physical memory in megabytes, each raised to the next multiple of 4.
bool KRGetMemoryStatus(uint32_t& totalMB, uint32_t& freeMB);
uint32_t KRMegabytesRoundedUp(uint64_t bytes);

// The user and computer names; on failure the fallback (or, without one, an empty name and
// "localhost") and false. The second forms take the system's answer (null: it failed).
bool KRGetUserName(cIKRString& out, const char* fallback = nullptr);
bool KRGetComputerName(cIKRString& out, const char* fallback = nullptr);
bool KRChooseUserName(const std::string* systemName, cIKRString& out, const char* fallback);
bool KRChooseComputerName(const std::string* systemName, cIKRString& out, const char* fallback);

// The processor's identification.
uint16_t KRGetProcessorVendorChars(char* buffer, uint32_t size);
bool KRGetProcessorVendor(cIKRString& out);
uint32_t KRGetProcessorFeatures();
// The family, bit 15 set when the vendor is not "GenuineIntel"; 0xFFFF when the family is
// not reported.
uint16_t KRGetProcessorType();
inline constexpr uint16_t kKRProcessorNotIntel = 0x8000;

struct sKRFrequency {
    uint32_t cycles = 0;
    uint32_t elapsed = 0;
    uint32_t rawFrequency = 0;
    uint32_t frequency = 0;  // MHz
};
// The clock frequency: with clocks > 0 (cycles of one timing-loop pass, at most 150) or
// without a time-stamp counter, by timing a loop of known cost; otherwise by counting
// time-stamp cycles against the performance counter.
sKRFrequency KRMeasureProcessorSpeed(uint32_t clocks);
uint32_t KRGetProcessorSpeed();
// Cycles of one pass of the timing loop per processor family (families above 11 as 11).
uint32_t KRLoopCyclesOfFamily(uint32_t family);
