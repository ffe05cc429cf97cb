/*
 * Builds the text of a log record from a format string chosen by the record's level. SetPreset
 * copies a format from the shared preset table into one or all level slots, so a later change to
 * the table takes effect only when the preset is set again. Format walks the slot's string,
 * expands tokens through AppendToken into mBuild and returns the result in mOutput, which the next
 * call overwrites. WriteConfig writes the preset names, not the format texts.
 */
#include "framework/log/KRLogFormatter.h"

#include "framework/files/KRStream.h"
#include "framework/log/KRLog.h"
#include "framework/log/KRLogClock.h"
#include "framework/log/KRLogPresetTable.h"
#include "framework/log/KRLogRecord.h"
#include "framework/log/KRMemoryReport.h"
#include "platform/ModuleLoader.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Levels in the order their lines appear in the configuration dump.
constexpr int32_t kConfigLevelOrder[] = {kKRLogDebug, kKRLogInfo, kKRLogAlways, kKRLogWarning,
                                         kKRLogError};

// The call stack of %R: frames of the logging machinery itself are dropped.
constexpr uint32_t kCallStackCaptured = 57;
constexpr uint32_t kCallStackDropped = 9;

// The memory report, when the program exports one.
cIKRMemoryReport* FindMemoryReport() {
    using tGetMemoryReport = cIKRMemoryReport* (*)();
    // The symbol is looked up once, at the first %R, and a failed lookup is remembered too. The
    // entry itself is called each time.
    static const auto entry =
        reinterpret_cast<tGetMemoryReport>(platform::FindProgramSymbol("__export__GetMemoryReport"));
    return entry ? entry() : nullptr;
}

}  // namespace

cKRLogFormatter::cKRLogFormatter(const char* name, std::shared_ptr<cKRLogPresetTable> presets,
                                 std::shared_ptr<cKRLogClock> clock)
    : mName(name), mClock(std::move(clock)), mPresets(std::move(presets)) {
    // Gives each slot its placeholder name, so that WriteConfig has a word to write before any
    // preset is set.
    ClearSlots();
}

bool cKRLogFormatter::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRLogFormatter::kIID || iid == cIKRUnknown::kIID)
        return KRAnswerInterface<cIKRLogFormatter>(this, out);
    return false;
}

// Levels without a slot, such as none, 1 and all, give -1, so a caller must check the result
// before using it as an index.
int cKRLogFormatter::SlotOfLevel(int32_t level) {
    switch (level) {
        case kKRLogError: return 0;
        case kKRLogWarning: return 1;
        case kKRLogAlways: return 2;
        case kKRLogDebug: return 3;
        case kKRLogInfo: return 4;
        default: return -1;
    }
}

void cKRLogFormatter::ClearSlots() {
    for (int slot = 0; slot < kSlotCount; ++slot) {
        mFormats[slot].Clear();
        mPresetNames[slot] = "NoPreset";
    }
}

void cKRLogFormatter::SetPreset(int32_t level, const char* preset) {
    std::string format;
    // The lookup comes before the level is examined: an unknown preset changes nothing, even with
    // the level that would clear the slots.
    if (!mPresets || !mPresets->Find(preset, format)) return;
    if (level == kKRLogNone) {
        ClearSlots();
        return;
    }
    // The all level is not a slot of its own: it stores the same format and name in every slot.
    if (level == kKRLogAll) {
        for (int slot = 0; slot < kSlotCount; ++slot) {
            mFormats[slot] = std::string_view(format);
            mPresetNames[slot] = preset;
        }
        return;
    }
    const int slot = SlotOfLevel(level);
    if (slot < 0) return;
    mFormats[slot] = std::string_view(format);
    mPresetNames[slot] = preset;
}

void cKRLogFormatter::AppendNumber(int32_t value) {
    // Sixteen characters hold the longest value, -2147483648, which takes eleven. to_chars writes
    // no terminator, so the append below uses the end pointer it returns.
    char scratch[16];
    const auto result = std::to_chars(scratch, scratch + sizeof(scratch), value);
    mBuild.append(scratch, result.ptr);
}

