/*
 * Keeps a list of script files, feeds them in order to one command parser and raises a dirty mark
 * when a watched folder changes. AddFile stores the path to parse and a mapped name that serves
 * only for watching. Watchers report through DoMessage, which sets the mark and parses nothing;
 * the owner asks IsDirty and calls ParseFiles. SetParser belongs before AddFile, because the name
 * is mapped by the file source the parser has at that moment.
 */
#include "framework/script/KRCommandFileParser.h"

#include "framework/com/KRCOM.h"
#include "framework/com/KRExceptionBase.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/com/KRUnknownBase.h"
#include "framework/files/KRPath.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/log/KRLog.h"
#include "framework/script/KRCommandFileSource.h"
#include "platform/AsciiCase.h"

namespace {

constexpr int32_t kProblemMessageLevel = 8;
constexpr const char* kLogGroup = "FileParser";

// Letters followed by ":/" begin a scheme ("res:/..."), which only the file source knows
// how to read; such a path is kept as given.
bool HasScheme(const char* path) {
    // "res:/a" matches, and so does a drive path written "C:/a"; "C:\a" and "a/b" do not and are
    // made absolute by AddFile.
    const char* at = path;
    while (platform::IsAsciiLetter(*at)) ++at;
    return at != path && at[0] == ':' && at[1] == '/';
}

}  // namespace

cIKRUnknown* cKRCommandFileParser::Create() {
    return static_cast<cIKRCommandFileParser*>(new cKRCommandFileParser);
}

cKRCommandFileParser::~cKRCommandFileParser() {
    if (mInitialised) Shutdown();
}

bool cKRCommandFileParser::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRUnknown::kIID || iid == cIKRCommandFileParser::kIID)
        return KRAnswerInterface<cIKRCommandFileParser>(this, out);
    if (iid == cIKRMessageTarget2::kIID) return KRAnswerInterface<cIKRMessageTarget2>(this, out);
    return false;
}

bool cKRCommandFileParser::Init() {
    mInitialised = true;
    return true;
}

bool cKRCommandFileParser::Shutdown() {
    if (!mInitialised) return false;
    mInitialised = false;
    if (mParser) {
        mParser->Shutdown();
        mParser.Reset();
    }
    // The watchers are shut down before the posted messages are removed, so that they do not post
    // again to a queue already emptied.
    for (auto& [directory, watcher] : mWatchers) watcher->Shutdown();
    mWatchers.clear();
    // Changes already on their way are of no interest any more; dropping them also lets
    // go of the references their posts hold on this object.
    if (cIKRMessageServer2* server = KRGetMessageServer2())
        server->RemovePostedMessagesTo(static_cast<cIKRMessageTarget2*>(this));
    return true;
}

void cKRCommandFileParser::SetParser(cIKRCommandParser* parser, bool caseSensitive) {
    // Passing the parser already held shuts it down and initialises it anew; passing null just
    // lets it go.
    if (mParser) mParser->Shutdown();
    mParser = parser;
    if (mParser) mParser->Init(caseSensitive);
}

void cKRCommandFileParser::AddFile(const char* path, uint32_t flags) {
    FileEntry entry{cKRString(path), cKRString(), (flags & kFileRequired) != 0};
    if (!HasScheme(entry.path.CStr())) {
        cKRString full;
        // If no full path can be made, the path stays as given and the file is still listed.
        if (KRMakeFullPath(full, entry.path)) entry.path = full;
    }
    cIKRCommandFileSource* source = mParser ? mParser->GetFileSource() : nullptr;
    if (source)
        source->MapName(entry.path.CStr(), entry.resolved);
    else
        entry.resolved = entry.path;
    mFiles.push_back(entry);
    // An empty mapped name has no folder to watch, so the flag has no effect for it.
    if ((flags & kFileWatched) && entry.resolved.Length() != 0) WatchDirectoryOf(entry.resolved);
    mDirty = true;
}

void cKRCommandFileParser::WatchDirectoryOf(const cKRString& resolved) {
    cKRPath path(resolved);
    cKRString directory;
    path.GetDriveAndDirectory(directory);
    // One watcher serves a whole directory: a second watched file from the same folder stops here.
    if (mWatchers.count(directory)) return;
    cKRAutoRef<cIKRPersistDirectoryWatcher> watcher;
    cIKRCOM* com = KRGetCOM();
    if (!com || !com->CreateInstance(cIKRPersistDirectoryWatcher::kCLSID, cIKRPersistDirectoryWatcher::kIID,
                                     watcher.ReceiveVoid())) {
        cBQDebugMessage(kProblemMessageLevel, __FILE__, __LINE__)
            .Log(kLogGroup, kKRLogWarning, "Cannot watch %s: no directory watcher can be made\n", directory.CStr());
        // Watching is an extra: the file stays in the list and is parsed, only its changes go
        // unnoticed.
        return;
    }
    watcher->Init();
    // Listener and filter are set before Start, so the first change reported already has a
    // receiver.
    watcher->SetListener(static_cast<cIKRMessageTarget2*>(this));
    watcher->Configure(directory.CStr(), kWatchFilter, kWatchOptions);
    watcher->Start();
    mWatchers.emplace(directory, watcher);
}

bool cKRCommandFileParser::ParseFiles() {
    if (!mParser) {
        mDirty = false;
        return true;
    }
    mParser->Reset();
    bool failed = false;
    for (const FileEntry& entry : mFiles) {
        // Each file has its own try, so one bad script does not stop the ones after it. Only
        // framework exceptions are caught; another type leaves ParseFiles with the dirty mark
        // unchanged.
        try {
            mParser->ParseFile(entry.path.CStr(), 0);
        } catch (const cIKRExceptionBase& error) {
            cBQDebugMessage(kProblemMessageLevel, "KRCommandFileParser", 231)
                .Log(kLogGroup, kKRLogError, "Problem parsing file %s: %s", entry.path.CStr(), error.GetMessage());
            if (entry.required) failed = true;
        }
    }
    // A failed optional file does not prevent Finish, a failed required one does. Finish runs
    // outside the try, so its exception reaches the caller before the message is sent or the mark
    // cleared.
    if (!failed) mParser->Finish();
    // The message goes out after a failed run as well.
    if (cIKRMessageServer2* server = KRGetMessageServer2()) {
        cKRAutoRef<cIKRMessage2> message;
        if (server->CreateMessage(cKRMessage2::kCLSID, cIKRMessage2::kIID, message.ReceiveVoid())) {
            message->SetType(kMessageFilesParsed);
            message->SetObject2(mParser.Get());
            server->SendMessage(message.Get());
        }
    }
    mDirty = false;
    return !failed;
}

bool cKRCommandFileParser::DoMessage(cIKRMessage2* message) {
    if (!message || message->GetType() != cIKRPersistDirectoryWatcher::kMessageChanged) return false;
    mDirty = true;
    return true;
}

bool cKRCommandFileParser::DirectoryLess::operator()(const cKRString& a, const cKRString& b) const {
    // The map treats paths that compare equal here as one directory, which is what keeps a folder
    // to one watcher.
    return KRComparePathText(a, b) < 0;
}

std::vector<cKRString> cKRCommandFileParser::WatchedDirectories() const {
    std::vector<cKRString> out;
    for (const auto& [directory, watcher] : mWatchers) out.push_back(directory);
    return out;
}
