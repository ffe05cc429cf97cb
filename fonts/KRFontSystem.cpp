/*
 * Keeps a registry of font files, keyed by path, and makes font objects from it. RegisterFontFile
 * and RegisterFontFolder fill the registry from disk, while AddFont and shared creation add
 * entries from live fonts. CreateFont scores the entries against a face list after alias handling
 * and passes the best path to CreateFontFromFile, which configures and opens the font. The
 * registry owns one reference to each shared font, given up in ReleaseFont, UnregisterFace or
 * DropRegistry. Settings reach only fonts made after they change, so they belong before the first
 * creation.
 */
#include "fonts/KRFontSystem.h"

#include "fonts/IKRFont.h"
#include "buffers2d/IKRFontRenderer.h"
#include "fonts/KRFaceMatch.h"
#include "fonts/KRFont.h"
#include "fonts/KRFontFile.h"
#include "framework/com/KRCOM.h"
#include "framework/files/KRDirectory.h"
#include "framework/files/KRFileSystem.h"
#include "framework/log/BQDebugMessage.h"
#include "platform/AsciiCase.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kLogGroup = "KRFont";
// Longest Windows directory taken for resolving font paths.
constexpr uint32_t kMaxWindowsDirectoryChars = 512;

// Null becomes the empty string, so callers can build keys and paths without a test of their own.
std::string Text(const char* text) { return text ? std::string(text) : std::string(); }

bool EndsWithSeparator(std::string_view path) { return !path.empty() && (path.back() == '\\' || path.back() == '/'); }

// The Windows "Fonts" folder with a trailing backslash, or false when the Windows
// directory cannot be read.
bool WindowsFontsFolder(std::string& out) {
    cKRString windows;
    if (!KRGetSpecialFolder(kKRFolderWindows, windows, false) || windows.IsEmpty() ||
        windows.Length() > kMaxWindowsDirectoryChars)
        return false;
    out = windows.ToStdString();
    // C:\Windows gets its separator here and ends up as C:\Windows\Fonts\, while a directory that
    // already ends in one gets no second.
    if (!EndsWithSeparator(out)) out += '\\';
    out += "Fonts\\";
    return true;
}

// A path with no file behind it is taken as relative to the Windows "Fonts" folder.
std::string ResolveFontPath(const std::string& path) {
    if (KRFileExists(cKRString(path))) return path;
    std::string fonts;
    // The joined path is not tested, so the caller still has to find out whether the file exists.
    // Without a Windows directory the path comes back unchanged.
    return WindowsFontsFolder(fonts) ? fonts + path : path;
}

std::string FaceOf(cIKRFont* font) {
    cKRString face;
    font->GetFaceName(face);
    return face.ToStdString();
}

std::string PathOf(cIKRFont* font) {
    cKRString path;
    font->GetPath(path);
    return path.ToStdString();
}

}  // namespace

cIKRUnknown* cKRFontSystem::Create() { return static_cast<cIKRFontSystem*>(new cKRFontSystem); }

// A system destroyed without having been started still holds its fonts' references.
cKRFontSystem::~cKRFontSystem() { DropRegistry(); }

bool cKRFontSystem::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRUnknown::kIID || iid == cIKRFontSystem::kIID) {
        *out = static_cast<cIKRFontSystem*>(this);
    } else if (iid == cIKRSystemService::kIID) {
        *out = static_cast<cIKRSystemService*>(&mService);
    } else {
        *out = nullptr;
        return false;
    }
    // The reference is counted on the font system even when the service part was handed out: the
    // part is a member and lives no longer than the object.
    AddRef();
    return true;
}

bool cKRFontSystem::Init() {
    mInitialised = true;
    return true;
}

void cKRFontSystem::DropRegistry() {
    // Fonts that others still hold survive; the registry only lets go of its own reference.
    for (auto& [path, entry] : mFiles) {
        // The list holds bare pointers, so clearing it alone would not release anything.
        for (const sSharedFont& shared : entry.fonts) shared.font->Release();
        entry.fonts.clear();
    }
    mFiles.clear();
    mFaceNames.clear();
    mAliases.clear();
    mRenderer.Reset();
}

bool cKRFontSystem::Shutdown() {
    // Without a preceding Init this does nothing, and the registry then stays until the destructor
    // drops it. A second call also returns here, as the first one cleared the flag.
    if (!mInitialised) return true;
    DropRegistry();
    mInitialised = false;
    return true;
}

bool cKRFontSystem::SetDefaultTextEncoding(int32_t encoding) {
    mDefaultTextEncoding = encoding;
    return true;
}

void cKRFontSystem::SetRenderer(cIKRFontRenderer* renderer) { mRenderer = renderer; }

