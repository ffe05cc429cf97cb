// Package sets: set ids by name, macro paths, and setting up and registering packages.
#include "resdb/packagesets/NQDirectoryIds.h"
#include "framework/com/KRCOM.h"
#include "framework/files/KRDirectory.h"
#include "framework/files/KRFileSystem.h"
#include "framework/files/KRPath.h"
#include "framework/files/KRStringHash.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/threads/KRAutoLock.h"
#include "platform/AsciiCase.h"
#include "framework/files/KRDBRecord.h"
#include "resdb/segments/KRDBFileNameMapper.h"
#include "resdb/managers/KRResourceFolderNameMapper.h"
#include "framework/text/KRNumberText.h"
#include "resdb/segments/KRDBSegmentPackedFileInterface.h"
#include "resdb/managers/KRPersistDBSegment.h"
#include "resdb/managers/KRResKeyGroupMap.h"
#include "resdb/managers/KRResKeyMapping.h"
#include "resdb/packagesets/NQDirectorySnapshot.h"
#include "resdb/packagesets/NQGameFolders.h"
#include "resdb/packagesets/NQPersistDBSegmentDirectoryFiles.h"
#include "resdb/packagesets/NQPersistDBSegmentPackedFile.h"
#include "resdb/segments/KRDBSegment.h"
#include "resdb/segments/KRSegmentWriteAccess.h"
#include "resdb/packagesets/NQPersistSystem.h"

#include <algorithm>
#include <vector>

