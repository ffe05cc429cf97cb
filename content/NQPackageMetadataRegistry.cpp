// The registry half of the package metadata service: which registry holds a checksum or a
// path, and registering, unregistering and rescanning packages.
#include "content/NQGameDirectories.h"
#include "content/NQPackageMetadata.h"
#include "framework/files/KRFileSystem.h"
#include "framework/files/KRPath.h"
#include "platform/AsciiCase.h"
#include "resdb/segments/KRDBSegment.h"

sNQRegistryFolders cNQPackageMetadata::Folders() {
    sNQRegistryFolders folders;
    cKRString path;
    if (NQContentDirectoryPath(kNQDirIdUserData, path)) folders.userData = path.View();
    // The two game-data folders are asked for with flags 1 and 2, one bit each. A folder that is
    // not found stays empty in the result.
    for (uint32_t i = 0; i < 2; ++i)
        if (NQContentDirectoryPath(kNQDirIdGameData, path, 1u << i)) folders.gameData[i] = path.View();
    return folders;
}

void cNQPackageMetadata::LoadRegistries() {
    std::vector<cKRString> paths;
    cKRString user;
    NQContentDirectoryPath(kNQDirIdUserRegistry, user);
    // The user registry goes first, because the rest of the class treats index 0 as the user's. It
    // is added even when the lookup fails, so that a product registry does not move into its
    // place.
    paths.push_back(user);
    tNQPathList products;
    NQContentDirectoryPathList(kNQDirIdProductRegistry, products);
    paths.insert(paths.end(), products.begin(), products.end());
    mRegistries.Load(paths);
}

bool cNQPackageMetadata::IsInUserDataFolder(const cKRString& path) const {
    cKRString folder;
    KRGetDirectoryPart(path, folder);
    KRSetPathSeparators(folder, '/');
    const std::string_view text = folder.View();
    // A prefix test on whole folder names, thanks to the trailing '/': "C:/Data/" covers
    // "c:/data/Mods/" but not "C:/Data2/". The size check keeps a shorter path from being
    // compared.
    return !mUserDataFolder.empty() && text.size() >= mUserDataFolder.size() &&
           platform::EqualsNoCase(text.substr(0, mUserDataFolder.size()), mUserDataFolder);
}

bool cNQPackageMetadata::RegisterSegment(uint16_t index, cIKRDBSegment* segment) {
    uint32_t words[4];
    if (!GetContentChecksum(segment, words)) return false;
    cKRString path;
    segment->GetPath(path);
    // Stored in tokenised form, so that GetPathForChecksum can expand it against the folders in
    // force at that time.
    mRegistries.Register(index, NQChecksumOf(words), NQTokenisePath(path.View(), Folders()));
    return true;
}

std::vector<cIKRDBSegment*> cNQPackageMetadata::ManagerSegments() {
    std::vector<cIKRDBSegment*> segments;
    if (!mResourceManager) return segments;
    // The first call only asks for the number; the second fills the array and sets count again,
    // and the final resize keeps just the entries it reports.
    uint32_t count = mResourceManager->GetSegments(nullptr, nullptr);
    segments.resize(count);
    mResourceManager->GetSegments(segments.data(), &count);
    segments.resize(count);
    return segments;
}

void cNQPackageMetadata::RegisterManagerSegments(uint16_t index, bool onlyNew) {
    for (cIKRDBSegment* segment : ManagerSegments()) {
        cKRString path;
        segment->GetPath(path);
        uint32_t words[4];
        uint16_t holder = 0;
        // The order matters: the folder test spares user files a checksum computation, and words
        // is read only after GetContentChecksum has filled it.
        const bool eligible = !IsInUserDataFolder(path) && GetContentChecksum(segment, words) &&
                              !(onlyNew && mRegistries.FindChecksum(NQChecksumOf(words), holder));
        if (eligible) mRegistries.Register(index, NQChecksumOf(words), NQTokenisePath(path.View(), Folders()));
        // Done for skipped segments too, since ManagerSegments hands over a reference with each
        // one.
        segment->Release();
    }
}

// With no registries loaded there is nothing to save, and that counts as success.
bool cNQPackageMetadata::SaveUserRegistry() { return mRegistries.Count() == 0 || SaveRegistry(0); }

bool cNQPackageMetadata::SaveRegistry(uint16_t index) { return mRegistries.Save(index); }

uint32_t cNQPackageMetadata::GetRegistryCount() { return mRegistries.Count(); }

bool cNQPackageMetadata::GetRegistryVersion(uint16_t index, uint32_t version[3]) {
    const sNQContentRegistry* registry = mRegistries.At(index);
    if (!registry) return false;
    version[0] = registry->version.first;
    version[1] = registry->version.second;
    version[2] = registry->version.third;
    return true;
}

bool cNQPackageMetadata::IsChecksumRegistered(const uint32_t checksum[4]) {
    uint16_t index = 0;
    return FindRegistryForChecksum(checksum, index);
}

bool cNQPackageMetadata::FindRegistryForChecksum(const uint32_t checksum[4], uint16_t& index) {
    return mRegistries.FindChecksum(NQChecksumOf(checksum), index);
}

bool cNQPackageMetadata::FindRegistryForResource(const cKRResKey& key, uint16_t& index) {
    if (!mResourceManager) return false;
    cKRAutoRef<cIKRDBSegment> segment;
    if (!mResourceManager->FindSegmentForKey(key, segment.Receive()) || !segment) return false;
    cKRString path;
    segment->GetPath(path);
    return FindRegistryForPath(path, index);
}

