/*
 * Declares the scene graph extension that couples a saved skin name and user number with three
 * lists used at run time: attachments, name pairs and added extensions. The two saved values go
 * through Read and Write, while the lists are filled through the Add and Set methods and read back
 * by index against their counts. Objects are counted references, made with Create and ended
 * through Release. Attachments and added extensions are held by reference, name pairs as text of
 * their own.
 */
#pragma once
#include "framework/text/KRString.h"
#include "scenegraph/extensions/Extension.h"
#include "scenegraph/extensions/ISkinExtension.h"

#include <string>
#include <vector>

// The skin extension. Its block: its class header, the "cExtension" part, the skin name
// (string) and the user value (uint32); its lists are never persisted or cloned.
class cSkinExtension final : public cExtension, public cISkinExtension {
public:
    static constexpr uint32_t kCLSID = 0xfca0e8b3;
    static constexpr char kClassName[] = "cSkinExtension";
    static constexpr uint32_t kVersion = 1;

    cSkinExtension() = default;
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    // Forwards to cExtension, as Release does, so that there is one count whichever interface the
    // caller holds.
    uint32_t AddRef() override { return cExtension::AddRef(); }
    uint32_t Release() override { return cExtension::Release(); }

    cIExtension* Clone() override;
    bool IsSupportedInterface(uint32_t iid) override;
    const char* GetTypeName() override { return "skin"; }

    bool Read(cIKRPersistInputSerializer* serializer) override;
    void GetClassInfo(cKRSerialClassInfo* out) override;
    bool Write(cIKRPersistOutputSerializer* serializer) override;

    // A null name is stored as the empty string, so the string is never assigned from null.
    void SetSkinName(const char* text) override { mSkinName = text ? text : ""; }
    void SetUserValue(uint32_t value) override { mUserValue = value; }
    cIKRUnknown* GetAttachmentParent(uint32_t index) override;
    // The node form gives the same object as the plain form, and so does the child pair below.
    cIKRUnknown* GetAttachmentParentNode(uint32_t index) override { return GetAttachmentParent(index); }
    cIKRUnknown* GetAttachmentChild(uint32_t index) override;
    cIKRUnknown* GetAttachmentChildNode(uint32_t index) override { return GetAttachmentChild(index); }
    void AddAttachment(cIKRUnknown* holder, cIKRUnknown* held) override;
    void RemoveAttachment(uint32_t index) override;
    void SetAttachmentChild(uint32_t index, cIKRUnknown* held) override;
    void SetNamePair(const char* first, const char* second) override;
    cIExtension* GetAddedExtension(uint32_t index) override;
    void AddAddedExtension(cIExtension* extension) override;
    void RemoveAddedExtension(uint32_t index) override;
    // The pointer belongs to mSkinName: a later SetSkinName or Read can end it, so copy the text
    // to keep it.
    const char* GetSkinName() override { return mSkinName.CStr(); }
    uint32_t GetUserValue() override { return mUserValue; }
    uint32_t GetAttachmentCount() override { return uint32_t(mAttachments.size()); }
    const char* GetNamePairFirst(uint32_t index) override;
    const char* GetNamePairSecond(uint32_t index) override;
    uint32_t GetNamePairCount() override { return uint32_t(mNamePairs.size()); }
    uint32_t GetAddedExtensionCount() override { return uint32_t(mAddedExtensions.size()); }

private:
    // An entry keeps one reference on each of its two objects, given back when the entry is erased
    // or overwritten.
    struct sAttachment {
        cKRAutoRef<cIKRUnknown> holder;
        cKRAutoRef<cIKRUnknown> held;
    };
    struct sNamePair {
        std::string first;
        std::string second;
    };

    // Private, so that the object cannot sit on the stack or be deleted from outside, and its life
    // ends through Release.
    ~cSkinExtension() override = default;

    cKRString mSkinName;
    uint32_t mUserValue = 0;
    std::vector<sAttachment> mAttachments;
    std::vector<sNamePair> mNamePairs;
    std::vector<cKRAutoRef<cIExtension>> mAddedExtensions;
};
