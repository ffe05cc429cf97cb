#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/types/KRResKey.h"

#include <cstdint>

class cIKRString;
class cIKRPersistDBSegment;

// A plug-in of a directory segment that replaces its built-in rules between file names
// and resource keys.
class cIKRDBFileNameMapper : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x489b753d;

    // Whether the file at path is a resource of the segment.
    virtual bool AcceptsPath(const cIKRString& path, cIKRPersistDBSegment* segment) = 0;
    // The key of a file name (with its extension).
    virtual bool KeyFromFileName(const cIKRString& fileName, cKRResKey& key, cIKRPersistDBSegment* segment) = 0;
    // The name (without extension) and the extension (without its dot) of a key's file.
    virtual bool FileNameFromKey(const cKRResKey& key, cIKRString& name, cIKRString& extension,
                                 cIKRPersistDBSegment* segment) = 0;
};