void cKRFontSystem::SetDefaultRenderMode(int32_t mode) { mDefaultRenderMode = mode; }

void cKRFontSystem::SetMonochromeSizeRange(uint32_t min, uint32_t max, const char* path) {
    if (!path) {
        mMonochromeRange = {min, max};
        return;
    }
    // A range for one file needs min below max; any other pair removes the file's range, so 0 and
    // 0 puts the file back on the general rules.
    if (min < max)
        mFileMonochromeRanges.try_emplace(path, min, max);
    else
        mFileMonochromeRanges.erase(path);
}

cIKRFont* cKRFontSystem::CreateDefaultFont(int32_t pitch, uint32_t size, uint32_t style, uint32_t colour,
                                           bool shared) {
    cIKRFont* font = CreateFont("", pitch, size, style, shared);
    if (font) font->SetColors(colour, kKRFontOwnColor);
    return font;
}

cIKRFont* cKRFontSystem::MakeFontObject() {
    cIKRFont* font = nullptr;
    if (KRCreateInstance(cKRFont::kCLSID, &font)) return font;
    // No module registered the class (a bare component system): the built-in object.
    cIKRUnknown* made = cKRFont::Create();
    // QueryInterface takes the reference the caller will own, matching what KRCreateInstance
    // delivers above.
    if (!made || !made->QueryInterface(cIKRFont::kIID, reinterpret_cast<void**>(&font))) return nullptr;
    return font;
}

// Style is compared with the value stored beside the font when it was listed, not with what the
// font reports now. The pointer comes back without an added reference, so callers that hand it out
// must add one.
cIKRFont* cKRFontSystem::FindSharedFont(const sFileEntry& entry, uint32_t size, uint32_t style) {
    for (const sSharedFont& shared : entry.fonts)
        if (shared.font->GetSize() == size && shared.style == style) return shared.font;
    return nullptr;
}

// The range for all files is tried before the one for the path, both ends included, and the
// default mode applies when neither holds the size. The initial range 0 to 0 matches just size 0,
// which CreateFontFromFile refuses, so it has no effect until it is set.
int32_t cKRFontSystem::RenderModeFor(const std::string& path, uint32_t size) const {
    auto within = [size](const tSizeRange& range) { return range.first <= size && size <= range.second; };
    if (within(mMonochromeRange)) return 1;
    auto ranged = mFileMonochromeRanges.find(path);
    if (ranged != mFileMonochromeRanges.end() && within(ranged->second)) return 1;
    return mDefaultRenderMode;
}

// Names are folded on the way in, so each lookup in the set has to fold its name the same way.
void cKRFontSystem::AddFaceName(std::string_view face) { mFaceNames.insert(platform::FoldedAscii(face)); }

// Only a new entry takes face, style and pitch from the font; an existing one keeps what it has.
// The returned reference stays valid as long as the entry exists, because map nodes do not move.
cKRFontSystem::sFileEntry& cKRFontSystem::EntryFromFont(const std::string& path, cIKRFont* font) {
    auto [at, inserted] = mFiles.try_emplace(path);
    if (inserted) {
        at->second.faceName = FaceOf(font);
        at->second.styleBits = font->GetStyle();
        at->second.pitch = font->GetPitch();
        AddFaceName(at->second.faceName);
    }
    return at->second;
}

cIKRFont* cKRFontSystem::CreateFontFromFile(const char* path, uint32_t size, uint32_t style, bool shared) {
    const std::string resolved = ResolveFontPath(Text(path));
    if (size == 0) return nullptr;
    // The lookup uses the resolved path, so a bare file name and its full path in the Fonts folder
    // lead to the same shared font.
    if (shared) {
        auto entry = mFiles.find(resolved);
        if (entry != mFiles.end())
            if (cIKRFont* font = FindSharedFont(entry->second, size, style)) {
                font->AddRef();
                return font;
            }
    }
    cIKRFont* font = MakeFontObject();
    if (!font) return nullptr;
    // The font is configured completely before Open. SetPath has to precede the render mode, which
    // is looked up by the path the font reports.
    font->SetPath(cKRString(resolved));
    font->SetSize(size);
    font->SetStyleBits(style, true);
    font->SetTextEncoding(mDefaultTextEncoding);
    font->SetRenderer(mRenderer);
    font->SetRenderMode(RenderModeFor(PathOf(font), size));
    if (!font->Open()) {
        // The font is not in the registry yet, so this gives up the one reference made above.
        font->Release();
        return nullptr;
    }
    if (shared) {
        EntryFromFont(resolved, font).fonts.push_back({font, style});
        font->AddRef();  // the registry's reference; the caller keeps the one made above
    }
    return font;
}

