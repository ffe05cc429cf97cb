/*
 * Keeps one shared factory that creates, reads and writes scene-graph resources. Creation goes
 * through COM with the resource type as class id. Reading and writing wrap the record in a binary
 * stream and pass the resource, as a graph, to a serializer that is made when first needed. These
 * two, the setters and the serializer getters take the same factory lock, so a serializer is not
 * exchanged by another thread in the middle of a record.
 */
#include "scenegraph/persist/KRSceneGraphResourceFactory.h"

#include "framework/com/KRCOM.h"
#include "framework/com/KRServiceRef.h"
#include "framework/threads/KRAutoLock.h"
#include "framework/files/KRDBRecord.h"
#include "resdb/segments/KRDBSegment.h"
#include "resdb/persist/KRPersistResource.h"
#include "resdb/managers/KRPersistResourceManager.h"
#include "resdb/persist/KRPersistSerializer.h"
#include "resdb/persist/ISGResource.h"
#include "scenegraph/persist/SGRecordStreams.h"

#include <mutex>

namespace {

// Guards sInstance. It is not recursive and the destructor takes it too, so the last reference
// must not be released while it is held.
std::mutex sInstanceLock;
// Holds one reference for the rest of the run.
cKRSceneGraphResourceFactory* sInstance = nullptr;

}  // namespace

cKRSceneGraphResourceFactory* cKRSceneGraphResourceFactory::Get() {
    std::lock_guard guard(sInstanceLock);
    // After the first call the count is two: one reference kept for sInstance and one for the
    // caller. Each later call adds one more, which that caller must release.
    if (!sInstance) {
        sInstance = new cKRSceneGraphResourceFactory;
        sInstance->AddRef();
    }
    sInstance->AddRef();
    return sInstance;
}

bool cKRSceneGraphResourceFactory::Create(uint32_t iid, void** out) {
    cKRSceneGraphResourceFactory* factory = Get();
    const bool answered = factory->QueryInterface(iid, out);
    // The reference from Get only covers the query and is given back whether or not iid was
    // answered.
    factory->Release();
    return answered;
}

cKRSceneGraphResourceFactory::~cKRSceneGraphResourceFactory() {
    std::lock_guard guard(sInstanceLock);
    // Clearing the pointer lets a later Get build a new factory instead of handing out a destroyed
    // one.
    if (sInstance == this) sInstance = nullptr;
}

bool cKRSceneGraphResourceFactory::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRSceneGraphResourceFactory::kIID) return KRAnswerInterface<cIKRSceneGraphResourceFactory>(this, out);
    return cKRPersistResourceFactory::QueryInterface(iid, out);
}

bool cKRSceneGraphResourceFactory::ReadResource(cIKRPersistResource* resource, cIKRDBRecord* record) {
    if (!resource || !record) return false;
    cKRAutoLock hold(FactoryLock());
    cKRAutoRef<cIKRIStream> input;
    if (!record->QueryInterface(cIKRIStream::kIID, input.ReceiveVoid())) return false;
    cKRAutoRef<cISGResource> graph;
    if (!resource->QueryInterface(cISGResource::kPersistResource2IID, graph.ReceiveVoid())) return false;
    cKRAutoRef<cKRBinaryIStream> stream(new cSGRecordIStream(input, record));
    cKRAutoRef<cIKRDBSegment> segment;
    // The answer is not tested: a record without a segment does not stop the read, and segment is
    // passed on as it stands.
    record->QuerySegment(cIKRDBSegment::kIID, segment.ReceiveVoid());
    cIKRPersistInputSerializer* reader = GetReader();
    return reader && reader->ReadGraph(graph, stream.Get(), segment);
}

bool cKRSceneGraphResourceFactory::WriteResource(cIKRPersistResource* resource, cIKRDBRecord* record) {
    if (!resource || !record) return false;
    cKRAutoLock hold(FactoryLock());
    cKRAutoRef<cIKROStream> output;
    if (!record->QueryInterface(cIKROStream::kIID, output.ReceiveVoid())) return false;
    cKRAutoRef<cISGResource> graph;
    if (!resource->QueryInterface(cISGResource::kIID, graph.ReceiveVoid())) return false;
    cKRAutoRef<cKRBinaryOStream> stream(new cSGRecordOStream(output));
    cIKRPersistOutputSerializer* writer = GetWriter();
    // The segment comes from the resource here, whereas ReadResource asks the record for it.
    return writer && writer->WriteGraph(graph, stream.Get(), graph->GetDBSegment());
}

bool cKRSceneGraphResourceFactory::DoCreateResource(uint32_t type, uint32_t iid, void** out) {
    if (!out) return false;
    *out = nullptr;
    // Every scene-graph resource type is the class id of its class.
    cIKRCOM* com = KRGetCOM();
    return com && com->CreateInstance(type, iid, out);
}

bool cKRSceneGraphResourceFactory::RegisterType(uint32_t type) {
    cKRServiceRef<cIKRPersistResourceManager> manager(cKRPersistResourceManager::kServiceID);
    // Registration is by class id, not by pointer; creating that class through Create leads back
    // to this shared object.
    return manager && manager->RegisterFactory(kCLSID, type, nullptr);
}

void cKRSceneGraphResourceFactory::SetReader(cIKRPersistInputSerializer* reader) {
    cKRAutoLock hold(FactoryLock());
    mReader = reader;
}

void cKRSceneGraphResourceFactory::SetWriter(cIKRPersistOutputSerializer* writer) {
    cKRAutoLock hold(FactoryLock());
    mWriter = writer;
}

void cKRSceneGraphResourceFactory::SetSetting(uint32_t value) {
    cKRAutoLock hold(FactoryLock());
    mSetting = value;
}

void cKRSceneGraphResourceFactory::SetCustomWriterMode(uint32_t value) {
    cKRAutoLock hold(FactoryLock());
    // An unchanged mode does nothing. With no writer yet, GetWriter makes the default one and
    // adopts it in mode 0. Going back to 0 replaces a custom writer with the default; if no
    // default was ever made, mWriter becomes null and the next GetWriter makes it.
    if (value == mCustomWriterMode) return;
    mCustomWriterMode = value;
    if (!mWriter)
        GetWriter();
    else if (value == 0)
        mWriter = mDefaultWriter;
}

cIKRPersistInputSerializer* cKRSceneGraphResourceFactory::GetReader() {
    cKRAutoLock hold(FactoryLock());
    // After SetReader(nullptr), the next call makes a standard reader again.
    if (!mReader) KRCreateInstance(cKRPersistInputSerializer::kCLSID, mReader.Receive());
    return mReader.Get();
}

cIKRPersistOutputSerializer* cKRSceneGraphResourceFactory::GetWriter() {
    cKRAutoLock hold(FactoryLock());
    if (!mWriter) {
        if (!mDefaultWriter) KRCreateInstance(cKRPersistOutputSerializer::kCLSID, mDefaultWriter.Receive());
        // In a nonzero mode with no writer set, the default is made but not adopted: null is
        // answered and WriteResource returns false.
        if (mCustomWriterMode == 0) mWriter = mDefaultWriter;
    }
    return mWriter.Get();
}
