#pragma once
#include "framework/com/KRUnknownCounted.h"
#include "resdb/segments/KRDBFileNameMapper.h"

#include <atomic>

// Names the files of a resource folder by scene-graph resource names: the extension
// gives the type through the folder's type-extension table, the stem is the resource
// name; a key's file name is the loaded resource's name.
class cKRSGFileNameMapper final : public cKRUnknownOfMT<cIKRDBFileNameMapper> {
public:
    // A new mapper with one reference (the maker the resource manager calls).
    static cIKRDBFileNameMapper* Make();

    bool QueryInterface(uint32_t iid, void** out) override;

    // True when the folder has a type-extension table.
    bool AcceptsPath(const cIKRString& path, cIKRPersistDBSegment* segment) override;
    bool KeyFromFileName(const cIKRString& fileName, cKRResKey& key, cIKRPersistDBSegment* segment) override;
    bool FileNameFromKey(const cKRResKey& key, cIKRString& name, cIKRString& extension,
                         cIKRPersistDBSegment* segment) override;

private:
    ~cKRSGFileNameMapper() override = default;

};