cIKRFont* cKRFontSystem::CreateFont(const char* faceList, int32_t pitch, uint32_t size, uint32_t style, bool shared) {
    std::vector<std::string> names = KRSplitFaceList(faceList ? faceList : "");
    KRApplyFaceAliases(names, mAliases, mFaceNames);
    const std::string* bestPath = nullptr;
    const sFileEntry* best = nullptr;
    uint32_t bestScore = kKRFaceScoreNoMatch;
    for (const auto& [path, entry] : mFiles) {
        const uint32_t score = KRScoreFontFile(names, pitch, style, platform::FoldedAscii(entry.faceName),
                                               entry.styleBits, entry.pitch);
        // Lower scores are better. Starting from the no-match score keeps out entries that do no
        // better than that, and the strict comparison leaves a tie with the path that sorts first:
        // of the scores 5, 3, 3 the second entry wins.
        if (score < bestScore) {
            bestScore = score;
            bestPath = &path;
            best = &entry;
        }
    }
    if (!best) return nullptr;
    if (shared)
        if (cIKRFont* font = FindSharedFont(*best, size, style)) {
            font->AddRef();
            return font;
        }
    return CreateFontFromFile(bestPath->c_str(), size, style, shared);
}

// Gives back a caller's reference. A remaining count of 1 is the registry's own, so that goes too
// and the font leaves the list: with one user the count runs 2, 1, 0, with two users it stops at 2
// and the font stays shared. A font the registry does not list keeps its count and yields 0.
uint32_t cKRFontSystem::ReleaseFont(cIKRFont* font) {
    if (!font) return 0;
    for (auto& [path, entry] : mFiles) {
        auto at = std::find_if(entry.fonts.begin(), entry.fonts.end(),
                               [font](const sSharedFont& shared) { return shared.font == font; });
        if (at == entry.fonts.end()) continue;
        uint32_t left = font->Release();
        if (left == 1) {
            left = font->Release();
            // The erase invalidates the iterator, which is fine only because the function returns
            // right after it.
            entry.fonts.erase(at);
        }
        return left;
    }
    return 0;
}

// Lists a font made elsewhere under its own path. Only the size decides whether it is a duplicate,
// so a second font of the same path and size is refused even with another style.
bool cKRFontSystem::AddFont(cIKRFont* font) {
    if (!font) return false;
    const std::string path = PathOf(font);
    auto existing = mFiles.find(path);
    if (existing != mFiles.end()) {
        const uint32_t size = font->GetSize();
        for (const sSharedFont& shared : existing->second.fonts)
            if (shared.font->GetSize() == size) return false;
    }
    EntryFromFont(path, font).fonts.push_back({font, font->GetStyle()});
    // This reference belongs to the registry; the caller keeps its own.
    font->AddRef();
    return true;
}

bool cKRFontSystem::RegisterFontFile(const char* path) {
    const std::string given = Text(path);
    // Tests the path as given, before any file is opened. A relative path to a registered file
    // gets past this and is settled by the insertion at the end.
    if (mFiles.count(given) != 0) return false;
    const std::string resolved = ResolveFontPath(given);
    if (!KRFileExists(cKRString(resolved))) return false;
    cKRFontFile file;
    if (!file.Open(resolved.c_str())) {
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log(kLogGroup, 6, "font file %s not registered: %s\n", resolved.c_str(), file.GetError().c_str());
        return false;
    }
    cKRString face;
    file.GetName(face, kKRFontNameFamily);
    const uint32_t style = file.GetStyleBits();
    // Fixed-pitch files are recorded as 2 and all others as 1, the value a fresh entry starts
    // with.
    const int32_t pitch = file.IsFixedPitch() ? 2 : 1;
    file.Close();
    if (face.IsEmpty()) {
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log(kLogGroup, 6, "font file %s not registered: it names no face\n", resolved.c_str());
        return false;
    }
    // A relative path may resolve to a file registered under its full path: that entry
    // (with its fonts) stays.
    auto [at, inserted] = mFiles.try_emplace(resolved);
    if (inserted) {
        at->second.faceName = face.ToStdString();
        at->second.styleBits = style;
        at->second.pitch = pitch;
    }
    AddFaceName(face.View());
    return true;
}

