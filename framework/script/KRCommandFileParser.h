#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknownCounted.h"
#include "framework/script/IKRCommandParser.h"
#include "framework/text/KRString.h"
#include "framework/threads/KRMessageServer2.h"
#include "framework/files/KRPersistDirectoryWatcherInterface.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

// Runs a fixed list of script files through one command parser, and notices when the
// folders of watched files change, so that the owner can parse them again from scratch.
class cIKRCommandFileParser : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x1cf94583;
    // Flags of AddFile.
    static constexpr uint32_t kFileRequired = 1;  // an error in the file fails ParseFiles
    static constexpr uint32_t kFileWatched = 2;   // a change in its folder makes the set dirty
    // Sent (with the parser as object 2) each time the files have been parsed.
    static constexpr uint32_t kMessageFilesParsed = 0x4B3BC675;

    virtual bool Init() = 0;
    // False when not initialised; otherwise lets the parser and the watchers go (the file
    // list stays).
    virtual bool Shutdown() = 0;
    // Shuts the parser held so far down, holds the new one and initialises it.
    virtual void SetParser(cIKRCommandParser* parser, bool caseSensitive) = 0;
    // A path without a scheme ("res:/...") is made absolute. Marks the set dirty.
    virtual void AddFile(const char* path, uint32_t flags) = 0;
    // Resets the parser and parses every file in order; an error is logged and the next
    // file parsed. False when a required file failed; clears the dirty mark.
    virtual bool ParseFiles() = 0;
    virtual void SetDirty(bool dirty) = 0;
    // Without a new reference.
    virtual cIKRCommandParser* GetParser() = 0;
    virtual bool IsDirty() = 0;
};

class cKRCommandFileParser final : public cKRUnknownOfMT<cIKRCommandFileParser, cIKRMessageTarget2> {
public:
    static constexpr uint32_t kCLSID = 0x5cf9459a;
    // The change filter and options its watchers get: size and last-write changes, with
    // the folders below.
    static constexpr uint32_t kWatchFilter =
        cIKRPersistDirectoryWatcher::kFilterSize | cIKRPersistDirectoryWatcher::kFilterLastWrite;
    static constexpr uint32_t kWatchOptions = cIKRPersistDirectoryWatcher::kOptionSubfolders;

    cKRCommandFileParser() = default;
    cKRCommandFileParser(const cKRCommandFileParser&) = delete;
    cKRCommandFileParser& operator=(const cKRCommandFileParser&) = delete;
    // Class factory: a new object's component face, count 0.
    static cIKRUnknown* Create();

    // Either face answers the component face for 1 and kIID, and the listener face for the
    // message listener's id (which its watchers post to).
    bool QueryInterface(uint32_t iid, void** out) override;

    bool Init() override;
    bool Shutdown() override;
    void SetParser(cIKRCommandParser* parser, bool caseSensitive) override;
    void AddFile(const char* path, uint32_t flags) override;
    bool ParseFiles() override;
    void SetDirty(bool dirty) override { mDirty = dirty; }
    cIKRCommandParser* GetParser() override { return mParser.Get(); }
    bool IsDirty() override { return mDirty; }

    // A watcher's change message sets the dirty mark (true); other messages are ignored.
    bool DoMessage(cIKRMessage2* message) override;

    // The directories that have a watcher, in map order (tests read it).
    std::vector<cKRString> WatchedDirectories() const;

private:
    ~cKRCommandFileParser() override;

    struct FileEntry {
        cKRString path;
        cKRString resolved;
        bool required;
    };
    struct DirectoryLess {
        bool operator()(const cKRString& a, const cKRString& b) const;
    };

    void WatchDirectoryOf(const cKRString& resolved);

    bool mInitialised = false;
    cKRAutoRef<cIKRCommandParser> mParser;
    std::vector<FileEntry> mFiles;
    bool mDirty = false;
    std::map<cKRString, cKRAutoRef<cIKRPersistDirectoryWatcher>, DirectoryLess> mWatchers;
};
