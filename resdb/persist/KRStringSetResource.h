#pragma once
#include "resdb/persist/KRPersistResource.h"
#include "resdb/persist/KRStringSetRecord.h"

#include <cstdint>
#include <vector>

class cIKRDBSegment;
class cIKRPersistResourceManager;

inline constexpr uint32_t kKRStringSetType = 0x53545223;  // 'STR#'
inline constexpr uint32_t kKRCatalogStringSetType = 0x43545353;  // 'CTSS'
inline constexpr uint32_t kKRTreeTableStringsType = 0x54544173;  // 'TTAs'
inline constexpr uint32_t kKRFamilyStringsType = 0x46414d73;  // 'FAMs'

// Replaces -1 (the current language) by the current language index: the locale service's
// language number less one, fetched once per process; without a locale service, or for a
// number of 0 or 255, the default language.
void KRResolveLanguage(int8_t& language);
// Forgets the fetched language, so the next resolution asks the locale service again.
void KRForgetResolvedLanguage();

// A numbered list of texts per language, loaded lazily from the set's record through the
// resource manager service, with a comment per entry of the default language. Entry
// numbers are 1-based; language -1 is the current language.
class cIKRStringSet : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xfb4cb0de;
    static constexpr uint32_t kIIDCopySource = 0xfb4cbaab;

    virtual cIKRPersistResource* GetPersistResource() = 0;
    // Loads every language of other (which must answer kIIDCopySource) and takes them; the
    // copy is detached from any record (type, group and instance 0).
    virtual bool CopyFrom(cIKRUnknown* other) = 0;
    // The language's entries; when it has none to offer, those of language 0.
    virtual int32_t GetStringCount(int8_t language) = 0;
    // Never fails: a shared empty text when there is none.
    virtual const cKRString& GetStringRef(int32_t n, int8_t language) = 0;
    // The language's text, an empty translation or a missing one falling back to language 0.
    virtual bool GetString(cIKRString* out, int32_t n, int8_t language) = 0;
    virtual void SetString(const cIKRString& text, int32_t n, int8_t language) = 0;
    // Inserts text as entry n in every language, with an empty comment.
    virtual void InsertEntry(const cIKRString& text, int32_t n) = 0;
    virtual void RemoveEntry(int32_t n) = 0;
    virtual bool GetComment(cIKRString* out, int32_t n) = 0;
    virtual void SetComment(const cIKRString& text, int32_t n) = 0;
    // Key {type, group, instance AND 0xFFFF, 0}.
    virtual void SetLocation(uint32_t group, uint32_t instance, uint32_t type) = 0;
    // Always false: texts load when they are asked for.
    virtual bool Load() = 0;
    virtual bool LoadFrom(uint32_t group, uint32_t instance) = 0;
    // Writes every language into the best segment for the key: 0 when written, -1 (with
    // the reason logged) when nothing was written.
    virtual int32_t Save() = 0;
    virtual int32_t SaveTo(uint32_t group, uint32_t instance) = 0;
    virtual void LoadAll() = 0;
    virtual bool GetName(cIKRString* out) = 0;
    virtual void SetName(const cIKRString& name) = 0;
    virtual int16_t GetInstance16() = 0;
    virtual void SetInstance16(int16_t instance) = 0;
    virtual bool CanSave() = 0;
    virtual void BuildSortedIndex() = 0;
    virtual void ResetSortedIndex() = 0;
    virtual int32_t GetSortedIndex(int32_t i) = 0;
    virtual void ClearStrings() = 0;
};

class cKRStringSetResource : public cKRPersistResource, public cIKRStringSet {
public:
    static constexpr uint32_t kCLSID = 0xdb4cb0f9;

    cKRStringSetResource() = default;

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRPersistResource::AddRef(); }
    uint32_t Release() override { return cKRPersistResource::Release(); }

    // A different key empties the texts; a type of 0 becomes 'STR#'.
    bool SetKey(const cKRResKey& key) override;
    bool SetType(uint32_t type) override;
    bool SetGroup(uint32_t group) override;
    bool SetInstance(uint32_t instance) override;

    cIKRPersistResource* GetPersistResource() override { return this; }
    bool CopyFrom(cIKRUnknown* other) override;
    int32_t GetStringCount(int8_t language) override;
    const cKRString& GetStringRef(int32_t n, int8_t language) override;
    bool GetString(cIKRString* out, int32_t n, int8_t language) override;
    void SetString(const cIKRString& text, int32_t n, int8_t language) override;
    void InsertEntry(const cIKRString& text, int32_t n) override;
    void RemoveEntry(int32_t n) override;
    bool GetComment(cIKRString* out, int32_t n) override;
    void SetComment(const cIKRString& text, int32_t n) override;
    void SetLocation(uint32_t group, uint32_t instance, uint32_t type) override;
    bool Load() override { return false; }
    bool LoadFrom(uint32_t group, uint32_t instance) override;
    int32_t Save() override;
    int32_t SaveTo(uint32_t group, uint32_t instance) override;
    void LoadAll() override;
    bool GetName(cIKRString* out) override;
    void SetName(const cIKRString& name) override;
    int16_t GetInstance16() override { return static_cast<int16_t>(Key().mInstance & 0xffff); }
    void SetInstance16(int16_t instance) override;
    bool CanSave() override;
    void BuildSortedIndex() override;
    void ResetSortedIndex() override;
    int32_t GetSortedIndex(int32_t i) override;
    void ClearStrings() override;

    // The stored form (name field and per-language body) after loading every language.
    bool WriteRecord(std::vector<uint8_t>& out, cKRString& problem);

protected:
    ~cKRStringSetResource() override = default;

    // The language's list, loaded on first use; null when it cannot be had. Sets that read
    // their record from elsewhere than the resource manager's segments replace both.
    virtual std::vector<cKRString>* Texts(int8_t language);
    virtual std::vector<cKRString>* Comments(int8_t language);
    // The name as read from the record's name field.
    void SetNameText(const cKRString& name) { mName = name; }

private:
    std::vector<cKRString>* LoadList(tKRStringSetTexts& lists, int8_t language, bool comments);
    // The set's record (name field and body) from the manager's segments.
    bool ReadRecordBytes(std::vector<uint8_t>& bytes);
    // The language's usable text n, or null.
    const cKRString* Lookup(int32_t n, int8_t language);

    cKRString mName;
    tKRStringSetTexts mStrings;
    tKRStringSetTexts mComments;
    std::vector<int32_t> mSortedIndex;
};

// The resource manager service of the current framework, with a reference; false without one.
bool KRGetResourceManager(cIKRPersistResourceManager** out);
// The segment a resource of key is saved into: the manager's segment holding the key,
// else the segment whose id is the key's group.
bool KRFindSaveSegment(cIKRPersistResourceManager* manager, const cKRResKey& key, cIKRDBSegment** out);