bool cNQPackageMetadata::FindRegistryForPath(const cKRString& path, uint16_t& index) {
    tNQChecksum checksum{};
    // Tries the full tokenised path first and then the bare file name, for entries stored without
    // a folder.
    if (!mRegistries.FindPath(NQTokenisePath(path.View(), Folders()), checksum)) {
        cKRString name;
        KRGetFileName(path, name, false);
        if (!mRegistries.FindPath(std::string(name.View()), checksum)) return false;
    }
    // The path search yields only a checksum, so the index is that of the registry FindChecksum
    // reports for it. When several registries hold the checksum, that need not be the one where
    // the path was found.
    return mRegistries.FindChecksum(checksum, index);
}

bool cNQPackageMetadata::IsUserContent(const cKRString& path) {
    uint16_t index = 0;
    // A registry entry outweighs the location: a path registered in a product registry is not user
    // content even inside the user-data folder.
    if (FindRegistryForPath(path, index)) return index == 0;
    return IsInUserDataFolder(path);
}

bool cNQPackageMetadata::RegisterPath(const cKRString& path, const uint32_t checksum[4]) {
    if (mRegistries.Count() == 0) return false;  // no user registry before Init
    mRegistries.Register(0, NQChecksumOf(checksum), NQTokenisePath(path.View(), Folders()));
    return true;
}

bool cNQPackageMetadata::RegisterPackage(cIKRDBSegment* segment) {
    if (!segment) return false;
    uint32_t words[4];
    if (!GetContentChecksum(segment, words)) return false;
    cKRString path;
    segment->GetPath(path);
    RegisterPath(path, words);
    return true;
}

bool cNQPackageMetadata::UnregisterPackage(cIKRDBSegment* segment) {
    if (!segment) return false;
    uint32_t words[4];
    uint16_t index = 0;
    // Removes the checksum from the one registry that FindChecksum reports. A package that has no
    // checksum or is not registered still gives true.
    if (GetContentChecksum(segment, words) && mRegistries.FindChecksum(NQChecksumOf(words), index))
        mRegistries.Unregister(index, NQChecksumOf(words));
    return true;
}

bool cNQPackageMetadata::UnregisterUserChecksum(const uint32_t checksum[4]) {
    uint16_t index = 0;
    if (!mRegistries.FindChecksum(NQChecksumOf(checksum), index)) return false;
    // Only the user registry is changed. For a checksum that FindChecksum places in a product
    // registry the result is true but the entry stays, so true means known, not removed.
    if (index == 0) mRegistries.Unregister(0, NQChecksumOf(checksum));
    return true;
}

bool cNQPackageMetadata::DeletePackage(cIKRDBSegment* segment) {
    if (!segment) return false;
    // Must come before Close, as finding the entry may mean reading the segment's records. The
    // path is likewise fetched while the segment is open, and the file is deleted last, after the
    // manager has been told to drop the segment.
    UnregisterPackage(segment);
    cKRString path;
    segment->GetPath(path);
    segment->Close();
    segment->Shutdown();
    if (mResourceManager) mResourceManager->RemoveSegment(segment);
    KRDeleteFile(path);
    return true;
}

bool cNQPackageMetadata::GetPathForChecksum(const uint32_t checksum[4], cKRString& path, bool& literal) {
    literal = false;
    uint16_t index = 0;
    if (!mRegistries.FindChecksum(NQChecksumOf(checksum), index)) return false;
    // FindChecksum has just named this registry as holding the checksum, so at() finds the entry.
    const std::string& stored = mRegistries.At(index)->map.at(NQChecksumOf(checksum));
    // A '%' marks a stored path with a folder token to expand. Without one the text is returned
    // unchanged and literal is set.
    if (stored.find('%') == std::string::npos) {
        literal = true;
        path = std::string_view(stored);
    } else {
        path = std::string_view(NQExpandPath(stored, Folders()));
    }
    return true;
}

bool cNQPackageMetadata::RescanRegistry(uint16_t index, const uint32_t version[3]) {
    sNQContentRegistry* registry = mRegistries.At(index);
    if (!registry) return false;
    registry->changed = true;
    // The second and third parts keep only their low 16 bits: 65537 becomes 1.
    registry->version = {version[0], uint16_t(version[1]), uint16_t(version[2])};
    // Emptied before the scan, because the scan skips checksums that a registry already holds. Old
    // entries left here would block their own renewal; now only those of the other registries do.
    registry->map.clear();
    RegisterManagerSegments(index, true);
    return SaveRegistry(index);
}

bool cNQPackageMetadata::RebuildProductRegistry(const uint32_t version[3]) {
    // Drops every loaded registry, user entries included, so the indexes start again from 0 and
    // the user registry must be added before the product one.
    mRegistries.Clear();
    cKRString user, product;
    NQContentDirectoryPath(kNQDirIdUserRegistry, user);
    NQContentDirectoryPath(kNQDirIdProductRegistry, product);
    // Registry 0 stays empty and changed, so that shutdown writes it empty.
    mRegistries.Add(user, {});
    const uint16_t index = mRegistries.Add(product, {version[0], uint16_t(version[1]), uint16_t(version[2])});
    // The old files are not deleted here: each save replaces its file only once the new
    // one is complete.
    RegisterManagerSegments(index, false);
    return SaveRegistry(index);
}
