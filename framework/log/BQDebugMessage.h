#pragma once
#include <atomic>
#include <cstdarg>
#include <cstdint>

class cIKROStream;
class cIKRFrameWork;

// A debug message: built on the stack with a level, the caller's source path and line,
// then used once to print, to log under a group, or to raise an assertion.
//
//   cBQDebugMessage(8, __FILE__, __LINE__).Log("KRPersist", 2, "bad record %d", n);
//
// While the log service runs, messages go to it; otherwise they go to one of the
// framework's output streams (or the debugger when there is none) and, when the
// environment variable BQSTD_OUTPUT_FILE_PATH names a file, are appended to that file.
class cBQDebugMessage {
public:
    // Flag bits (the message level sits in bits 4-7).
    static constexpr uint32_t kFlagDialog = 0x01;         // may show the assertion dialog
    static constexpr uint32_t kFlagPrint = 0x02;          // may print
    static constexpr uint32_t kFlagFirstStream = 0x04;    // print to the framework's first stream
    static constexpr uint32_t kFlagLocation = 0x08;       // print the source location

    // Answers of Emit and of the assertion dialog.
    static constexpr int32_t kContinue = 0;
    static constexpr int32_t kBreak = 1;
    static constexpr int32_t kIgnore = 2;

    // The source path is kept by pointer: it must outlive the message (a literal).
    cBQDebugMessage(int32_t level, const char* sourcePath, int32_t line);
    virtual ~cBQDebugMessage() = default;
    cBQDebugMessage(const cBQDebugMessage&) = delete;
    cBQDebugMessage& operator=(const cBQDebugMessage&) = delete;

    // Formats (cut to 1,023 bytes) and emits; a null format returns 0.
    virtual int32_t Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Prints and/or asks the assertion dialog per the flags and the debug level:
    // 0 continue, 1 break, 2 ignore from now on (this object stays silent afterwards).
    virtual int32_t Emit(const char* text);
    // Logs under a group at a log level (2 error .. 6 debug, -1 from the message level);
    // always 0. Without a running log service a debug-level record is neither formatted nor
    // printed while the debug level is 0.
    virtual int32_t Log(const char* group, int32_t logLevel, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    // Log with an argument list already started by the caller.
    int32_t LogV(const char* group, int32_t logLevel, const char* format, va_list args);

    uint32_t GetFlags() const { return mFlags.load(std::memory_order_relaxed); }
    int32_t GetLevel() const { return static_cast<int32_t>((GetFlags() >> 4) & 15); }
    const char* GetSourcePath() const { return mSourcePath; }
    int32_t GetLine() const { return mLine; }

    // The flags a message of this level starts with (the table of levels 0-15).
    static uint32_t FlagsForLevel(int32_t level);

    // The framework debug level last seen (0 until first seen); see Emit.
    static int32_t GetDebugLevel();
    static void SetDebugLevel(int32_t level);

    // How many messages have been formatted for printing in this process.
    static uint64_t GetFormatCount();

private:
    const char* mSourcePath;
    int32_t mLine;
    // Atomic because a message object kept per call site (KR_ASSERT) is shared by threads.
    std::atomic<uint32_t> mFlags;
};

// The Abort / Retry / Ignore dialog alone: 1 abort (break), 0 retry (continue), 2 ignore.
// parentWindow is a window handle of the stand-in's handle table, or 0 for none.
int32_t KRAssertDialog(uintptr_t parentWindow, const char* text, const char* sourcePath,
                       int32_t line);

// The dialog with the framework's main window as parent, serialised process-wide and
// announced on the message server before (0x676885e7) and after (0xa7688676).
int32_t KRFrameworkAssertDialog(cIKRFrameWork* framework, const char* text,
                                const char* sourcePath, int32_t line);

// The plain output: "path (line): text" (or the text alone without a path), cut to 1,023
// bytes and without a line break added, to the stream when it takes it, else to the
// debugger; then appended to the BQSTD_OUTPUT_FILE_PATH file after BQSTD_OUTPUT_PREFIX.
void KRDebugOutput(cIKROStream* stream, const char* text, const char* sourcePath,
                   int32_t line);

// Stops in the debugger when one is attached; without one the process aborts, since the
// user asked to break.
void KRDebugBreak();

// The message IDs the assertion dialog sends through the message server.
inline constexpr uint32_t kKRMsgAssertDialogOpening = 0x676885e7;
inline constexpr uint32_t kKRMsgAssertDialogClosed = 0xa7688676;

// An assertion: when expr is false, a level-0 message kept per call site is emitted, so
// that Ignore silences this assertion for the rest of the run. Break stops the program.
#define KR_ASSERT(expr)                                                              \
    do {                                                                             \
        if (!(expr)) [[unlikely]] {                                                  \
            static cBQDebugMessage krAssertMessage_(0, __FILE__, __LINE__);          \
            if (krAssertMessage_.Emit("Assertion (" #expr ") ") == cBQDebugMessage::kBreak) \
                KRDebugBreak();                                                      \
        }                                                                            \
    } while (0)
