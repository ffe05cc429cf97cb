/*
 * Serves script files from the file system: it joins a path to the folder of the including script,
 * judges whether a path is acceptable and reads a file whole. ResolvePath only joins texts and
 * leaves ".." in place; IsPathSupported is what turns such a path down.
 */
#include "framework/script/KRCommandFileSource.h"

#include "framework/files/KRFile.h"
#include "framework/files/KRFileSystem.h"
#include "framework/files/KRPath.h"

#include <cstring>

namespace {

bool StartsAbsolute(const cKRString& path) {
    // "C:\a" and "\\host\a" count as absolute, "C:a" and "\a" do not.
    const char* text = path.CStr();
    bool letter = (text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z');
    return (letter && text[1] == ':' && KRIsPathSeparator(text[2])) ||
           (KRIsPathSeparator(text[0]) && KRIsPathSeparator(text[1]));
}

}  // namespace

bool cKRCommandFileSource::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRUnknown::kIID || iid == cIKRCommandFileSource::kIID)
        return KRAnswerInterface<cIKRCommandFileSource>(this, out);
    return false;
}

bool cKRCommandFileSource::IsPathSupported(const char* path) {
    cKRString copy(path);
    for (uint32_t i = 0; i < copy.Length(); ++i)
        if (copy.CStr()[i] == '/') copy.ReplaceChars(i, "\\", 1);
    // With one kind of separator left, a single search refuses "C:\a\..\b"; it also refuses names
    // that begin with a dot, such as "C:\a\.x".
    return StartsAbsolute(copy) && copy.FindCString("\\.") < 0;
}

bool cKRCommandFileSource::Exists(const char* path) { return KRFileExists(cKRString(path)); }

bool cKRCommandFileSource::ReadFile(const char* path, std::vector<char>& out) {
    cKRFile file(path);
    if (!file.Open(kKRFileAccessRead, kKRFileOpenExisting, kKRFileShareReadWrite)) return false;
    int64_t length = file.Length();
    // Checked before the buffer is allocated; the limit also keeps the length within the 32 bits
    // passed to Read.
    if (length < 0 || length > kMaxFileSize) {
        file.Close();
        return false;
    }
    out.assign(static_cast<size_t>(length) + 1, 0);
    // An empty file succeeds without a read and yields just the zero byte.
    bool read = length == 0 || file.Read(out.data(), static_cast<uint32_t>(length));
    file.Close();
    return read;
}

void cKRCommandFileSource::ResolvePath(const char* path, const char* source, cKRString& out) {
    cKRString given(path);
    // A path that is already absolute stands on its own; joining it to the including
    // file's folder would only make a name that cannot exist.
    if (!source || !*source || StartsAbsolute(given)) {
        out = given;
        return;
    }
    cKRString drive, directory;
    KRSplitPath(cKRString(source), &drive, &directory, nullptr, nullptr);
    // No separator is added between the parts, so the directory has to bring its trailing one.
    out = drive;
    out.AppendString(directory);
    out.AppendString(given);
}

bool cKRCommandFileSource::MapName(const char* name, cKRString& out) {
    out.AssignCString(name);
    return true;
}
