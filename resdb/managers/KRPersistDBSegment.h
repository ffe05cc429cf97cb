#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/types/KRResKey.h"

#include <cstdint>

class cIKRDBFileNameMapper;
class cIKRDBRecord;
class cIKRDBSegment;
class cIKRResTypeExtensionMap;
class cIKRString;
class cKRString;

// A segment whose records are the files of one directory: each file directly inside it is
// one resource whose key is read from its file name. Answering this interface is how
// callers recognise such a segment.
class cIKRPersistDBSegment : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x856c8cf7;

    // The cIKRDBSegment part, no reference added.
    virtual cIKRDBSegment* GetSegment() = 0;
    virtual bool Init() = 0;
    virtual bool Shutdown() = 0;
    virtual bool Open(bool read, bool write) = 0;
    // The directory string itself (ends with a separator once set).
    virtual const cKRString* GetLocation() = 0;
    virtual bool GetPath(cKRString& path) = 0;
    // Refused while open; a separator is appended when missing.
    virtual bool SetPath(const cKRString& path) = 0;
    // The group of keys whose file name carries none.
    virtual void SetGroup(uint32_t group) = 0;
    virtual uint32_t GetGroup() = 0;
    // The segment's own map, no reference added.
    virtual cIKRResTypeExtensionMap* GetTypeExtensionMap() = 0;
    // A new copy with one reference for the caller.
    virtual bool CloneTypeExtensionMap(cIKRResTypeExtensionMap** out) = 0;
    virtual bool AddTypeExtension(uint32_t type, const cIKRString& extension) = 0;
    virtual void SetNameParsing(bool hexPrefixNames, bool hexSuffixNames) = 0;
    virtual void SetFileNameAsInstanceId(bool on) = 0;
    // The file name of a known key, relative to the directory.
    virtual bool GetStoredFileName(const cKRResKey& key, cIKRString& out) = 0;
    virtual bool GetFullPath(const cKRResKey& key, cIKRString& out) = 0;
    // The key a file name (stem and extension without its dot) stands for.
    virtual bool GetKeyFromFileName(const cIKRString& name, const cIKRString& extension, cKRResKey& key) = 0;
    virtual bool IsResourceFile(const cIKRString& path) = 0;
    // A key of the type in the segment's group whose instance no file uses yet.
    virtual bool MakeUniqueKey(uint32_t type, cKRResKey& key) = 0;
    // Null names: the number of entries. Otherwise up to capacity file names in key
    // order; the number written.
    virtual uint32_t GetFileNames(cKRString* names, uint32_t capacity) = 0;
    // Holds a reference; null removes the mapper.
    virtual void SetNameMapper(cIKRDBFileNameMapper* mapper) = 0;
    virtual cIKRDBFileNameMapper* GetNameMapper() = 0;
    virtual bool GetAutoRefresh() = 0;
    // Rescans every interval seconds (at least 15) plus a random part below it.
    virtual bool SetAutoRefresh(bool on, uint32_t seconds) = 0;
    // Brings the key entries in step with the directory; true when anything changed.
    virtual bool Refresh() = 0;
    virtual void SetMatchAnyHighInstance(bool on) = 0;
    virtual void SetHighInstanceFallsBackToZero(bool on) = 0;
    // Every message of the segment passes here; this class keeps them to itself.
    virtual void Report(const char* message) = 0;
    virtual bool OpenRecordForWrite(const cKRResKey& key, cIKRDBRecord** record) = 0;
    // access: 1 read, 2 rewrite an existing file, 3 create a new file.
    virtual bool OpenRecordInternal(const cKRResKey& key, cIKRDBRecord** record, uint32_t access) = 0;
    virtual bool BuildKeyList() = 0;
    // Adds or removes the entry of one file.
    virtual bool UpdateFileEntry(const cIKRString& fileName, bool add) = 0;
    // The name (without extension) and extension a key's file has.
    virtual bool GetFileNameFromKey(const cKRResKey& key, cIKRString& name, cIKRString& extension) = 0;
    // The same, for a file about to be created.
    virtual bool GetFileNameForNewKey(const cKRResKey& key, cIKRString& name, cIKRString& extension) = 0;
};
