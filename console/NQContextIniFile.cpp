/*
 * Looks up INI values in context sections before the plain one. The constructor fixes the contexts
 * and their order once; the lookups walk that list, ask the base class for each combined section
 * name and fall back to the section as given. GetString decides this per key, while EnumerateKeys
 * settles on one section.
 */
#include "console/NQContextIniFile.h"

#include "resdb/packagesets/INQDirectoryManager.h"
#include "resdb/packagesets/NQDirectoryIds.h"
#include "framework/com/KRFrameWork.h"
#include "framework/text/KRCommandLine.h"

namespace {

constexpr char kGameDataToken[] = "%GameDataDir%";
constexpr uint32_t kGameDataTokenLength = sizeof(kGameDataToken) - 1;

}  // namespace

cNQContextIniFile::cNQContextIniFile(const char* path, const char* context) : cKRIniFile(path) {
    if (context) mContexts.emplace_back(context);
    cIKRFrameWork* framework = KRGetFrameWork();
    cKRCommandLine* line = framework ? framework->GetCommandLine() : nullptr;
    cKRString contexts;
    if (!line || !line->GetSwitchValue("iniContext", contexts, true)) return;
    // Every item counts, an empty one too: its sections are "-" + the section name.
    std::string_view rest = contexts.View();
    // "dev;fr" gives the contexts "dev" and "fr", and "dev;" gives "dev" and an empty one. For the
    // last item find returns npos, so substr takes the whole rest.
    for (;;) {
        const size_t end = rest.find(';');
        mContexts.emplace_back(rest.substr(0, end));
        if (end == std::string_view::npos) break;
        rest = rest.substr(end + 1);
    }
}

cKRString cNQContextIniFile::ContextSection(const cKRString& context, const cIKRString& section) const {
    cKRString name(context);
    name += '-';
    name += section;
    return name;
}

bool cNQContextIniFile::GetString(const cIKRString& section, const cIKRString& key, cIKRString& value) {
    for (const cKRString& context : mContexts) {
        // The call must be qualified: a plain GetString would come back to this override and
        // prefix the context again. A context section without the key is passed over.
        if (!cKRIniFile::GetString(ContextSection(context, section), key, value)) continue;
        cKRString folder;
        if (NQGetDirectoryPath(kNQDirGameData, &folder)) NQReplaceGameDataDir(value, folder);
        return true;
    }
    return cKRIniFile::GetString(section, key, value);
}

bool cNQContextIniFile::EnumerateKeys(const cIKRString& section, tKRIniCallback callback, void* user) {
    for (const cKRString& context : mContexts) {
        const cKRString name = ContextSection(context, section);
        // Keys of later contexts and of the plain section are not merged in.
        if (cKRIniFile::HasSection(name)) return cKRIniFile::EnumerateKeys(name, callback, user);
    }
    return cKRIniFile::EnumerateKeys(section, callback, user);
}

bool cNQContextIniFile::SectionExists(const cIKRString& section) {
    for (const cKRString& context : mContexts)
        if (cKRIniFile::HasSection(ContextSection(context, section))) return true;
    return cKRIniFile::HasSection(section);
}

void NQReplaceGameDataDir(cIKRString& value, const cIKRString& folder) {
    // With a token at 0 and a folder of 7 characters, the search resumes at 7.
    for (int32_t at = value.FindCString(kGameDataToken, 0, false); at >= 0;
         at = value.FindCString(kGameDataToken, uint32_t(at) + folder.Length(), false))
        value.ReplaceChars(uint32_t(at), folder.CStr(), kGameDataTokenLength);
}
