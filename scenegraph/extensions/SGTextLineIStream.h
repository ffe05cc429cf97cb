#pragma once
#include "framework/files/KRStreamBinary.h"

#include <string>
#include <string_view>

// A text input stream over a run of text held in memory: its ReadString gives one line,
// the line feed included, as the data lists' text reader expects of a text stream. The
// typed reads are those of the binary base (they take the bytes as they are).
class cSGTextLineIStream final : public cKRBinaryIStream {
public:
    // Streams may live on the stack (count 0) or be counted.
    ~cSGTextLineIStream() override = default;
    explicit cSGTextLineIStream(std::string_view text) : mText(text) {}

    // The next line, up to and with its line feed (the last line may have none); false
    // at the end of the text.
    bool ReadString(cKRString& line) override;
    // The same without a string object: the line stays valid while the text does.
    bool ReadLine(std::string_view& line);

    bool ReadBytes(void* buffer, uint32_t count) override;
    bool Skip(uint32_t count) override;
    bool HasFailed() override { return mFailed; }
    uint64_t GetBytesRemaining() override { return mText.size() - mPosition; }
    void MarkFailed() override { mFailed = true; }

private:
    std::string mText;
    size_t mPosition = 0;
    bool mFailed = false;
};
