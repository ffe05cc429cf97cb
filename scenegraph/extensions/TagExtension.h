/*
 * Declares an extension holding a tag text together with its hash, so that a caller can compare
 * tags by number before looking at the text. The text is what Read and Write carry, and the hash
 * follows from it. Create answers an object with no reference yet, while Clone answers one already
 * counted for the caller.
 */
#pragma once
#include "scenegraph/extensions/Extension.h"
#include "scenegraph/extensions/ITagExtension.h"
#include "scenegraph/persist/SGHandles.h"

// The tag extension. Its block: its class header, the "cExtension" part, the tag text.
class cTagExtension final : public cExtension, public cITagExtension {
public:
    static constexpr uint32_t kCLSID = 0x9a809646;
    static constexpr char kClassName[] = "cTagExtension";
    static constexpr uint32_t kVersion = 2;

    cTagExtension() = default;
    // A new tag extension, answered through its extension interface (count 0).
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cExtension::AddRef(); }
    uint32_t Release() override { return cExtension::Release(); }

    cIExtension* Clone() override;
    bool IsSupportedInterface(uint32_t iid) override;
    const char* GetTypeName() override { return "tag"; }

    bool Read(cIKRPersistInputSerializer* serializer) override;
    void GetClassInfo(cKRSerialClassInfo* out) override;
    bool Write(cIKRPersistOutputSerializer* serializer) override;

    void SetTag(const char* text) override;
    const char* GetTag() override { return mTag.GetString(); }
    uint32_t GetTagHash() override { return mTagHash; }

private:
    ~cTagExtension() override = default;

    cSGNameHandle mTag;
    // Changes together with mTag: 0 stands for an empty tag, otherwise it is the hash of the text
    // without regard to ASCII case.
    uint32_t mTagHash = 0;
};
