#pragma once
#include "framework/com/KRUnknown.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>

class cIKROStream;
class cIKRString;
class cIKRLogFilter;
class cIKRLogReporter;

// Log levels: a lower number is more severe; a threshold admits every level up to itself.
inline constexpr int32_t kKRLogNone = 0;
inline constexpr int32_t kKRLogError = 2;
inline constexpr int32_t kKRLogWarning = 3;
inline constexpr int32_t kKRLogAlways = 4;
inline constexpr int32_t kKRLogInfo = 5;
inline constexpr int32_t kKRLogDebug = 6;
inline constexpr int32_t kKRLogAll = 7;

// The reserved group words of filters: the level of groups without an entry of their
// own, and the ceiling for every group.
inline constexpr const char* kKRLogNoGroup = "NoGroup";
inline constexpr const char* kKRLogAnyGroup = "AnyGroup";

// Called by EnumGroupNames once per registered group.
using tKRLogGroupCallback = void (*)(void* context, const char* group);

// The log service: the framework's one sink for diagnostic text. A logging call names a
// group and a level; the service makes a record and hands it to every reporter whose
// filter accepts it. Found through the framework with kServiceID. Names of reporters,
// filters and formatters compare without case.
class cIKRLogService : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x09b69c46;
    static constexpr uint32_t kServiceID = 0x09b69c4e;

    // "NONE", "ERROR", "WARNING", "ALWAYS", "INFO", "DEBUG", "ALL"; "" for any other level.
    virtual const char* GetLevelName(int32_t level) = 0;
    // The first level name found inside the text (without case), in the order ERROR,
    // WARNING, ALWAYS, INFO, DEBUG, NONE, ALL; -1 when none is found or text is null.
    virtual int32_t GetLevelFromName(const char* text) = 0;
    // Adds or replaces a named format (a null format is ignored).
    virtual void AddPreset(const char* name, const char* format) = 0;
    // Appends a new formatter unless one of that name exists.
    virtual void AddFormatter(const char* name) = 0;
    virtual void SetFormatterPreset(const char* formatter, int32_t level, const char* preset) = 0;
    // Records above the service level are refused before any reporter is asked.
    virtual void SetLevel(int32_t level) = 0;
    // Sets the group's level on every filter whose name matches the wildcard pattern
    // ("*", "?", without case); true when one matched.
    virtual bool SetFilterGroupLevel(const char* filterPattern, const char* group, int32_t level) = 0;
    // The filter of that name, made and appended when absent. No reference is added: the
    // service keeps it.
    virtual cIKRLogFilter* AddFilter(const char* name) = 0;
    // Names and enables the reporter, giving it a filter and formatter addressable by its
    // name; false when the name is taken.
    virtual bool AddReporter(const char* name, cIKRLogReporter* reporter) = 0;
    // The named reporter with a reference added.
    virtual bool GetReporter(const char* name, cIKRLogReporter** out) = 0;
    virtual bool RemoveReporter(const char* name) = 0;
    virtual void RemoveAllReporters() = 0;
    virtual void SetReporterEnabled(const char* name, bool enabled) = 0;
    // A name that matches no filter (formatter) leaves the reporter without one.
    virtual void SetReporterFilter(const char* reporter, const char* filter) = 0;
    virtual void SetReporterFormatter(const char* reporter, const char* formatter) = 0;
    virtual void SetReporterFlushInterval(const char* name, int32_t interval) = 0;
    virtual void SetReporterSynch(const char* name, bool synch) = 0;
    // Sets the group's level on the filter of every reporter whose name matches.
    virtual bool SetReporterGroupLevel(const char* reporterPattern, const char* group, int32_t level) = 0;
    virtual bool AddStreamReporter(const char* name, cIKROStream* stream) = 0;
    virtual bool AddFileReporter(const char* name, const char* path, bool append,
                                 bool openOnFirstEntry) = 0;
    // "Logs/log.txt" becomes "Logs/log 2006.01.31 14.05.09.000.txt": the moment the
    // service was made.
    virtual void MakeTimestampedFileName(cIKRString& name) = 0;
    // The whole configuration as a settings script of the log commands.
    virtual void WriteConfig(cIKROStream* stream) = 0;
    virtual void EnumGroupNames(void* context, tKRLogGroupCallback callback) = 0;
    virtual void SetFrameNumber(int32_t frame) = 0;
    // Whether a record of this group and level would reach any reporter.
    virtual bool IsEnabled(const char* group, int32_t level) = 0;
    // Logs one record. args null: the format is the message as it stands (no expansion).
    virtual void Log(const char* file, int32_t line, const char* group, int32_t level,
                     const char* format, va_list* args) = 0;
    virtual void UpdateReporters() = 0;
};

// The name of a level as configuration text and the %L token show it ("" for 1 and any
// level without a name), and the level a text names (see GetLevelFromName).
const char* KRLogLevelName(int32_t level);
int32_t KRLogLevelFromName(const char* text);

// Every change that can alter which records a reporter accepts (levels, filters,
// reporters) advances this process-wide number, so that cached answers are dropped.
void KRLogConfigChanged();
// Read inline: every log call, enabled or not, asks it.
extern std::atomic<uint64_t> gKRLogConfigGeneration;
inline uint64_t KRLogConfigGeneration() { return gKRLogConfigGeneration.load(std::memory_order_acquire); }
