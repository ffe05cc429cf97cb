#pragma once
#include "framework/files/KRStreamText.h"
#include "framework/text/KRString.h"

// A text output stream whose every write becomes a log record: group = the stream's name,
// level ERROR for the error stream and ALWAYS otherwise, the text unexpanded. The
// application gives the framework two of them ("StdOut" and "StdErr") as its standard
// output and error streams.
class cKRLogOStream : public cKRTextOStream {
public:
    cKRLogOStream(bool error, const char* name);

    bool Flush() override { return true; }
    // Sends the text to the log service; false when there is no log service.
    bool WriteCString(const char* text) override;

    bool IsErrorStream() const { return mError; }
    const char* GetName() const { return mName.CStr(); }

protected:
    ~cKRLogOStream() override = default;

private:
    bool mError;
    cKRString mName;
};