uint32_t cKRFontSystem::RegisterFontFolder(const char* folderPath) {
    std::string folder = Text(folderPath);
    // Without a Windows directory there is no "Fonts" folder to stand for the empty name.
    if (folder.empty() && !WindowsFontsFolder(folder)) return 0;
    if (!EndsWithSeparator(folder)) folder += '\\';
    uint32_t count = 0;
    cKRDirectoryList listing{cKRString(folder)};
    // A file matched by two patterns is counted once, since its full path is already registered
    // the second time. For the same reason a repeated scan counts only new files.
    for (const std::string& pattern : mFilePatterns) {
        listing.SetFilter(cKRString(pattern), true);
        tKRNameList names;
        listing.GetFiles(names);
        for (const cKRString& name : names)
            if (RegisterFontFile((folder + name.ToStdString()).c_str())) ++count;
    }
    return count;
}

// Removes each file whose face matches without regard to ASCII case, whatever its style. Only the
// registry's references are released, so fonts held elsewhere live on.
bool cKRFontSystem::UnregisterFace(const char* nameText) {
    const std::string name = Text(nameText);
    mFaceNames.erase(platform::FoldedAscii(name));
    for (auto at = mFiles.begin(); at != mFiles.end();) {
        if (!platform::EqualsNoCase(at->second.faceName, name)) {
            ++at;
            continue;
        }
        for (const sSharedFont& shared : at->second.fonts) shared.font->Release();
        // The erase returns the following entry; advancing the old iterator after it would be
        // undefined.
        at = mFiles.erase(at);
    }
    return false;
}

uint32_t cKRFontSystem::GetFaceList(sKRFontFaceRecord* records, uint32_t max) {
    // Without a buffer the call reports how many records to provide.
    if (max == 0 || !records) return static_cast<uint32_t>(mFiles.size());
    uint32_t written = 0;
    for (const auto& [path, entry] : mFiles) {
        if (written == max) break;
        sKRFontFaceRecord& record = records[written++];
        // Clearing first and copying at most kFaceNameChars - 1 characters means that a longer
        // name is cut and still ends in a zero.
        std::memset(record.faceName, 0, sizeof record.faceName);
        std::memcpy(record.faceName, entry.faceName.data(),
                    std::min<size_t>(entry.faceName.size(), sKRFontFaceRecord::kFaceNameChars - 1));
        record.styleBits = static_cast<int32_t>(entry.styleBits);
        record.pitch = entry.pitch;
    }
    return written;
}

// Without a buffer it returns the number of shared fonts over all entries. The pointers written
// are borrowed, as no reference is added for the caller.
uint32_t cKRFontSystem::GetFonts(cIKRFont** fonts, uint32_t max) {
    uint32_t total = 0;
    for (const auto& [path, entry] : mFiles) total += static_cast<uint32_t>(entry.fonts.size());
    if (max == 0 || !fonts) return total;
    uint32_t written = 0;
    for (const auto& [path, entry] : mFiles)
        for (const sSharedFont& shared : entry.fonts) {
            if (written == max) return written;
            fonts[written++] = shared.font;
        }
    return written;
}

bool cKRFontSystem::AddFaceAlias(const char* substitute, const char* name) {
    // Substitutes are compared exactly, case included. Names collect in the order they are added,
    // which is the order ResolveAlias tries them in.
    mAliases[Text(substitute)].push_back(Text(name));
    return true;
}

uint32_t cKRFontSystem::GetFaceAliases(const char* substitute, cIKRString** strings, uint32_t max) {
    auto at = mAliases.find(Text(substitute));
    if (at == mAliases.end()) return 0;
    // The result is capped at max, so a max of 0 yields 0; null slots are skipped but still
    // counted.
    const uint32_t count = std::min(static_cast<uint32_t>(at->second.size()), max);
    for (uint32_t i = 0; i < count; ++i)
        if (strings && strings[i]) strings[i]->AssignChars(at->second[i].data(), static_cast<uint32_t>(at->second[i].size()));
    return count;
}

bool cKRFontSystem::HasFace(const char* nameText, int32_t, uint32_t style) {
    const std::string name = platform::FoldedAscii(Text(nameText));
    if (mFaceNames.count(name) == 0) return false;
    // The entry's style must equal the low two bits of the one asked for: a style of 5 looks for
    // 1.
    for (const auto& [path, entry] : mFiles)
        if (entry.styleBits == (style & 3) && platform::EqualsNoCase(entry.faceName, name)) return true;
    return false;
}

bool cKRFontSystem::ResolveAlias(const char* substitute, cIKRString* out) {
    auto at = mAliases.find(Text(substitute));
    if (at == mAliases.end()) return false;
    // Style 0 is asked for, so a name counts only if one of its files has style bits 0. The first
    // such name wins.
    for (const std::string& name : at->second)
        if (HasFace(name.c_str(), 0, 0)) {
            if (out) out->AssignChars(name.data(), static_cast<uint32_t>(name.size()));
            return true;
        }
    return false;
}
