#pragma once
#include "framework/files/KRStreamBinary.h"

// A sink that accepts and discards everything. Its byte order flag starts at 0.
class cKRNullOStream : public cKRBinaryOStream {
public:
    cKRNullOStream() : cKRBinaryOStream(false) {}

    bool Flush() override { return true; }
    bool WriteBytes(const void*, uint32_t) override { return true; }
    bool HasFailed() override { return false; }
};

// A source with nothing in it: every read and skip fails and leaves the stream failed.
class cKRNullIStream : public cKRBinaryIStream {
public:
    cKRNullIStream() : cKRBinaryIStream(false) {}

    bool Skip(uint32_t) override {
        mFailed = true;
        return false;
    }
    bool ReadBytes(void*, uint32_t) override {
        mFailed = true;
        return false;
    }
    bool HasFailed() override { return mFailed; }
    uint64_t GetBytesRemaining() override { return 0; }
    void MarkFailed() override { mFailed = true; }

private:
    bool mFailed = false;
};
