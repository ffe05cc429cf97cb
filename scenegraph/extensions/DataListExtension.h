#pragma once
#include "scenegraph/extensions/Extension.h"
#include "scenegraph/extensions/IDataListExtension.h"
#include "scenegraph/extensions/SGDataList.h"

// The data-list extension: a root data list of kind List, never null. Its block: its
// class header, the "cExtension" part, then the root in its record form.
class cDataListExtension final : public cExtension, public cIDataListExtension {
public:
    static constexpr uint32_t kCLSID = 0x6a836d56;
    static constexpr char kClassName[] = "cDataListExtension";
    static constexpr uint32_t kVersion = 1;

    cDataListExtension();
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cExtension::AddRef(); }
    uint32_t Release() override { return cExtension::Release(); }

    // A new extension with a deep copy of the values.
    cIExtension* Clone() override;
    bool IsSupportedInterface(uint32_t iid) override;
    const char* GetTypeName() override { return "data_list"; }
    // "(name nCount)": the set's name ("" for none) and its child count.
    void GetName(cKRString& out) override;

    bool Read(cIKRPersistInputSerializer* serializer) override;
    void GetClassInfo(cKRSerialClassInfo* out) override;
    bool Write(cIKRPersistOutputSerializer* serializer) override;

    void SetName(const char* text) override { mRoot->SetName(text); }
    void SetBool(const char* name, bool value) override { Child(name)->SetBool(value); }
    void SetSint32(const char* name, int32_t value) override { Child(name)->SetSint32(value); }
    void SetFloat32(const char* name, float value) override { Child(name)->SetFloat32(value); }
    void SetVector2f(const char* name, float x, float y) override { Child(name)->SetVector2f(x, y); }
    void SetVector3f(const char* name, const Vector3f& value) override { Child(name)->SetVector3f(value); }
    void SetString(const char* name, const char* text) override { Child(name)->SetString(text); }
    void SetQuaternionf(const char* name, const Quaternionf& value) override { Child(name)->SetQuaternionf(value); }
    void SetByteArray(const char* name, const uint8_t* data, uint32_t length) override {
        Child(name)->SetByteArray(data, length);
    }
    void SetList(const char* name) override { Child(name)->SetList(); }
    void Remove(const char* name) override;
    void RemoveAll() override;
    const char* GetName() override { return mRoot->GetName(); }
    bool GetBool(const char* name, bool* out) override;
    bool GetSint32(const char* name, int32_t* out) override;
    bool GetFloat32(const char* name, float* out) override;
    bool GetVector2f(const char* name, float out[2]) override;
    bool GetVector3f(const char* name, Vector3f* out) override;
    bool GetString(const char* name, cKRString* out) override;
    bool GetQuaternionf(const char* name, Quaternionf* out) override;
    bool GetByteArray(const char* name, const uint8_t** data, uint32_t* length) override;
    bool GetList(const char* name, cISGDataList** out) override;
    const char* GetChildName(uint32_t index) override;
    uint32_t GetKind(const char* name) override;
    uint32_t GetChildKind(uint32_t index) override;
    bool GetChild(uint32_t index, cISGDataList** out) override;
    uint32_t GetChildCount() override { return mRoot->GetChildCount(); }

    cSGDataList* GetRoot() { return mRoot.Get(); }

private:
    ~cDataListExtension() override;
    // The first child of that name, made (and appended) when there is none.
    cISGDataList* Child(const char* name);
    // The first child of that name when it has the kind; null otherwise.
    cISGDataList* ChildOfKind(const char* name, uint32_t kind);

    cKRAutoRef<cSGDataList> mRoot;
};