void cKRLogFormatter::AppendToken(char token, const cIKRLogRecord* record) {
    switch (token) {
        case '%': mBuild += '%'; break;
        case 'r': AppendNumber(record->GetRecordNumber()); break;
        // Without a clock the date, time and elapsed tokens add nothing; %c and %p still work
        // because MsText is static.
        case 'D': if (mClock) mBuild += mClock->DateText(record->GetElapsed()); break;
        case 't': if (mClock) mBuild += mClock->TimeText(record->GetElapsed()); break;
        case 'e': if (mClock) mBuild += mClock->ElapsedText(record->GetElapsed()); break;
        case 'c':
        case 'p': {
            char text[16];
            cKRLogClock::MsText(token == 'c' ? record->GetCPUTime() : record->GetSincePrevious(), text);
            mBuild += text;
            break;
        }
        case 'f': AppendNumber(record->GetFrame()); break;
        case 'L': mBuild += KRLogLevelName(record->GetLevel()); break;
        case 'G': if (record->GetGroup()) mBuild += record->GetGroup(); break;
        case 'F':
            if (record->GetFile()) {
                mBuild += record->GetFile();
                mBuild += '(';
                AppendNumber(record->GetLine());
                mBuild += ')';
            }
            break;
        case 'M':
            if (const char* message = record->GetMessage()) {
                size_t length = std::strlen(message);
                // Drops at most one trailing newline, so the format decides how the line ends:
                // "a\n" becomes "a", while "a\n\n" keeps one. Newlines inside the message stay.
                if (length > 0 && message[length - 1] == '\n') --length;
                mBuild.append(message, length);
            }
            break;
        case 'N':
            if (const char* message = record->GetMessage()) {
                // Each newline becomes a space, a trailing one included, which keeps the message
                // on a single line.
                for (const char* c = message; *c; ++c) mBuild += (*c == '\n' ? ' ' : *c);
            }
            break;
        case 'C': AppendNumber(record->GetCode()); break;
        case 'R':
            // When the program exports no memory report, %R expands to nothing.
            if (cIKRMemoryReport* report = FindMemoryReport()) {
                cKRString stack;
                report->CallStackText(stack, kCallStackDropped, kCallStackCaptured, false);
                mBuild.append(stack.CStr(), stack.Length());
            }
            break;
        // An unknown token adds nothing, and its letter is consumed as well.
        default: break;
    }
}

const cKRString& cKRLogFormatter::Format(const cIKRLogRecord* record) {
    // Both buffers are emptied before the early returns, so a null record, a level without a slot
    // or an empty format yields empty text and not the previous record's.
    mBuild.clear();
    mOutput.Clear();
    if (!record) return mOutput;
    const int slot = SlotOfLevel(record->GetLevel());
    if (slot < 0 || mFormats[slot].IsEmpty()) return mOutput;
    const char* format = mFormats[slot].CStr();
    const size_t length = mFormats[slot].Length();
    for (size_t i = 0; i < length; ++i) {
        const char c = format[i];
        if (c == '%') {
            // Advancing i consumes the token letter. A lone '%' at the end of the format is
            // dropped.
            if (i + 1 < length) AppendToken(format[++i], record);
        } else if (c == '\\') {
            if (i + 1 < length) {
                const char next = format[++i];
                // A backslash before any character other than n or t yields that character itself,
                // so an escaped '%' is plain text and starts no token.
                mBuild += next == 'n' ? '\n' : next == 't' ? '\t' : next;
            }
        } else {
            // Copy the run of plain characters at once.
            size_t end = i + 1;
            while (end < length && format[end] != '%' && format[end] != '\\') ++end;
            mBuild.append(format + i, end - i);
            // The loop's own increment moves on to end. In "ab%L" the run ends at 2, i becomes 1
            // here and the next pass starts at the '%'.
            i = end - 1;
        }
    }
    mOutput.AssignChars(mBuild.data(), static_cast<uint32_t>(mBuild.size()));
    return mOutput;
}

void cKRLogFormatter::WriteConfig(cIKROStream* stream) {
    if (!stream) return;
    stream->WriteCString("logFormatter ");
    stream->WriteString(mName);
    stream->WriteCString("\n");
    for (int32_t level : kConfigLevelOrder) {
        stream->WriteCString("logFormatterPreset ");
        stream->WriteString(mName);
        stream->WriteCString(" ");
        // The index needs no check because kConfigLevelOrder lists only levels that have a slot.
        stream->WriteString(mPresetNames[SlotOfLevel(level)]);
        stream->WriteCString(" ");
        stream->WriteCString(KRLogLevelName(level));
        stream->WriteCString("\n");
    }
}

void cKRLogFormatter::SetName(const char* name) { mName = name ? name : ""; }

cIKRLogFormatter* cKRLogFormatter::Clone() {
    // The copy shares the preset table and clock but has its own slots, so a later SetPreset on
    // one does not affect the other. Its name is empty until SetName is called.
    auto* copy = new cKRLogFormatter("", mPresets, mClock);
    for (int slot = 0; slot < kSlotCount; ++slot) {
        copy->mFormats[slot] = mFormats[slot];
        copy->mPresetNames[slot] = mPresetNames[slot];
    }
    return copy;
}
