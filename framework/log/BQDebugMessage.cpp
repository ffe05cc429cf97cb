#include "framework/log/BQDebugMessage.h"

#include "framework/com/KRAutoRef.h"
#include "framework/files/KRDebugStream.h"
#include "framework/log/DebugMessageRouting.h"
#include "framework/log/KRLog.h"
#include "platform/DebugOutput.h"
#include "platform/Environment.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

constexpr size_t kMessageBufferSize = 1024;

// The framework debug level last seen; 0 until first seen. Any thread may refresh it
// with the same value, so a relaxed atomic word is all it needs.
std::atomic<int32_t> gDebugLevel{0};

// Messages formatted for printing so far; tests read it to see that a hidden one cost nothing.
std::atomic<uint64_t> gFormatCount{0};

// Formats into a 1,024-byte buffer; longer output is cut to 1,023 bytes.
void FormatMessage(char (&buffer)[kMessageBufferSize], const char* format, va_list args) {
    gFormatCount.fetch_add(1, std::memory_order_relaxed);
    va_list copy;
    va_copy(copy, args);
    const int written = std::vsnprintf(buffer, sizeof(buffer), format, copy);
    va_end(copy);
    if (written < 0) buffer[0] = 0;
}

// Reads an environment variable into a buffer of size bytes: the length when the value
// and its terminating zero fit, otherwise 0 with the value cut to size - 1 characters
// (unless cut is false, when nothing is copied). 0 when the variable is not set.
size_t ReadVariable(const char* name, char* buffer, size_t size, bool cut) {
    buffer[0] = 0;
    const std::optional<std::string> value = platform::GetEnvironmentValue(name);
    if (!value) return 0;
    if (value->size() < size) {
        std::memcpy(buffer, value->c_str(), value->size() + 1);
        return value->size();
    }
    if (cut) {
        std::memcpy(buffer, value->data(), size - 1);
        buffer[size - 1] = 0;
    }
    return 0;
}

// Message levels 0-7 stand for a log level of their own; 8-15 have none.
int32_t LogLevelForMessageLevel(int32_t messageLevel) {
    switch (messageLevel) {
        case 0: case 1: case 2: case 6: return 2;  // error
        case 3: return 3;                          // warning
        case 4: return 6;                          // debug
        case 5: case 7: return 5;                  // info
        default: return -1;
    }
}

// Hands the message to the log service when it runs. Returns true when the service took
// it, so the caller does not print it again.
bool RunLogHook(int32_t logLevel, int32_t messageLevel, const char* group, const char* format,
                va_list* args, const char* sourcePath, int32_t line) {
    if (logLevel == -1) logLevel = LogLevelForMessageLevel(messageLevel);
    return KRDebugMessageToLogService(sourcePath, line, group, logLevel, format, args);
}

// Prints through the framework's first or second output stream, or the debugger.
void PrintMessage(bool firstStream, const char* text, const char* sourcePath, int32_t line) {
    KRDebugOutput(KRDebugMessageStream(firstStream), text, sourcePath, line);
}

// The environment's debug level, read when the environment has changed since the last
// read (every message asks, and most are traces below the level), in one word: the change
// count it was read at (high 31 bits), whether it sets the level (bit 32), the level.
constexpr uint64_t kEnvironmentLevelSet = uint64_t(1) << 32;
constexpr int kEnvironmentLevelCountShift = 33;
constexpr uint64_t kEnvironmentLevelUnread = ~uint64_t(0);
std::atomic<uint64_t> gEnvironmentLevel{kEnvironmentLevelUnread};

uint64_t EnvironmentLevel() {
    const uint64_t changes = platform::EnvironmentChangeCount() << kEnvironmentLevelCountShift;
    const uint64_t kept = gEnvironmentLevel.load(std::memory_order_relaxed);
    if (kept != kEnvironmentLevelUnread && (kept & ~(kEnvironmentLevelSet | 0xffffffffu)) == changes) return kept;
    uint64_t seen = changes;
    char value[16];
    const size_t length = ReadVariable("KRFRAMEWORK_DEBUG_LEVEL", value, sizeof(value), false);
    if (length >= 1 && length <= 15) {
        const int32_t parsed = static_cast<int32_t>(std::strtol(value, nullptr, 10));
        // The default level 2 is never taken from the environment: it leaves the kept one.
        if (parsed != 2) seen |= kEnvironmentLevelSet | uint32_t(parsed);
    }
    gEnvironmentLevel.store(seen, std::memory_order_relaxed);
    return seen;
}

// Refreshes the kept debug level from the framework, or from the environment without one.
int32_t RefreshDebugLevel() {
    int32_t level = 0;
    if (KRDebugMessageFrameWorkLevel(&level)) {
        gDebugLevel.store(level, std::memory_order_relaxed);
        return level;
    }
    const uint64_t seen = EnvironmentLevel();
    if (seen & kEnvironmentLevelSet) gDebugLevel.store(int32_t(uint32_t(seen)), std::memory_order_relaxed);
    return gDebugLevel.load(std::memory_order_relaxed);
}

