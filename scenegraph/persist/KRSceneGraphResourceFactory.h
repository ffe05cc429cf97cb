#pragma once
#include "framework/com/KRAutoRef.h"
#include "resdb/persist/KRPersistResourceFactory.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"

// The factory's own interface.
class cIKRSceneGraphResourceFactory : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x85259c23;

    // Makes the scene-graph factory serve type in the resource manager.
    virtual bool RegisterType(uint32_t type) = 0;
    virtual void SetReader(cIKRPersistInputSerializer* reader) = 0;
    virtual void SetWriter(cIKRPersistOutputSerializer* writer) = 0;
    virtual void SetSetting(uint32_t value) = 0;
    // On, the factory writes only with a writer set through SetWriter.
    virtual void SetCustomWriterMode(uint32_t value) = 0;
    // No reference is added by the getters.
    virtual cIKRPersistResourceFactory* GetFactory() = 0;
    virtual cIKRPersistInputSerializer* GetReader() = 0;
    virtual cIKRPersistOutputSerializer* GetWriter() = 0;
};

// The one factory of every scene-graph resource type: makes the class whose class id is
// the type, and reads and writes it as a graph record. Reads and writes hold the
// factory's lock (recursive: a dependency read inside a read passes), so the shared
// reader and writer serve one thread at a time.
class cKRSceneGraphResourceFactory final : public cKRPersistResourceFactory, public cIKRSceneGraphResourceFactory {
public:
    static constexpr uint32_t kCLSID = 0xe5259c1b;

    // The process's factory with one reference for the caller, made on first call.
    static cKRSceneGraphResourceFactory* Get();
    // Class creator of the director: the same object every time, answered as iid.
    static bool Create(uint32_t iid, void** out);

    // 1 and the resource-factory id answer the resource factory; its own id the rest.
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRPersistResourceFactory::AddRef(); }
    uint32_t Release() override { return cKRPersistResourceFactory::Release(); }

    // False only when the record lacks the stream; otherwise the graph read's result
    // (damaged records fail; missing dependencies are logged and read as null).
    bool ReadResource(cIKRPersistResource* resource, cIKRDBRecord* record) override;
    bool WriteResource(cIKRPersistResource* resource, cIKRDBRecord* record) override;
    bool DoCreateResource(uint32_t type, uint32_t iid, void** out) override;
    bool DoReadResource(cIKRPersistResource*, cIKRDBRecordStream*) override { return false; }
    bool DoWriteResource(cIKRPersistResource*, cIKRDBRecordStream*) override { return false; }

    bool RegisterType(uint32_t type) override;
    void SetReader(cIKRPersistInputSerializer* reader) override;
    void SetWriter(cIKRPersistOutputSerializer* writer) override;
    void SetSetting(uint32_t value) override;
    void SetCustomWriterMode(uint32_t value) override;
    cIKRPersistResourceFactory* GetFactory() override { return this; }
    cIKRPersistInputSerializer* GetReader() override;
    cIKRPersistOutputSerializer* GetWriter() override;

private:
    cKRSceneGraphResourceFactory() = default;
    ~cKRSceneGraphResourceFactory() override;

    cKRAutoRef<cIKRPersistInputSerializer> mReader;
    cKRAutoRef<cIKRPersistOutputSerializer> mWriter;
    cKRAutoRef<cIKRPersistOutputSerializer> mDefaultWriter;
    uint32_t mCustomWriterMode = 0;
    uint32_t mSetting = 0;
};
