#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/log/KRLogObject.h"

class cKRLogCPUTimer;

#include <cstdint>

// One logging call as the reporters see it. The texts belong to the caller.
class cIKRLogRecord : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xcca124a1;

    virtual int32_t GetLevel() const = 0;
    virtual const char* GetMessage() const = 0;
    virtual const char* GetGroup() const = 0;
    // Milliseconds on the service clock when the record was made.
    virtual int32_t GetElapsed() const = 0;
    virtual int32_t GetFrame() const = 0;
    // Processor time of the process in milliseconds, averaged over the processors.
    virtual int32_t GetCPUTime() const = 0;
    virtual int32_t GetCode() const = 0;
    // Milliseconds since the previous record written by the reporter now served.
    virtual int32_t GetSincePrevious() const = 0;
    virtual int32_t GetRecordNumber() const = 0;
    // Source file, or null.
    virtual const char* GetFile() const = 0;
    virtual int32_t GetLine() const = 0;
};

// The record: built on the logging call's stack, or kept in the service's pool (hence the
// thread-safe count).
class cKRLogRecord final : public cKRLogObject<cIKRLogRecord> {
public:
    cKRLogRecord() = default;
    ~cKRLogRecord() override = default;

    bool QueryInterface(uint32_t iid, void** out) override;

    int32_t GetLevel() const override { return mLevel; }
    const char* GetMessage() const override { return mMessage; }
    const char* GetGroup() const override { return mGroup; }
    int32_t GetElapsed() const override { return mElapsed; }
    int32_t GetFrame() const override { return mFrame; }
    // Read from the meter on first use when one was given, so records whose formats do not
    // show processor time never pay for the system call.
    int32_t GetCPUTime() const override;
    int32_t GetCode() const override { return mCode; }
    int32_t GetSincePrevious() const override { return mSincePrevious; }
    int32_t GetRecordNumber() const override { return mRecordNumber; }
    const char* GetFile() const override { return mFile; }
    int32_t GetLine() const override { return mLine; }

    void SetLevel(int32_t level) { mLevel = level; }
    void SetMessage(const char* message) { mMessage = message; }
    void SetGroup(const char* group) { mGroup = group; }
    void SetElapsed(int32_t elapsed) { mElapsed = elapsed; }
    void SetFrame(int32_t frame) { mFrame = frame; }
    void SetCPUTime(int32_t cpuTime) {
        mCPUTime = cpuTime;
        mCPUMeter = nullptr;
    }
    // The processor time is read from the meter when first asked for.
    void SetCPUMeter(cKRLogCPUTimer* meter) { mCPUMeter = meter; }
    void SetCode(int32_t code) { mCode = code; }
    void SetSincePrevious(int32_t since) { mSincePrevious = since; }
    void SetRecordNumber(int32_t number) { mRecordNumber = number; }
    void SetFile(const char* file) { mFile = file; }
    void SetLine(int32_t line) { mLine = line; }

private:
    int32_t mLevel = 0;
    const char* mMessage = nullptr;
    const char* mGroup = nullptr;
    int32_t mElapsed = 0;
    int32_t mFrame = 0;
    mutable int32_t mCPUTime = 0;
    mutable cKRLogCPUTimer* mCPUMeter = nullptr;
    int32_t mCode = 0;
    int32_t mSincePrevious = 0;
    int32_t mRecordNumber = 0;
    const char* mFile = nullptr;
    int32_t mLine = 0;
};