// Without the log service a trace (a record at the debug log level) is printed only when
// someone asked for debug output: the debug level, as Emit reads it, is above 0. Errors,
// warnings and information print as before.
bool PrintedWithoutLogService(int32_t logLevel, int32_t messageLevel) {
    if (logLevel == -1) logLevel = LogLevelForMessageLevel(messageLevel);
    if (logLevel < kKRLogDebug) return true;
    return RefreshDebugLevel() > 0;
}

}  // namespace

cBQDebugMessage::cBQDebugMessage(int32_t level, const char* sourcePath, int32_t line)
    : mSourcePath(sourcePath), mLine(line), mFlags(FlagsForLevel(level)) {}

uint32_t cBQDebugMessage::FlagsForLevel(int32_t level) {
    const uint32_t l = static_cast<uint32_t>(level) & 15;
    uint32_t flags = l * 16 + kFlagPrint + kFlagLocation;
    if (l == 8) return flags;
    if (l == 4 || l == 5) flags &= ~kFlagLocation;
    if (l == 4 || l == 5 || l == 7) flags |= kFlagFirstStream;
    if (l == 0 || l == 1 || l == 2 || l == 6) flags |= kFlagDialog;
    return flags;
}

uint64_t cBQDebugMessage::GetFormatCount() { return gFormatCount.load(std::memory_order_relaxed); }

int32_t cBQDebugMessage::GetDebugLevel() { return gDebugLevel.load(std::memory_order_relaxed); }

void cBQDebugMessage::SetDebugLevel(int32_t level) {
    gDebugLevel.store(level, std::memory_order_relaxed);
}

int32_t cBQDebugMessage::Printf(const char* format, ...) {
    if (!format) return 0;
    char buffer[kMessageBufferSize];
    va_list args;
    va_start(args, format);
    FormatMessage(buffer, format, args);
    va_end(args);
    return Emit(buffer);
}

int32_t cBQDebugMessage::Log(const char* group, int32_t logLevel, const char* format, ...) {
    if (!format) return 0;
    va_list args;
    va_start(args, format);
    LogV(group, logLevel, format, args);
    va_end(args);
    return 0;
}

int32_t cBQDebugMessage::LogV(const char* group, int32_t logLevel, const char* format,
                              va_list args) {
    if (!format) return 0;
    try {
        va_list forService;
        va_copy(forService, args);
        const bool taken = RunLogHook(logLevel, GetLevel(), group, format, &forService,
                                      mSourcePath, mLine);
        va_end(forService);
        if (!taken && PrintedWithoutLogService(logLevel, GetLevel())) {
            char buffer[kMessageBufferSize];
            FormatMessage(buffer, format, args);
            PrintMessage((GetFlags() & kFlagFirstStream) != 0, buffer, mSourcePath, mLine);
        }
    } catch (...) {
        platform::WriteDebuggerText(format);
    }
    return 0;
}

int32_t cBQDebugMessage::Emit(const char* text) {
    const uint32_t flags = GetFlags();
    if (!text || (flags & (kFlagDialog | kFlagPrint)) == 0) return kContinue;
    try {
        const char* location = (flags & kFlagLocation) ? mSourcePath : nullptr;
        const int32_t debugLevel = RefreshDebugLevel();
        if (debugLevel <= 0) return kContinue;
        bool print = (flags & kFlagPrint) != 0;
        const bool dialog = debugLevel >= 2 && (flags & kFlagDialog) != 0;

        if (RunLogHook(-1, GetLevel(), "ASSERT", text, nullptr, mSourcePath, mLine)) print = false;
        if (print) PrintMessage((flags & kFlagFirstStream) != 0, text, location, mLine);

        if (!dialog) return kContinue;
        cIKRFrameWork* framework = KRDebugMessageFrameWork();
        const int32_t answer = framework ? KRFrameworkAssertDialog(framework, text, location, mLine)
                                         : KRAssertDialog(0, text, location, mLine);
        if (answer == kIgnore) mFlags.fetch_and(~(kFlagDialog | kFlagPrint), std::memory_order_relaxed);
        return answer;
    } catch (...) {
        platform::WriteDebuggerText(text);
        return kContinue;
    }
}

void KRDebugOutput(cIKROStream* stream, const char* text, const char* sourcePath, int32_t line) {
    if (!text) return;
    char buffer[kMessageBufferSize];
    const char* output = text;
    if (sourcePath) {
        std::snprintf(buffer, sizeof(buffer), "%s (%d): %s", sourcePath, line, text);
        output = buffer;
    }
    if (!KRDebugMessageWriteToStream(stream, output)) {
        cKRAutoRef<cKRDebugOStream> debugger(new cKRDebugOStream());
        debugger->WriteCString(output);
    }

    char path[512];
    const size_t pathLength = ReadVariable("BQSTD_OUTPUT_FILE_PATH", path, sizeof(path), false);
    if (pathLength < 1 || pathLength > 511) return;
    char prefix[128];
    ReadVariable("BQSTD_OUTPUT_PREFIX", prefix, sizeof(prefix), true);
    platform::AppendTextToFile(path, prefix, output);
}

void KRDebugBreak() { platform::BreakOrAbort(); }
