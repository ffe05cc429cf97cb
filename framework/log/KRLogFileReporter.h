#pragma once
#include "framework/log/KRLogStreamReporter.h"
#include "framework/text/KRString.h"

// A stream reporter on a log file. The file is opened at construction, or at the first
// accepted record when openOnFirstEntry is set; appending keeps what the file held,
// otherwise the file is made anew. A file that does not open disables the reporter at
// its first write.
class cKRLogFileReporter : public cKRLogStreamReporter {
public:
    cKRLogFileReporter(const char* name, const char* path, bool append, bool openOnFirstEntry);

    void Write(const cIKRLogRecord* record) override;
    // Makes a new stream on the path, unless the reporter appends and has its stream open.
    virtual void Reopen();

    const char* GetPath() const { return mPath.CStr(); }
    bool IsAppending() const { return mAppend; }
    bool OpensOnFirstEntry() const { return mOpenOnFirstEntry; }

protected:
    ~cKRLogFileReporter() override = default;

private:
    void OpenStream();

    cKRString mPath;
    bool mAppend;
    bool mOpenOnFirstEntry;
};
