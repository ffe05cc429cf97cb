#pragma once
#include <cstdint>
#include <deque>
#include <string>

// The lines the debug console ran, oldest first, bounded by a maximum. In unix style every
// line is recorded; in dos style a line equal (with case) to the newest entry is not. A
// file can mirror the history, one entry per line.
class cNQCommandHistory {
public:
    static constexpr uint32_t kDefaultMaximum = 100;

    // Records a non-empty line; the oldest entries go first to make room. A maximum of 0
    // keeps nothing.
    void Add(const std::string& line);
    // Appends each line of the file as Add does, but repeats included; a file that cannot
    // be opened adds nothing.
    void Load(const char* path);
    // Writes every entry to a new file beside the path and moves it over the path, so an
    // interrupted save leaves the old file whole. False when that fails.
    bool Save(const char* path) const;

    void SetMaximum(uint32_t maximum) { mMaximum = maximum; }
    uint32_t GetMaximum() const { return mMaximum; }
    void SetUnixStyle(bool unixStyle) { mUnixStyle = unixStyle; }
    bool IsUnixStyle() const { return mUnixStyle; }
    uint32_t Count() const { return uint32_t(mEntries.size()); }
    const std::string& At(uint32_t index) const { return mEntries.at(index); }
    const std::deque<std::string>& Entries() const { return mEntries; }

private:
    void Append(const std::string& line);

    std::deque<std::string> mEntries;
    uint32_t mMaximum = kDefaultMaximum;
    bool mUnixStyle = false;
};
