/*
 * Serves lines and raw bytes from one string through a shared position, so the two kinds of read
 * can be mixed. A read that runs past the end sets the failed flag and leaves the position where
 * it was.
 */
#include "scenegraph/extensions/SGTextLineIStream.h"

#include "framework/text/KRString.h"

#include <cstring>

bool cSGTextLineIStream::ReadLine(std::string_view& line) {
    if (mPosition >= mText.size()) {
        mFailed = true;
        return false;
    }
    const size_t feed = mText.find('\n', mPosition);
    const size_t end = feed == std::string::npos ? mText.size() : feed + 1;
    // The view points into mText, so it must not outlive the stream. "a\nb" gives "a\n", then "b",
    // then false.
    line = std::string_view(mText).substr(mPosition, end - mPosition);
    mPosition = end;
    return true;
}

bool cSGTextLineIStream::ReadString(cKRString& line) {
    std::string_view text;
    if (!ReadLine(text)) return false;
    line.AssignChars(text.data(), uint32_t(text.size()));
    return true;
}

bool cSGTextLineIStream::ReadBytes(void* buffer, uint32_t count) {
    if (count > GetBytesRemaining()) {
        mFailed = true;
        return false;
    }
    if (count) std::memcpy(buffer, mText.data() + mPosition, count);
    mPosition += count;
    return true;
}

bool cSGTextLineIStream::Skip(uint32_t count) {
    if (count > GetBytesRemaining()) {
        mFailed = true;
        return false;
    }
    mPosition += count;
    return true;
}
