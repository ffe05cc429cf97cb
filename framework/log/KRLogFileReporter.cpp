#include "framework/log/KRLogFileReporter.h"

#include "framework/files/KRFile.h"
#include "framework/files/KRFileStream.h"

cKRLogFileReporter::cKRLogFileReporter(const char* name, const char* path, bool append,
                                       bool openOnFirstEntry)
    : cKRLogStreamReporter(name, nullptr),
      mPath(path),
      mAppend(append),
      mOpenOnFirstEntry(openOnFirstEntry) {
    if (!mOpenOnFirstEntry) OpenStream();
}

void cKRLogFileReporter::OpenStream() {
    // A log is written in place, so that it can be read while it grows and survives a
    // crash: a new log empties the file first and then appends to it.
    if (!mAppend) {
        cKRFile file(mPath);
        if (!file.Open(kKRFileAccessWrite, kKRFileCreateAlways, kKRFileShareRead)) {
            SetStream(nullptr);
            return;
        }
        file.Close();
    }
    cKRAutoRef<cKRFileOStream> stream(new cKRFileOStream(mPath, false, true, false, true));
    // A file that did not open leaves the reporter without a stream.
    SetStream(stream->IsOpen() && !stream->HasFailed() ? stream.Get() : nullptr);
}

void cKRLogFileReporter::Write(const cIKRLogRecord* record) {
    if (mOpenOnFirstEntry && !GetStream()) OpenStream();
    if (!GetStream()) {
        // The file did not open: behave as a stream whose write failed.
        SetEnabled(false);
        return;
    }
    cKRLogStreamReporter::Write(record);
}

void cKRLogFileReporter::Reopen() {
    if (mAppend && GetStream()) return;
    DropStream();
    OpenStream();
}
