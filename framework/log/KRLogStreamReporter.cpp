/*
 * Formats a record, writes it to the held stream and flushes when the inherited ShouldFlush says
 * so.
 */
#include "framework/log/KRLogStreamReporter.h"

#include "framework/files/KRStream.h"

cKRLogStreamReporter::cKRLogStreamReporter(const char* name, cIKROStream* stream)
    : mStream(stream) {
    SetName(name);
}

void cKRLogStreamReporter::Write(const cIKRLogRecord* record) {
    cIKRLogFormatter* formatter = GetFormatter();
    if (!mStream || !formatter) return;
    if (!mStream->WriteString(formatter->Format(record))) {
        // With the reference gone, a later Write stops at the null test above.
        mStream.Reset();
        SetEnabled(false);
        return;
    }
    if (ShouldFlush()) mStream->Flush();
}
