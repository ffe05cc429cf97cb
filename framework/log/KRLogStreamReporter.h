#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/log/KRLogReporter.h"

class cIKROStream;

// A reporter that writes each accepted record's text to an output stream. A stream that
// fails a write is dropped and the reporter disables itself.
class cKRLogStreamReporter : public cKRLogReporter {
public:
    cKRLogStreamReporter(const char* name, cIKROStream* stream);

    void Write(const cIKRLogRecord* record) override;

protected:
    ~cKRLogStreamReporter() override = default;
    cIKROStream* GetStream() { return mStream.Get(); }
    void SetStream(cIKROStream* stream) { mStream = stream; }
    void DropStream() { mStream.Reset(); }

private:
    cKRAutoRef<cIKROStream> mStream;
};