namespace {

// EnterBuiltInSets gives each of these names a hashed global id instead of a running local number.
// Case does not matter for lookup, because the table keys are folded.
constexpr const char* kBuiltInSets[] = {"uitext", "build",        "live",     "zol",       "ezol",
                                        "credits", "neighborhood", "options",  "Tutorial",  "zol_shared",
                                        "musictitles", "behavior",  "global"};
// The two bases keep global ids (base plus name hash) apart from local ids (base plus running
// number). Both are combined with OR, so the local number has to stay below 0x01000000 or ids
// would repeat.
constexpr uint32_t kGlobalSetBase = 0x7f000000;
constexpr uint32_t kLocalSetBase = 0x6f000000;
constexpr uint32_t kNameRefType = 0x4e524546;  // 'NREF'
constexpr uint32_t kGlobalNameType = 0x474c4f42;  // 'GLOB'
// A GLOB record's set name begins after this many bytes.
constexpr uint32_t kGlobalNameOffset = 64;
// Groups of stored keys that stand for the package's own set.
constexpr uint32_t kStoredLocalGroup = 0xffffffff;
// Accepted when reading only: AddGroupTranslators maps it to the set on the way in, while the way
// out writes kStoredLocalGroup.
constexpr uint32_t kStoredLocalGroupAlt = 0xfffffffe;
// Directory ids of the game folders that decide a package's local group.
constexpr uint32_t kObjectsFolder = 0x2bd0234d;
// The user's neighborhood folder: packages opened there are always package files.
constexpr uint32_t kNeighborhoodsFolder = 0x4c4324c5;

// Types of the files in a resource folder, by extension.
struct sTypeExtension {
    const char* extension;
    uint32_t type;
};
constexpr sTypeExtension kResourceFolderTypes[] = {
    {"5sc", 0x25232b11}, {"5cr", 0xe519c933}, {"5sh", 0xfc6eb1f7}, {"5al", 0xc9c81b9b}, {"5dl", 0xc9c81ba3},
    {"5pl", 0xc9c81ba9}, {"5sl", 0xc9c81bad}, {"5el", 0x6a97042f}, {"5vr", 0xbca76ddc}, {"5gn", 0x7ba3838c},
    {"5gd", 0xac4f8687}, {"5tm", 0x49596978}, {"6tx", 0x1c4a276c}, {"6li", 0xed534136}, {"5an", 0xfb00791d},
    {"6an", 0xfb00791e}, {"5as", 0x499743e5}, {"5cs", 0x4d51f042}, {"6ty", 0x6aede879},
};
// Extensions longer than this are a type in hexadecimal; shorter ones are its characters.
constexpr size_t kCharacterTypeLength = 4;

// The type a file extension (without its dot) names in a folder of files: its characters
// packed big-endian with "_" read as "#" (STR_ is 'STR#'), or a longer hexadecimal number.
uint32_t TypeOfExtension(std::string_view extension) {
    // The view may point into a longer string without a zero at its end, so it is copied before
    // c_str() is taken.
    if (extension.size() > kCharacterTypeLength) return KRHexToUint32(std::string(extension).c_str());
    uint32_t type = 0;
    // "STR_" gives 0x53, 0x54, 0x52, 0x23, so 0x53545223. A shorter extension fills only the low
    // bytes: "ab" is 0x6162. The cast keeps characters above 0x7f from sign-extending over the
    // bytes already packed.
    for (char c : extension) type = (type << 8) | uint8_t(c == '_' ? '#' : c);
    return type;
}

// Every extension met among the files of folder, with the type it names.
void AddFolderTypeExtensions(const cKRString& folder, cIKRPersistDBSegment* segment) {
    cNQDirectorySnapshot snapshot(folder, nullptr);
    for (bool more = snapshot.First(); more; more = snapshot.Next()) {
        if (snapshot.GetEntryKind() != kKRDirEntryFile) continue;
        cKRString path, extension;
        snapshot.GetEntryPath(path);
        KRSplitPath(path, nullptr, nullptr, nullptr, &extension);
        // The length counts the dot, so this drops files with no extension or with a lone dot, and
        // substr(1) below always has something to cut.
        if (extension.Length() < 2) continue;
        const std::string_view text = extension.View().substr(1);
        segment->AddTypeExtension(TypeOfExtension(text), cKRString(std::string(text).c_str()));
    }
}

// A bundle package: its set names are read from the package itself.
bool IsBundlePath(const cKRString& path) {
    constexpr std::string_view kBundleSuffix = ".bundle.package";
    const std::string_view text = path.View();
    // The size test must come first: for a shorter path the subtraction would wrap around and
    // substr would throw.
    return text.size() >= kBundleSuffix.size() &&
           platform::EqualsNoCase(text.substr(text.size() - kBundleSuffix.size()), kBundleSuffix);
}

// Packages and ".files" folders of strings; a scanned folder's path ends with a separator.
bool IsStringPackagePath(const cKRString& path) {
    std::string_view text = path.View();
    // Folder paths arrive as "x.string.files/", which would fail the suffix test with the
    // separator left on. The test itself is case sensitive, unlike the one in IsBundlePath.
    if (!text.empty() && (text.back() == '/' || text.back() == '\\')) text.remove_suffix(1);
    return text.ends_with(".string.package") || text.ends_with(".string.files");
}

// The id depends on the name alone, so a global set needs no shared table to get the same id
// again. The hash takes the name as passed, without the cut at "." that SetNameKey makes.
uint32_t GlobalSetId(std::string_view name) {
    const std::string text(name);
    return kGlobalSetBase | KRHashString24(text.c_str(), true);
}

// Normalised for comparing folders: lower case, "/" separators, no trailing "/".
std::string NormalisedPath(const cKRString& path) {
    std::string text(path.View());
    for (char& c : text) c = c == '\\' ? '/' : platform::FoldAscii(c);
    if (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

// Both arguments must come from NormalisedPath. The match has to end at a folder boundary:
// "c:/game" covers "c:/game" and "c:/game/x" but not "c:/game2". An empty prefix matches nothing.
bool HasFolderPrefix(const std::string& path, const std::string& prefix) {
    if (prefix.empty() || path.compare(0, prefix.size(), prefix) != 0) return false;
    return path.size() == prefix.size() || path[prefix.size()] == '/';
}

// The folders of the id, the primary list first when overridden.
tNQPathList FoldersOf(uint32_t id) {
    // A folder present in both lists appears twice here, which does no harm to UnderFolder, as it
    // only asks whether any entry matches.
    tNQPathList folders, more;
    if (NQFolderHasOverride(id)) NQFolderList(id, folders, true);
    NQFolderList(id, more, false);
    folders.insert(folders.end(), more.begin(), more.end());
    return folders;
}

// The text of a record bounded by its length: up to its first zero byte.
std::string_view BoundedText(const std::vector<uint8_t>& bytes, size_t start) {
    // A record too short to reach start yields an empty name, which the callers skip.
    if (start >= bytes.size()) return {};
    const auto* begin = reinterpret_cast<const char*>(bytes.data()) + start;
    const std::string_view rest(begin, bytes.size() - start);
    // Without a zero byte find returns npos and the rest of the record is taken. The result points
    // into bytes, so the vector must outlive it.
    return rest.substr(0, rest.find('\0'));
}

// Reads in two passes: a call without a buffer returns the size, the second fills a buffer of that
// size. A missing, empty or failing record comes back as an empty vector.
std::vector<uint8_t> ReadWholeRecord(cIKRDBSegment* segment, const cKRResKey& key) {
    uint32_t size = 0;
    const int32_t total = segment->ReadRecord(key, nullptr, size);
    if (total <= 0) return {};
    std::vector<uint8_t> bytes(static_cast<size_t>(total));
    size = uint32_t(total);
    if (segment->ReadRecord(key, bytes.data(), size) < 0) return {};
    // Trims the buffer to the size the second read left in the variable.
    bytes.resize(size);
    return bytes;
}

}  // namespace

// Outside a scan the folder lists are fetched on each call. During a scan they are fetched once
// per id and kept until ForgetScanFolders, since this is asked for every package that is set up.
bool cNQPersistSystem::UnderFolder(uint32_t id, const cKRString& path) {
    const auto under = [&](const tNQPathList& folders) {
        return std::any_of(folders.begin(), folders.end(),
                           [&](const cKRString& folder) { return KRPathHasPrefix(folder.CStr(), path.CStr()); });
    };
    if (!mScanning) return under(FoldersOf(id));
    auto known = mScanFolders.find(id);
    if (known == mScanFolders.end()) known = mScanFolders.emplace(id, FoldersOf(id)).first;
    return under(known->second);
}

// Cuts the name at its first "." and folds the case, so "Objects.bundle" and "objects" share the
// key "objects". It writes into the caller's string so that SetIdOf can reuse one buffer.
void cNQPersistSystem::FoldSetNameKey(std::string_view name, std::string& key) {
    key.assign(name.substr(0, name.find('.')));
    for (char& c : key) c = platform::FoldAscii(c);
}

std::string cNQPersistSystem::SetNameKey(std::string_view name) {
    std::string key;
    FoldSetNameKey(name, key);
    return key;
}

// With replace set the new id wins, as for names read from a package. Without it an id already in
// the table stays.
void cNQPersistSystem::EnterSetName(std::string_view name, uint32_t id, bool replace) {
    const std::string key = SetNameKey(name);
    if (replace)
        mSetNames[key] = id;
    else
        mSetNames.emplace(key, id);
}

// Existing entries are kept, so this has to run before one of these names is first looked up;
// otherwise SetIdOf has already given it a local id.
void cNQPersistSystem::EnterBuiltInSets() {
    for (const char* name : kBuiltInSets) EnterSetName(name, GlobalSetId(name), false);
}

uint32_t cNQPersistSystem::GetSetId(const char* name) {
    KR_ASSERT(name);
    return SetIdOf(name);
}

uint32_t cNQPersistSystem::SetIdOf(std::string_view name) {
    // Guards the table, the counter and the shared key buffer. SetUpSegment and others call in
    // with this lock already held, so it must allow re-entry by the same thread.
    cKRAutoLock hold(SegmentListLock());
    FoldSetNameKey(name, mSetNameKey);
    auto it = mSetNames.find(std::string_view(mSetNameKey));
    if (it != mSetNames.end()) return it->second;
    // An unknown name gets the next number: with the counter at 5 the id is 0x6f000005 and the
    // counter moves to 6. Local ids thus depend on the order of first requests and mean nothing in
    // a stored file.
    const uint32_t id = kLocalSetBase | mNextLocalSetNumber++;
    mSetNames.emplace(mSetNameKey, id);
    return id;
}

// Collects the folders that MacroPathUnder can replace by a macro. A folder that is not found
// stays unset and is passed over there.
cNQPersistSystem::sMacroRoots cNQPersistSystem::FindMacroRoots() {
    sMacroRoots found;
    cKRString userData;
    if (NQFolderPath(kNQDirUserData, userData) && !userData.IsEmpty()) found.userData = NormalisedPath(userData);
    for (uint32_t index = 0; index < found.gameData.size(); ++index) {
        tNQPathList roots;
        // Asks for one game data folder at a time by its bit, index 2 passing 4, so that the index
        // can become part of the macro name.
        NQFolderList(kNQDirGameData, roots, false, 1u << index);
        if (!roots.empty()) found.gameData[index] = NormalisedPath(roots.front());
    }
    return found;
}

// Replaces a known root by its macro; user data is tried first, then the game data roots by index.
// With "c:/game/data" at index 1, "C:\\Game\\Data\\Res\\X.package" becomes
// "%GameDataDir1%/res/x.package".
std::string cNQPersistSystem::MacroPathUnder(const sMacroRoots& roots, const cKRString& path) {
    const std::string text = NormalisedPath(path);
    const auto replaced = [&](std::string macro, size_t prefixSize) {
        // The second argument is a start position, not a count: everything after the prefix is
        // appended, including its leading "/".
        macro.append(text, prefixSize);
        return macro;
    };
    if (roots.userData && HasFolderPrefix(text, *roots.userData))
        return replaced("%UserDataDir%", roots.userData->size());
    for (uint32_t index = 0; index < roots.gameData.size(); ++index) {
        const std::optional<std::string>& prefix = roots.gameData[index];
        if (!prefix || !HasFolderPrefix(text, *prefix)) continue;
        return replaced(index == 0 ? "%GameDataDir%" : "%GameDataDir" + std::to_string(index) + "%", prefix->size());
    }
    // A path under no root is still returned normalised, so it can serve as a key for comparing
    // packages.
    return text;
}

std::string cNQPersistSystem::MacroPath(const cKRString& path) {
    cKRAutoLock hold(SegmentListLock());  // the scan's folders and last answer are shared
    if (!mScanning) return MacroPathUnder(FindMacroRoots(), path);
    // Answers a repeated question about the same path, compared exactly as spelled, without
    // normalising it again.
    if (mLastMacroPath && mLastMacroPath->first == path.View()) return mLastMacroPath->second;
    if (!mScanMacroRoots) mScanMacroRoots = FindMacroRoots();
    mLastMacroPath.emplace(path.ToStdString(), MacroPathUnder(*mScanMacroRoots, path));
    return mLastMacroPath->second;
}

// OpenResources calls this before a scan, so that the folders are looked up afresh, and after it,
// so that nothing kept for the scan outlives it.
void cNQPersistSystem::ForgetScanFolders() {
    mScanFolders.clear();
    mScanMacroRoots.reset();
    mLastMacroPath.reset();
}

// Enters the set names that a package carries in its own records. A segment that was closed is
// opened for the reading and closed again; one that cannot be opened adds no names.
void cNQPersistSystem::ReadPackageSetNames(cIKRDBSegment* segment) {
    const bool wasOpen = segment->IsOpen();
    if (!wasOpen && !(segment->Init() && segment->Open(true, false))) return;
    cKRResKeyList keys;
    segment->GetRecordKeys(&keys, nullptr);
    bool anyGlobal = false;
    for (const cKRResKey& key : keys) {
        if (key.mType == kNameRefType) {
            const std::vector<uint8_t> bytes = ReadWholeRecord(segment, key);
            const std::string_view name = BoundedText(bytes, 0);
            // The group of the record's key is the set id that the name stands for, and it
            // overrides an id given to the name earlier.
            if (!name.empty()) EnterSetName(name, key.mGroup, true);
        } else if (key.mType == kGlobalNameType) {
            anyGlobal = true;
            const std::vector<uint8_t> bytes = ReadWholeRecord(segment, key);
            if (bytes.size() <= kGlobalNameOffset) continue;
            // The last byte decides the layout. After 64 bytes, "zol" with a closing zero is read
            // from 64; if the record ends in a nonzero byte, the byte at 64 is skipped and the
            // name starts at 65.
            const size_t start = bytes.back() == 0 ? kGlobalNameOffset : kGlobalNameOffset + 1;
            const std::string_view name = BoundedText(bytes, start);
            if (!name.empty()) EnterSetName(name, GlobalSetId(name), true);
        }
    }
    if (anyGlobal) {
        // Entered without replacing, so ids these two names already have, such as from the records
        // above, are kept.
        for (const char* name : {"Global", "PersonGlobals"}) EnterSetName(name, GlobalSetId(name), false);
    }
    if (!wasOpen) segment->Close();
}

// Gives a new segment its path, group, mode and type rules before MakeSegment initialises it. The
// optional interfaces are queried one by one, and those the segment lacks are skipped.
void cNQPersistSystem::SetUpSegment(const cKRString& path, const cKRString& name, uint32_t mode, int32_t kind,
                                    cIKRDBSegment* segment) {
    cKRAutoLock hold(SegmentListLock());
    const uint32_t setId = GetSetId(name.CStr());
    segment->SetPath(path);
    // Wider than a set id so that -1 can mark its own case without equalling any 32-bit id. It
    // becomes 0xffffffff only when handed to the converter.
    int64_t localGroup = setId;
    // Picks the local group: 0 below the 3D folder; -1 for the "objects" package in the objects
    // folder and for bundles, whose names are then read from the package; the set id for
    // everything else.
    if (UnderFolder(kNQDir3D, path))
        localGroup = 0;
    else if ((UnderFolder(kObjectsFolder, path) && setId == GetSetId("objects")) ||
             IsBundlePath(path))
        localGroup = -1;
    cKRAutoRef<cIKRResKeyConverter> converter;
    if (segment->QueryInterface(cIKRResKeyConverter::kIID, converter.ReceiveVoid()))
        converter->SetGroupValue(uint32_t(localGroup));
    // Has to follow SetPath, because the call may open the segment.
    if (localGroup == -1) ReadPackageSetNames(segment);
    cKRAutoRef<cIKRResKeyMapper> mapper;
    if (segment->QueryInterface(cIKRResKeyMapper::kIID, mapper.ReceiveVoid())) {
        mapper->SetMode(mode);
        mapper->SetGroup(setId);
        if (IsStringPackagePath(path)) {
            mapper->SetTypeMode(0x53545223, 2);  // 'STR#': only the shared string sets
            mapper->SetTypeMode(0x43545353, 3);  // 'CTSS'
            mapper->SetTypeMode(0x54544173, 3);  // 'TTAs'
            mapper->SetTypeMode(0xffffffff, 0);  // every other type: never
        }
    }
    cKRAutoRef<cIKRDBSegmentPackedFile> packed;
    if (segment->QueryInterface(cIKRDBSegmentPackedFile::kIID, packed.ReceiveVoid())) {
        packed->SetMatchAnyHighInstance(true);
        packed->SetHighInstanceFallsBackToZero(true);
    }
    cKRAutoRef<cIKRPersistDBSegment> folder;
    // Segments that are not folders are finished here; the rest sets up folders of loose files.
    if (!segment->QueryInterface(cIKRPersistDBSegment::kIID, folder.ReceiveVoid())) return;
    folder->SetMatchAnyHighInstance(true);
    folder->SetHighInstanceFallsBackToZero(true);
    if (kind == kNQKindResourceFolder) {
        folder->SetGroup(kNQResourceFolderGroup);
        if (cIKRDBFileNameMapper* names = KRMakeResourceFolderNameMapper()) {
            folder->SetNameMapper(names);
            // Drops the reference received from the factory once the folder has been given the
            // mapper.
            names->Release();
        }
        // Replaces the set id given to the mapper above: resource folders all answer under one
        // shared group, which IsSetPresent looks up for kind 3.
        if (mapper) mapper->SetGroup(kNQResourceFolderGroup);
        for (const sTypeExtension& entry : kResourceFolderTypes)
            folder->AddTypeExtension(entry.type, cKRString(entry.extension));
        // The extensions must not be read as types here: TypeOfExtension would turn "5sc" into
        // 0x357363 instead of the table's 0x25232b11.
        return;
    }
    folder->SetGroup(setId);
    // Only extensions of files present at this moment are added.
    AddFolderTypeExtensions(path, folder);
}

// Local set ids differ between runs, so files hold a placeholder. For set 0x6f000005, a stored
// 0xffffffff or 0xfffffffe is read as 0x6f000005, and 0x6f000005 is written as 0xffffffff.
void cNQPersistSystem::AddGroupTranslators(cIKRDBSegment* segment, uint32_t setId) {
    cKRAutoRef<cIKRResKeyMapper> mapper;
    if (!segment->QueryInterface(cIKRResKeyMapper::kIID, mapper.ReceiveVoid())) return;
    auto translator = [](uint32_t from, uint32_t to) {
        cKRAutoRef<cKRResKeyGroupMap> map(new cKRResKeyGroupMap);
        map->SetMapping(from, to);
        return map;
    };
    mapper->AddFromStoredTranslator(translator(kStoredLocalGroup, setId)->GetMapper());
    mapper->AddToStoredTranslator(translator(setId, kStoredLocalGroup)->GetMapper());
    mapper->AddFromStoredTranslator(translator(kStoredLocalGroupAlt, setId)->GetMapper());
}

// Builds and initialises a segment without registering it; that is left to the caller. Returns an
// empty reference when Init fails.
cKRAutoRef<cIKRDBSegment> cNQPersistSystem::MakeSegment(const cKRString& path, const cKRString& name, uint32_t mode,
                                                        int32_t kind) {
    KR_ASSERT(kind >= kNQKindPackage && kind <= kNQKindResourceFolder);
    const bool package = kind == kNQKindPackage;
    cKRAutoRef<cIKRDBSegment> segment;
    // Folders are the game's folder class: its key mapper keeps their mode, group and
    // string type modes, and it runs their batches.
    if (!KRCreateInstance(package ? cNQPersistDBSegmentPackedFile::kCLSID : cNQPersistDBSegmentDirectoryFiles::kCLSID,
                          segment.Receive())) {
        // Without the module's class table (tools, tests) the class is made directly.
        if (package)
            segment = new cNQPersistDBSegmentPackedFile;
        else
            segment = static_cast<cIKRDBSegment*>(new cNQPersistDBSegmentDirectoryFiles);
    }
    segment->SetCacheSegment(GetCacheSegment());
    SetUpSegment(path, name, mode, kind, segment);
    if (package) AddGroupTranslators(segment, GetSetId(name.CStr()));
    // For a bundle, ReadPackageSetNames may already have initialised, opened and closed the
    // segment, so Init must tolerate a second call.
    if (!segment->Init()) return {};
    return segment;
}

bool cNQPersistSystem::AddPackageFile(const cKRString& path) {
    cKRAutoLock hold(SegmentListLock());
    cKRAutoRef<cIKRDBSegment> registered;
    if (FindSegmentByPath(path, registered.Receive())) {
        // The file may have changed since it was registered, so its groups are marked for renewal
        // instead of opening it twice.
        InvalidateSegmentGroups(registered);
        return true;
    }
    cKRString name, extension;
    KRSplitPath(path, nullptr, nullptr, &name, &extension);
    // The folder test also refuses a directory whose name ends in ".package".
    if (!KRFileExists(path) || KRDirectoryExists(path) || !extension.IsEqualCString(".package", false)) return false;
    name.MakeLower();
    cKRAutoRef<cIKRDBSegment> segment = MakeSegment(path, name, kNQOriginRegistered, kNQKindPackage);
    // Registered read only: the program reopens it for writing when it saves into it.
    if (!segment || !AddSegment(segment)) return false;
    segment->SetOpenOptions(1, 0);
    return true;
}

// Hands out the registered segment for a path, or creates the file or folder if needed and
// registers a new one. The result is the interface iid of that segment.
bool cNQPersistSystem::OpenPackage(uint32_t iid, void** out, uint32_t mode, const cKRString& folder,
                                   const cKRString& name, int32_t kind, bool addExtension) {
    cKRAutoLock hold(SegmentListLock());
    // Kind 0 leaves the choice to this method.
    if (kind == 0) kind = UnderFolder(kNeighborhoodsFolder, folder) ? kNQKindPackage : mDefaultKind;
    if (kind == kNQKindResourceFolder && mDefaultKind == kNQKindPackage) kind = kNQKindPackage;
    // Checked after the substitutions, so an unusable default kind is refused as well.
    if (kind < kNQKindPackage || kind > kNQKindResourceFolder) return false;
    // The two parts are joined as they are, so folder must end with a separator.
    cKRString path(folder);
    path += name;
    if (addExtension && kind == kNQKindPackage) path += ".package";
    if (addExtension && kind == kNQKindFilesFolder) path += ".files";
    if (kind == kNQKindResourceFolder && !path.EndsWith("/") && !path.EndsWith("\\")) path += "/";
    cKRAutoRef<cIKRDBSegment> segment;
    if (FindSegmentByPath(path, segment.Receive())) {
        // A segment already registered keeps its mode, and it is opened for writing only if the
        // file allows it.
        segment->SetOpenOptions(1, KRCanWriteFile(path));
        return segment->QueryInterface(iid, out);
    }
    const bool exists = kind == kNQKindPackage          ? KRFileExists(path) || KRCreateEmptyFile(path, false)
                        : kind == kNQKindFilesFolder ? KRCreateDirectoryRecursive(path)
                                                     : KREnsureDirectory(path);
    if (!exists) return false;
    segment = MakeSegment(path, name, mode, kind);
    if (!segment || !AddSegment(segment)) return false;
    segment->SetOpenOptions(1, 1);
    // By now the segment is registered, so false here means only that it does not offer iid.
    return segment->QueryInterface(iid, out);
}

bool cNQPersistSystem::CanWriteSegment(cIKRDBSegment* segment) {
    if (!segment) return false;
    cKRAutoRef<cIKRPersistDBSegment> folder;
    if (segment->QueryInterface(cIKRPersistDBSegment::kIID, folder.ReceiveVoid())) {
        // A folder is writable when it has no files yet or one of its files is.
        cNQDirectorySnapshot snapshot(*folder->GetLocation(), nullptr);
        bool anyFile = false;
        for (bool more = snapshot.First(); more; more = snapshot.Next()) {
            // Subfolders do not count: a folder that holds nothing else is treated as having no
            // files.
            if (snapshot.GetEntryKind() == kKRDirEntryDirectory) continue;
            anyFile = true;
            cKRString path;
            snapshot.GetEntryPath(path);
            if (KRCanWriteFile(path)) return true;
        }
        return !anyFile;
    }
    cKRAutoRef<cIKRDBSegmentPackedFile> packed;
    if (!segment->QueryInterface(cIKRDBSegmentPackedFile::kIID, packed.ReceiveVoid())) return false;
    return KRSegmentCanBeWritten(segment);
}

// Only package files are changed; folders and packages that can already be written are left alone.
void cNQPersistSystem::MakeSegmentWritable(cIKRDBSegment* segment) {
    cKRAutoRef<cIKRPersistDBSegment> folder;
    if (!segment || segment->QueryInterface(cIKRPersistDBSegment::kIID, folder.ReceiveVoid()) ||
        CanWriteSegment(segment))
        return;
    cKRString path;
    segment->GetPath(path);
    // Pending changes go out before the close, and the close comes before the attribute and
    // options change, so that the next open works with the new state.
    segment->Flush();
    segment->Close();
    KRSetFileAttributes(path, kKRFileAttrReadOnly, false);
    segment->SetOpenOptions(1, 1);
}

bool cNQPersistSystem::GetSegmentLocation(cIKRDBSegment* segment, cKRString& out) {
    // Callers such as IsSetPresent ignore the result and rely on an empty path after a failure.
    out.Clear();
    return segment && segment->GetPath(out);
}

bool cNQPersistSystem::IsSetPresent(const cKRString& location, const char* name, int32_t kind) {
    cKRAutoLock hold(SegmentListLock());
    if (kind < 0 || kind > 3) return false;
    // For kind 3 the name plays no part. For the others, asking about an unknown name enters it in
    // the table with a new local id.
    const uint32_t group = kind == 3 ? kNQResourceFolderGroup : GetSetId(name);
    tNQSegmentList segments;
    GetGroupSegments(group, segments);
    for (cIKRDBSegment* segment : segments) {
        cKRAutoRef<cIKRUnknown> probe;
        // Kind 1 accepts package files only, the folder kinds accept folders only, and kind 0
        // accepts both.
        if (kind == 1 && !segment->QueryInterface(cIKRDBSegmentPackedFile::kIID, probe.ReceiveVoid())) continue;
        if (kind >= kNQKindFilesFolder && !segment->QueryInterface(cIKRPersistDBSegment::kIID, probe.ReceiveVoid()))
            continue;
        if (location.IsEmpty()) return true;
        cKRString path;
        GetSegmentLocation(segment, path);
        // Both sides are normalised, so case, slash direction and a trailing separator make no
        // difference.
        if (NormalisedPath(path) == NormalisedPath(location)) return true;
    }
    return false;
}

// Unregisters the set's segments and deletes their files or folders from disk. With onlyUserData,
// segments of other origins keep both registration and files.
bool cNQPersistSystem::DeleteSet(const cKRString& name, bool onlyUserData) {
    cKRAutoLock hold(SegmentListLock());
    cKRString base;
    KRSplitPath(name, nullptr, nullptr, &base, nullptr);
    tNQSegmentList segments;
    GetGroupSegments(GetSetId(base.CStr()), segments);
    if (segments.empty()) return false;
    for (cIKRDBSegment* segment : segments) {
        cKRAutoRef<cIKRResKeyMapper> mapper;
        // A segment without a mapper counts as registered by path, so onlyUserData spares it.
        const uint32_t mode = segment->QueryInterface(cIKRResKeyMapper::kIID, mapper.ReceiveVoid())
                                  ? mapper->GetMode() : kNQOriginRegistered;
        if (onlyUserData && mode != kNQOriginUserData) continue;
        cKRString path;
        // The path is fetched while the segment is still registered, and the segment is removed
        // before its file so that no registered segment points at deleted data.
        segment->GetPath(path);
        RemoveSegment(segment);
        if (KRDirectoryExists(path))
            KRRemoveDirectory(path, true);
        else if (!path.IsEmpty())
            KRDeleteFile(path);
    }
    // True says that the set had segments, even if onlyUserData skipped them all.
    return true;
}
