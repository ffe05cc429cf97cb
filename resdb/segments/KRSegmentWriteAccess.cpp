/*
 * Decides from a segment's path whether its package can take writes, and moves a segment that is
 * open for reading over to writing. A segment already open for writing answers true at once,
 * without a look at the disk.
 */
#include "resdb/segments/KRSegmentWriteAccess.h"

#include "framework/files/KRDirectory.h"
#include "framework/files/KRFileSystem.h"
#include "framework/text/KRString.h"

bool KRPackageFileCanBeWritten(const cKRString& path) {
    if (path.IsEmpty() || KRDirectoryExists(path)) return false;
    return KRFileExists(path) ? KRCheckFileAttributes(path, kKRFileAttrWritable) : KRCanWriteFile(path);
}

bool KRSegmentCanBeWritten(cIKRDBSegment* segment) {
    if (!segment) return false;
    if (segment->IsOpenForWrite()) return true;
    cKRString path;
    return segment->GetPath(path) && KRPackageFileCanBeWritten(path);
}

bool KRReopenForWrite(cIKRDBSegment* segment) {
    if (!segment) return false;
    if (segment->IsOpenForWrite()) return true;
    cKRString path;
    if (!segment->GetPath(path) || path.IsEmpty()) return false;
    if (KRDirectoryExists(path)) return true;
    if (segment->IsOpen()) segment->Close();
    // Probed only once closed: the segment's own read handle would refuse the trial.
    const bool writable = KRCanWriteFile(path);
    // Opening at the next use is switched on even when the trial failed, so the closed segment
    // then comes back for reading.
    segment->SetOpenOptions(1, writable);
    return writable;
}
