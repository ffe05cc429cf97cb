#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

// Change notifications of a folder (and optionally the folders below it), in the manner of
// the Windows change-notification handles, over inotify. One notification stands for any
// number of changes that arrived together; the caller waits again for the next.
namespace platform {

// The kinds of change a notification may select (the Windows filter bits).
enum : uint32_t {
    kChangeFileName = 0x001,
    kChangeDirectoryName = 0x002,
    kChangeAttributes = 0x004,
    kChangeSize = 0x008,
    kChangeLastWrite = 0x010,
    kChangeSecurity = 0x100,
};

// A signal another thread raises to end a wait: an eventfd that stays readable once set.
class WakeSignal {
public:
    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    bool IsValid() const { return fd_ >= 0; }
    void Set();
    bool IsSet() const;
    int Descriptor() const { return fd_; }

private:
    int fd_;
};

enum class ChangeWait { Changed, Stopped, Failed };

class DirectoryChanges {
public:
    DirectoryChanges() = default;
    ~DirectoryChanges();
    DirectoryChanges(const DirectoryChanges&) = delete;
    DirectoryChanges& operator=(const DirectoryChanges&) = delete;

    // Starts watching the folder at programPath (drive form) for the kinds in filter; with
    // subtree every folder below it is watched as well, folders made later included.
    // Symbolic links below the folder are not followed; each folder below it is watched once,
    // no deeper than kMaxFolderWalkDepth (see FolderWalkGuard.h). False (with the reason in
    // Error()) when the folder cannot be watched. A set stop signal ends the scan of a
    // large tree early (the result is then false with no error).
    bool Open(std::string_view programPath, bool subtree, uint32_t filter, const WakeSignal& stop);
    // Waits without time limit until a selected change arrives or stop is set.
    ChangeWait Wait(const WakeSignal& stop);
    void Close();

    const std::string& Error() const { return error_; }
    // The first folder the walk of the tree left out (a loop, past the depth bound) and why;
    // empty when none was.
    const std::string& Skipped() const { return skipped_; }
    // Folders being watched (tests read it).
    size_t WatchCount() const { return folders_.size(); }

private:
    enum class Added { Empty, NotEmpty, Stopped };
    // Watches every folder below hostFolder (not the folder itself); NotEmpty when any
    // entry was found on the way.
    Added AddTree(const std::string& hostFolder, const WakeSignal& stop);
    bool AddWatch(const std::string& hostFolder, bool followLink);
    // Runs through the events in the buffer; true when one of them is a selected change.
    bool TakeEvents(const char* buffer, size_t length, const WakeSignal& stop);

    int fd_ = -1;
    bool subtree_ = false;
    uint32_t selected_ = 0;  // inotify events that count as changes
    std::unordered_map<int, std::string> folders_;  // watch descriptor -> host folder
    std::string error_;
    std::string skipped_;
};

}  // namespace platform
