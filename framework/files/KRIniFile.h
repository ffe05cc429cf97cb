#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/files/KRFile.h"
#include "framework/text/KRString.h"

#include <cstdint>
#include <map>

// Called for each key of a section (key, value) or each section (name, empty value).
using tKRIniCallback = void (*)(const cKRString& name, const cKRString& value, void* user);

// A Windows-style INI file ("[Section]" headers, "key = value" lines, ';' comments) read
// and written directly in the file. Only the positions of the sections are kept; every
// lookup scans one section, so edits by other programs between calls are seen. Names
// match without case; values keep theirs; text is taken as bytes.
//
// A change is written to a new file beside the old one, which replaces it only when every
// write succeeded: a failed write leaves the old file as it was and answers false.
class cKRIniFile {
public:
    cKRIniFile();
    explicit cKRIniFile(const cIKRString& path);
    explicit cKRIniFile(const char* path);
    virtual ~cKRIniFile();
    cKRIniFile(const cKRIniFile&) = delete;
    cKRIniFile& operator=(const cKRIniFile&) = delete;

    virtual const cKRString& GetPath() const { return mPath; }
    // Closes first when the index is valid.
    virtual void SetPath(const cIKRString& path);
    virtual cKRFile* GetFile() { return mFile.Get(); }
    // Uses another file object (null: a new one of its own). Always true.
    virtual bool SetFile(cKRFile* file);
    // Closes the file and forgets the index. Always true.
    virtual bool Close();

    virtual bool GetString(const cIKRString& section, const cIKRString& key, cIKRString& value);
    // The value's leading decimal number ("12abc" reads 12); false when there is none or
    // it does not fit 32 bits.
    virtual bool GetInt(const cIKRString& section, const cIKRString& key, int32_t& value);
    // Hexadecimal text into at most size bytes; the byte count, 0 on failure or bad digits.
    virtual uint32_t GetBinary(const cIKRString& section, const cIKRString& key, void* buffer, uint32_t size);
    // Hexadecimal text into a new buffer (free with KRMemoryFree); the byte count. Bad
    // digits store null and give 0; a missing key stores nothing.
    virtual uint32_t GetBinaryAlloc(const cIKRString& section, const cIKRString& key, uint8_t*& buffer);

    // Replaces the key's line in place or adds it at the end of its section (a new
    // section at the end of the file); creates a missing file. False, with nothing
    // written, for what could not be read back as given: a line end or zero byte in any
    // part, ']' in the section name, '=' in the key or a key starting with ';' or '[',
    // blanks at either end of the key or the value.
    virtual bool SetString(const cIKRString& section, const cIKRString& key, const cIKRString& value);
    virtual bool SetInt(const cIKRString& section, const cIKRString& key, int32_t value);
    // Upper-case hexadecimal, two digits per byte.
    virtual bool SetBinary(const cIKRString& section, const cIKRString& key, const void* data, uint32_t count);

    // Keys (as written) with non-empty values of a section, in file order.
    virtual bool EnumerateKeys(const cIKRString& section, tKRIniCallback callback, void* user);
    // Section names as written, ordered by their lower-cased names.
    virtual bool EnumerateSections(tKRIniCallback callback, void* user);
    virtual bool HasSection(const cIKRString& section);
    // With keep-open cleared the file is closed after every operation. Always true.
    virtual bool SetKeepOpen(bool keepOpen);

    virtual bool BuildIndex(bool writeMode);
    // The next non-empty line from the current position (runs of CR and LF end a line;
    // NUL reads as a blank); false at the end.
    virtual bool ReadLine(cIKRString& line);
    // Opens for reading (shared) or writing (exclusive, created when missing). A file held
    // by someone else is tried again for a while.
    virtual bool OpenFile(bool writeMode);

    // How long OpenFile keeps trying a file held by someone else, and how long it waits
    // between attempts (3,000 and 250 ms by default).
    void SetOpenRetry(uint32_t totalMilliseconds, uint32_t stepMilliseconds);

private:
    struct Splice;
    void CloseUnlessKeptOpen();
    void NewOwnFile();
    bool SeekToSection(const cIKRString& section);
    bool WriteNewFile(const cKRString& header, const cKRString& entry, bool& made);
    bool ReplaceContents(const Splice& splice);

    cKRString mPath;
    bool mKeepOpen = true;
    bool mIndexed = false;
    std::map<cKRString, int64_t> mSectionIndex;     // lower-cased name -> header position
    std::map<cKRString, cKRString> mSectionNames;   // lower-cased name -> name as written
    cKRAutoRef<cKRFile> mFile;
    bool mWriteMode = false;
    uint32_t mRetryTotalMs = 3000;
    uint32_t mRetryStepMs = 250;
};
