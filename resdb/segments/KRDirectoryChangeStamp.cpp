#include "resdb/segments/KRDirectoryChangeStamp.h"

#include "framework/files/KRFileSystem.h"
#include "framework/text/KRString.h"

// Every host file system keeps folder modification times, so the time is always used:
// there is no volume kind whose folders must be listed every time.
uint32_t KRGetDirectoryChangeStamp(const cIKRString& path) {
    cKRString folder(path.CStr());
    const uint32_t length = folder.Length();
    if (length > 0 && (folder.CStr()[length - 1] == '\\' || folder.CStr()[length - 1] == '/'))
        folder = cKRString(folder.CStr(), length - 1);
    return uint32_t(uint64_t(KRGetFileTime(folder, kKRFileTimeModification)));
}
