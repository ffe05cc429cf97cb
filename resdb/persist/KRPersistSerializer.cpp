/*
 * Saves a graph of objects as one record and rebuilds it from there. A record holds a table of the
 * other resources it depends on, a table of class ids, and then the object bodies one after
 * another without lengths, so reader and writer must agree on each byte. The output side takes its
 * tables and reference indexes from a collector that walks the graph first; the input side loads
 * the dependencies, creates the objects and only then lets them read themselves. Both keep a
 * stack, so the innermost graph in progress supplies the stream and the indexes.
 */
#include "resdb/persist/KRPersistSerializer.h"

#include "framework/com/KRCOM.h"
#include "framework/com/KRServiceRef.h"
#include "framework/files/KRStreamBinary.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/files/KRDBRecord.h"
#include "resdb/segments/KRDBSegment.h"
#include "resdb/persist/KRPersistObjectCollector.h"
#include "resdb/persist/KRPersistResource.h"
#include "resdb/managers/KRPersistResourceManager.h"
#include "resdb/persist/KRPersistableClasses.h"
#include "resdb/managers/KRResKeyMapping.h"
#include "resdb/persist/ISGResource.h"

#include <cstdarg>
#include <type_traits>

namespace {

constexpr char kLogGroup[] = "KRPersist";
constexpr int32_t kLogLevelError = 2;
constexpr int32_t kMessageLevel = 8;
// Where the two dependency messages come from, as the log shows them.
constexpr char kMessageSource[] = "KRPersistSerializer";
constexpr int32_t kNullDependencyLine = 172;
constexpr int32_t kFailedDependencyLine = 204;
constexpr int32_t kDamagedRecordLine = 240;

// A first word whose upper 16 bits are all set is a marker with the version in its lower 16 bits:
// 0xffff0002 means version 2. Any other first word is itself the dependency count of a version 0
// record, so 0x00000005 means five dependencies.
constexpr uint32_t kMarkerMask = 0xffff0000;
constexpr uint32_t kVersionMask = 0x0000ffff;
// Version 0 entries are group, instance and type; later versions put the high instance word before
// the type.
constexpr uint32_t kDependencyWordsV0 = 3;
constexpr uint32_t kDependencyWords = 4;

// The converter of a segment, when it has one.
cKRAutoRef<cIKRResKeyConverter> ConverterOf(cIKRDBSegment* segment) {
    // The result is empty for a null segment as well as for one without a converter, so callers
    // need a single test.
    cKRAutoRef<cIKRResKeyConverter> converter;
    if (segment) segment->QueryInterface(cIKRResKeyConverter::kIID, converter.ReceiveVoid());
    return converter;
}

cKRAutoRef<cIKRPersistResource> PersistPartOf(cIKRUnknown* object) {
    cKRAutoRef<cIKRPersistResource> resource;
    if (object) object->QueryInterface(cIKRPersistResource::kIID, resource.ReceiveVoid());
    return resource;
}

// "Null dependent resource ..." and "Cannot load dependent resource ..." with the key as
// read; the high instance word appears only when it is set.
void LogDependency(int32_t line, const char* what, const cKRResKey& key) {
    cBQDebugMessage message(kMessageLevel, kMessageSource, line);
    if (key.mHighInstance != 0)
        message.Log(kLogGroup, kLogLevelError, "%s dependent resource with group ID = %xu, instance ID = %x%08xu, type = %xu\n",
                    what, key.mGroup, key.mHighInstance, key.mInstance, key.mType);
    else
        message.Log(kLogGroup, kLogLevelError, "%s dependent resource with group ID = %xu, instance ID = %xu, type = %xu\n",
                    what, key.mGroup, key.mInstance, key.mType);
}

// Bytes left in an input stream; UINT64_MAX when it cannot tell.
uint64_t BytesLeft(cIKRIStream* stream, cIKRDBRecordStream* record) {
    if (record) {
        const uint32_t size = record->GetSize();
        const uint32_t position = record->GetPosition();
        // A position beyond the size gives 0 instead of wrapping: size 100 at position 104 leaves
        // 0 bytes, not about four billion.
        return position < size ? size - position : 0;
    }
    if (auto* binary = dynamic_cast<cKRBinaryIStream*>(stream)) return binary->GetBytesRemaining();
    // With this answer CheckCount passes whatever the count, and a record that is too short is
    // only noticed when a read from the stream fails.
    return cKRBinaryIStream::kUnknownRemaining;
}

}  // namespace

// ---- output -----------------------------------------------------------------------------

cIKRUnknown* cKRPersistOutputSerializer::Create() {
    return static_cast<cIKRPersistOutputSerializer*>(new cKRPersistOutputSerializer);
}

bool cKRPersistOutputSerializer::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRUnknown::kIID || iid == cIKRPersistOutputSerializer::kIID || iid == kCLSID)
        return KRAnswerInterface<cIKRPersistOutputSerializer>(this, out);
    return false;
}

bool cKRPersistOutputSerializer::WriteGraph(cIKRPersistObject* root, cIKROStream* stream, cIKRDBSegment* segment) {
    if (!root || !stream) return false;
    cKRAutoRef<cIKRResKeyConverter> converter = ConverterOf(segment);
    mGroupValue = converter ? converter->GetGroupValue() : 0;
    cKRAutoRef<cIKRPersistObjectCollector> collector;
    // The collector is created before anything is pushed, so this early return leaves the stack
    // balanced. From the push on there must be no return without the matching pop.
    if (!KRCreateInstance(cKRPersistObjectCollector::kCLSID, collector.Receive())) {
        cBQDebugMessage(kMessageLevel, kMessageSource, __LINE__)
            .Log(kLogGroup, kLogLevelError, "cannot create the object collector (class 0x%08x)\n",
                 cKRPersistObjectCollector::kCLSID);
        return false;
    }
    mCollectors.push_back(collector);
    // The collector's walk has to come before the header, because the header's counts and tables
    // and the indexes in WriteRef are all taken from it.
    bool result = collector->WriteGraph(root, stream, segment);
    // WriteHeader stands on the left of the && so that it runs even when the walk reported a
    // failure.
    result = WriteHeader(collector, stream, converter) && result;
    // Bodies follow in the order of the class table, which is the order in which ReadObjects reads
    // them. An object that fails makes the result false, but the remaining ones are still written.
    for (uint32_t i = 0; i < collector->GetObjectCount(); ++i)
        if (!collector->GetObject(i)->Write(this)) result = false;
    // The stream is flushed before its state is asked, so an error that only shows when buffered
    // data goes out still turns the result false.
    if (!stream->Flush() || stream->HasFailed()) result = false;
    // A dependency changed in memory is saved with the graph that refers to it.
    for (uint32_t i = 0; i < collector->GetDependencyCount(); ++i) {
        cKRAutoRef<cISGResource> resource;
        if (collector->GetDependency(i)->QueryInterface(cISGResource::kIID, resource.ReceiveVoid()))
            resource->FlushModified();
    }
    // The enclosing graph, if there is one, becomes current again, and its further writes go to
    // its own stream and indexes.
    mCollectors.pop_back();
    return result;
}

bool cKRPersistOutputSerializer::WriteHeader(cIKRPersistObjectCollector* collector, cIKROStream* stream,
                                             cIKRResKeyConverter* converter) {
    // The layout is marker, dependency count, four words per dependency, object count, one class
    // tag per object. Two dependencies and three objects take 4 + 4 + 2 * 16 + 4 + 3 * 4 = 56
    // bytes. The marker must carry a version of at least 1, or ReadDependencies would take three
    // words per entry.
    bool ok = stream->WriteUint32(kKRGraphMarker) && stream->WriteUint32(collector->GetDependencyCount());
    for (uint32_t i = 0; ok && i < collector->GetDependencyCount(); ++i) {
        cKRResKey key{0, 0, 0, 0};
        // A dependency without a persist-resource part is stored as a null entry (type 0).
        if (cKRAutoRef<cIKRPersistResource> resource = PersistPartOf(collector->GetDependency(i))) resource->GetKey(&key);
        // The key is stored in converted form; ReadDependencies applies the reverse conversion.
        // The word order below must match the order read there.
        key = KRToStoredKey(converter, key);
        ok = stream->WriteUint32(key.mGroup) && stream->WriteUint32(key.mInstance) &&
             stream->WriteUint32(key.mHighInstance) && stream->WriteUint32(key.mType);
    }
    ok = ok && stream->WriteUint32(collector->GetObjectCount());
    // The root must be object 0: ReadObjectTable discards the first tag and puts the existing root
    // in its place.
    for (uint32_t i = 0; ok && i < collector->GetObjectCount(); ++i) {
        cKRSerialClassInfo info;
        collector->GetObject(i)->GetClassInfo(&info);
        ok = stream->WriteUint32(info.mTag);
    }
    return ok;
}

cIKROStream* cKRPersistOutputSerializer::GetStream() {
    // Without a graph in progress there is no stream, and the Write calls for single values answer
    // false instead of failing hard.
    return mCollectors.empty() ? nullptr : mCollectors.back()->GetStream();
}

bool cKRPersistOutputSerializer::WriteBool(bool value) { return WriteUint8(value ? 1 : 0); }

bool cKRPersistOutputSerializer::WriteSint8(int8_t value) {
    cIKROStream* stream = GetStream();
    return stream && stream->WriteInt8(value);
}

bool cKRPersistOutputSerializer::WriteUint8(uint8_t value) {
    cIKROStream* stream = GetStream();
    return stream && stream->WriteUint8(value);
}

bool cKRPersistOutputSerializer::WriteSint16(int16_t value) {
    cIKROStream* stream = GetStream();
    return stream && stream->WriteInt16(value);
}

bool cKRPersistOutputSerializer::WriteUint16(uint16_t value) {
    cIKROStream* stream = GetStream();
    return stream && stream->WriteUint16(value);
}

bool cKRPersistOutputSerializer::WriteSint32(int32_t value) {
    cIKROStream* stream = GetStream();
    return stream && stream->WriteInt32(value);
}

bool cKRPersistOutputSerializer::WriteUint32(uint32_t value) {
    cIKROStream* stream = GetStream();
    return stream && stream->WriteUint32(value);
}

bool cKRPersistOutputSerializer::WriteFloat32(float value) {
    cIKROStream* stream = GetStream();
    return stream && stream->WriteFloat(value);
}

bool cKRPersistOutputSerializer::WriteFloat64(double value) {
    cIKROStream* stream = GetStream();
    return stream && stream->WriteDouble(value);
}

template <class T>
bool cKRPersistOutputSerializer::WriteEach(const T* values, uint32_t count) {
    // The count itself is not written; the caller has to store it if the reader cannot know it.
    // Writing stops at the first failure. An empty array succeeds without touching the stream,
    // even when no graph is in progress.
    KR_ASSERT(values || count == 0);
    bool ok = true;
    for (uint32_t i = 0; ok && i < count; ++i) {
        // The element type picks the matching single-value writer. The last branch serves double,
        // so an instantiation with a further type would be written as 64-bit floats unless it gets
        // a branch of its own.
        if constexpr (std::is_same_v<T, bool>) ok = WriteBool(values[i]);
        else if constexpr (std::is_same_v<T, int16_t>) ok = WriteSint16(values[i]);
        else if constexpr (std::is_same_v<T, uint16_t>) ok = WriteUint16(values[i]);
        else if constexpr (std::is_same_v<T, int32_t>) ok = WriteSint32(values[i]);
        else if constexpr (std::is_same_v<T, uint32_t>) ok = WriteUint32(values[i]);
        else if constexpr (std::is_same_v<T, float>) ok = WriteFloat32(values[i]);
        else ok = WriteFloat64(values[i]);
    }
    return ok;
}

bool cKRPersistOutputSerializer::WriteBoolArray(const bool* values, uint32_t count) { return WriteEach(values, count); }
bool cKRPersistOutputSerializer::WriteSint8Array(const int8_t* values, uint32_t count) {
    return WriteBytes(values, count);
}
bool cKRPersistOutputSerializer::WriteUint8Array(const uint8_t* values, uint32_t count) {
    return WriteBytes(values, count);
}
bool cKRPersistOutputSerializer::WriteSint16Array(const int16_t* values, uint32_t count) {
    return WriteEach(values, count);
}
bool cKRPersistOutputSerializer::WriteUint16Array(const uint16_t* values, uint32_t count) {
    return WriteEach(values, count);
}
bool cKRPersistOutputSerializer::WriteSint32Array(const int32_t* values, uint32_t count) {
    return WriteEach(values, count);
}
bool cKRPersistOutputSerializer::WriteUint32Array(const uint32_t* values, uint32_t count) {
    return WriteEach(values, count);
}
bool cKRPersistOutputSerializer::WriteFloat32Array(const float* values, uint32_t count) {
    return WriteEach(values, count);
}
bool cKRPersistOutputSerializer::WriteFloat64Array(const double* values, uint32_t count) {
    return WriteEach(values, count);
}

bool cKRPersistOutputSerializer::WriteBytes(const void* data, uint32_t count) {
    cIKROStream* stream = GetStream();
    // A count of 0 writes nothing and accepts a null pointer, but it still needs a graph in
    // progress to succeed.
    return stream && (count == 0 || stream->WriteBytes(data, count));
}

bool cKRPersistOutputSerializer::WriteCString(const char* text) {
    cIKROStream* stream = GetStream();
    // A null text is stored as an empty one, so the reader cannot tell the two apart.
    return stream && stream->WriteCString(text ? text : "");
}

bool cKRPersistOutputSerializer::WriteString(const cKRString& text) {
    cIKROStream* stream = GetStream();
    return stream && stream->WriteString(text);
}

bool cKRPersistOutputSerializer::WriteEmbeddedObject(cIKRSerializable* object) {
    // Tag 0 stands for no object and has no body after it. Otherwise the body follows its tag
    // directly. An embedded object has no entry in the object table, so embedding the same one
    // twice stores it twice.
    if (!object) return WriteUint32(0);
    cKRSerialClassInfo info;
    object->GetClassInfo(&info);
    return WriteUint32(info.mTag) && object->Write(this);
}

bool cKRPersistOutputSerializer::WriteObjectRef(cIKRUnknown* object) {
    cKRAutoRef<cIKRPersistObject> persist;
    // An object without a cIKRPersistObject part leaves the reference empty and is stored as a
    // null reference.
    if (object) object->QueryInterface(cIKRPersistObject::kIID, persist.ReceiveVoid());
    return WriteRef(persist);
}

bool cKRPersistOutputSerializer::WriteRef(cIKRPersistObject* object) {
    if (mCollectors.empty()) return false;
    cIKRPersistObjectCollector* collector = mCollectors.back();
    cIKRPersistObject* identity = object ? object->GetIdentity() : nullptr;
    // A null reference is the single byte 0. Any other takes six bytes: 1, the external flag and a
    // 32-bit index. Object 3 of this graph is written as 1, 0, 3, and dependency 3 as 1, 1, 3.
    if (!identity) return WriteUint8(0);
    // An object whose identity is the root belongs to this graph and is looked up by its own
    // pointer. One with another identity belongs to a different resource and is looked up by that
    // identity, so references to several of its parts share one dependency entry.
    const bool external = identity != collector->GetRoot();
    const int32_t index = external ? collector->GetDependencyIndex(identity) : collector->GetObjectIndex(object);
    // The walk saw every reference; one it did not see (an object that writes
    // differently the second time) is written as null rather than as a wrong index.
    if (index < 0) return WriteUint8(0);
    return WriteUint8(1) && WriteUint8(external ? 1 : 0) && WriteUint32(static_cast<uint32_t>(index));
}

bool cKRPersistOutputSerializer::WriteClassHeader(const cKRSerialClassInfo& info) {
    return WriteString(info.mName) && WriteUint32(info.mTag) && WriteUint32(info.mVersion);
}

// ---- input ------------------------------------------------------------------------------

struct cKRPersistInputSerializer::sFrame {
    // The key of the resource being read; it names the record in the messages passed to Fail.
    cKRResKey key{0, 0, 0, 0};
    cKRAutoRef<cIKRIStream> stream;
    // Set only when the stream also offers cIKRDBRecordStream. It gives exact sizes for CheckCount
    // and whole-array reads for ReadEach.
    cKRAutoRef<cIKRDBRecordStream> record;
    // Indexed by external references. An entry that could not be loaded stays in the list as an
    // empty reference, so the ones after it keep their index.
    std::vector<cKRAutoRef<cIKRUnknown>> dependencies;
    // Indexed by internal references; entry 0 is the root, and class id 0 leaves an empty entry.
    std::vector<cKRAutoRef<cIKRPersistObject>> objects;
    uint32_t groupValue = 0;
    // Stays 0 when the record does not begin with a marker.
    uint32_t version = 0;
    // Once set it is not cleared; further reads in this frame return zero values or false without
    // touching the stream.
    bool failed = false;
};

cIKRUnknown* cKRPersistInputSerializer::Create() {
    return static_cast<cIKRPersistInputSerializer*>(new cKRPersistInputSerializer);
}

// Defined below sFrame, because destroying the frames needs its complete type.
cKRPersistInputSerializer::~cKRPersistInputSerializer() = default;

bool cKRPersistInputSerializer::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRUnknown::kIID || iid == cIKRPersistInputSerializer::kIID)
        return KRAnswerInterface<cIKRPersistInputSerializer>(this, out);
    return false;
}

void cKRPersistInputSerializer::Fail(const char* format, ...) {
    sFrame* frame = Current();
    if (!frame || frame->failed) return;  // the first reason is the one that counts
    // Only the current frame is marked. When a nested graph fails, the enclosing one goes on
    // reading with its own flag unchanged.
    frame->failed = true;
    va_list args;
    va_start(args, format);
    cBQDebugMessage(kMessageLevel, kMessageSource, kDamagedRecordLine).LogV(kLogGroup, kLogLevelError, format, args);
    va_end(args);
}

bool cKRPersistInputSerializer::Failed() const {
    const sFrame* frame = Current();
    // No frame counts as failed, so a read outside ReadGraph returns zero instead of using a
    // missing stream.
    return !frame || frame->failed;
}

bool cKRPersistInputSerializer::CheckCount(const char* field, uint32_t count, uint32_t entrySize) {
    // There must be a current frame here; callers make sure by testing Failed first.
    const uint64_t left = BytesLeft(Current()->stream, Current()->record);
    // The product is taken in 64 bits. A count of 0x40000000 with 4-byte entries needs 0x100000000
    // bytes, which would be 0 in 32 bits and pass the test below.
    const uint64_t needed = uint64_t(count) * entrySize;
    if (needed <= left) return true;
    Fail("graph record of resource %08x-%08x-%08x: %s %u needs %llu bytes, %llu left\n", Current()->key.mType,
         Current()->key.mGroup, Current()->key.mInstance, field, count, static_cast<unsigned long long>(needed),
         static_cast<unsigned long long>(left));
    return false;
}

bool cKRPersistInputSerializer::ReadGraph(cIKRPersistObject* root, cIKRIStream* stream, cIKRDBSegment* segment) {
    cKRAutoRef<cIKRPersistResource> resource = PersistPartOf(root);
    // The root needs a persist-resource part, since its key identifies the record in the manager
    // and in messages.
    if (!resource || !stream) return false;
    auto frame = std::make_unique<sFrame>();
    resource->GetKey(&frame->key);
    cKRAutoRef<cIKRResKeyConverter> converter = ConverterOf(segment);
    bool restoreGroup = false;
    if (converter) {
        frame->groupValue = converter->GetGroupValue();
        // 0xffffffff marks a converter with no group set. A record of group 0x20 then sets the
        // converter to 0x20 until the read ends, when the old value is put back. A converter with
        // another value is left as it is, and its value is used for the frame.
        if (frame->groupValue == 0xffffffffu) {
            // The record's own group is the local group while it is read.
            frame->groupValue = frame->key.mGroup;
            converter->SetGroupValue(frame->groupValue);
            restoreGroup = true;
        }
    }
    frame->stream = stream;
    stream->QueryInterface(cIKRDBRecordStream::kIID, frame->record.ReceiveVoid());
    // Copied because the frame is moved away on the next line, while the key is still needed to
    // register and unregister the root.
    const cKRResKey key = frame->key;
    mFrames.push_back(std::move(frame));

    // While the graph is read, a dependency that refers back to the root finds it.
    cKRServiceRef<cIKRPersistResourceManager> manager(cKRPersistResourceManager::kServiceID);
    bool registered = false;
    // A key that is already cached is left alone. The flag remembers whether this call made the
    // entry, so that the cleanup removes no one else's.
    if (manager && !manager->IsCached(key)) registered = manager->AddResourceWithKey(key, resource);

    // The order follows the record, and each step runs only if the one before succeeded. The
    // result is kept instead of returned, because the registration, the frame and the converter's
    // group must be undone on failure too.
    const bool ok = ReadDependencies(manager, converter, segment != nullptr) && ReadObjectTable(root) && ReadObjects();

    if (registered) manager->RemoveResource(key);
    // Drops the frame's references to dependencies and objects; only those that someone else holds
    // by now stay alive.
    mFrames.pop_back();
    if (restoreGroup) converter->SetGroupValue(0xffffffffu);
    return ok;
}

bool cKRPersistInputSerializer::ReadDependencies(cIKRPersistResourceManager* manager, cIKRResKeyConverter* converter,
                                                 bool hasSegment) {
    sFrame* frame = Current();
    uint32_t count = ReadUint32();
    // Without a marker the word already read is the count, and the version stays 0.
    if ((count & kMarkerMask) == kMarkerMask) {
        frame->version = count & kVersionMask;
        count = ReadUint32();
    }
    const uint32_t words = frame->version >= 1 ? kDependencyWords : kDependencyWordsV0;
    // The whole table must fit in what is left before anything is loaded: 1000 entries need 16000
    // bytes with four words each, or 12000 in version 0.
    if (Failed() || !CheckCount("dependency count", count, words * 4)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        cKRResKey stored{0, 0, 0, 0};
        stored.mGroup = ReadUint32();
        stored.mInstance = ReadUint32();
        // Version 0 has no such word, and the high instance keeps its initial 0.
        if (words == kDependencyWords) stored.mHighInstance = ReadUint32();
        stored.mType = ReadUint32();
        if (Failed()) return false;
        const cKRResKey key = KRFromStoredKey(converter, stored);
        // It is appended even when it stays empty, after a null entry or a failed load. Leaving
        // out entry 1 of three would turn stored index 2 into an index past the end.
        cKRAutoRef<cIKRUnknown> dependency;
        if (key.mType == 0)
            LogDependency(kNullDependencyLine, "Null", key);
        else
            LoadDependency(manager, key, hasSegment, dependency);
        // Loading may have read other graphs through this serializer: look the frame up again.
        Current()->dependencies.push_back(std::move(dependency));
    }
    // A missing dependency is logged but does not fail the graph; references to it are answered
    // with false by ReadRef.
    return true;
}

void cKRPersistInputSerializer::LoadDependency(cIKRPersistResourceManager* manager, const cKRResKey& key,
                                               bool hasSegment, cKRAutoRef<cIKRUnknown>& out) {
    // Copied before any load, because loading can push and pop frames for other graphs.
    const uint32_t groupValue = Current()->groupValue;
    auto tryKey = [&](uint32_t group) {
        cKRResKey attempt = key;
        attempt.mGroup = group;
        // Success with an empty result does not count, and the next group is tried.
        return manager && manager->GetResource(attempt, cISGResource::kPersistResource2IID, out.ReceiveVoid(), 0, 0) && out;
    };
    // The groups are tried from the most specific to the default. With group value 0x20 and a key
    // of group 0x10 the order is 0x20, 0x10, default; without a segment it is 0x10, default. A key
    // already in the default group skips the middle step, so it is not asked for twice.
    if (groupValue != 0 && groupValue != key.mGroup && hasSegment && tryKey(groupValue)) return;
    if (key.mGroup != kKRDefaultResourceGroup && tryKey(key.mGroup)) return;
    if (tryKey(kKRDefaultResourceGroup)) return;
    // Clears whatever the last attempt left, so the caller stores an empty entry.
    out.Reset();
    LogDependency(kFailedDependencyLine, "Cannot load", key);
}

bool cKRPersistInputSerializer::ReadObjectTable(cIKRPersistObject* root) {
    const uint32_t count = ReadUint32();
    // Four bytes per class id must be present, which bounds the lists allocated below by the size
    // of the record when that is known.
    if (Failed() || !CheckCount("object count", count, 4)) return false;
    // Besides the missing root, a count of 0 would make count - 1 below wrap to 0xffffffff.
    if (count == 0) {
        Fail("graph record of resource %08x-%08x-%08x: object count 0, the resource itself is missing\n",
             Current()->key.mType, Current()->key.mGroup, Current()->key.mInstance);
        return false;
    }
    Current()->objects.emplace_back(root);
    ReadUint32();  // the root's own class id: the root exists already
    // Every id is checked before the first object is made: a record naming a class that
    // is not persistable constructs nothing.
    std::vector<uint32_t> classIds(count - 1);
    for (uint32_t& classId : classIds) classId = ReadUint32();
    if (Failed()) return false;
    for (uint32_t i = 1; i < count; ++i) {
        const uint32_t classId = classIds[i - 1];
        // Class id 0 is allowed and stands for an empty slot.
        if (classId != 0 && !KRIsPersistableClass(classId)) {
            Fail("graph record of resource %08x-%08x-%08x: object %u has class 0x%08x, which is not persistable\n",
                 Current()->key.mType, Current()->key.mGroup, Current()->key.mInstance, i, classId);
            return false;
        }
    }
    // All objects are created before any of them reads itself, so object 1 can already take a
    // reference to object 5.
    for (uint32_t i = 1; i < count; ++i) {
        const uint32_t classId = classIds[i - 1];
        // Stays empty for class id 0 but is still appended, which keeps the later indexes right;
        // ReadObjects passes over it.
        cKRAutoRef<cIKRPersistObject> object;
        if (classId != 0 && !KRCreateInstance(classId, object.Receive())) {
            Fail("graph record of resource %08x-%08x-%08x: object %u has class 0x%08x, which cannot be created\n",
                 Current()->key.mType, Current()->key.mGroup, Current()->key.mInstance, i, classId);
            return false;
        }
        Current()->objects.push_back(std::move(object));
    }
    return true;
}

bool cKRPersistInputSerializer::ReadObjects() {
    // Objects reading themselves may load resources through this serializer (nested
    // frames): take the list by index from the current frame every time.
    for (size_t i = 0; i < Current()->objects.size(); ++i) {
        cKRAutoRef<cIKRPersistObject> object(Current()->objects[i].Get());
        if (!object) continue;
        // An object that answers false without a recorded reason gets this general one; otherwise
        // the earlier reason stands.
        if (!object->Read(this) && !Failed())
            Fail("graph record of resource %08x-%08x-%08x: object %zu did not read\n", Current()->key.mType,
                 Current()->key.mGroup, Current()->key.mInstance, i);
        // Tested apart from the result of Read, since an object may ignore a failed value and
        // still answer true. Reading cannot go on with the next object, because bodies carry no
        // length and its start is unknown.
        if (Failed()) return false;
    }
    return true;
}

template <class T, class Read>
T cKRPersistInputSerializer::ReadOne(Read read) {
    T value{};
    // Since a failure sticks, a reader may take many values in a row and test once at the end;
    // those after the failure are zero.
    if (Failed()) return T{};
    if (!read(Current()->stream.Get(), value)) {
        Fail("graph record of resource %08x-%08x-%08x: read past the end at a %zu-byte value\n", Current()->key.mType,
             Current()->key.mGroup, Current()->key.mInstance, sizeof(T));
        // A fresh zero is returned, so a partly filled value does not reach the caller.
        return T{};
    }
    return value;
}

bool cKRPersistInputSerializer::ReadBool() {
    // Any byte other than 0 reads as true, also values that WriteBool does not produce, such as 2.
    return ReadOne<uint8_t>([](cIKRIStream* s, uint8_t& v) { return s->ReadUint8(v); }) != 0;
}
int8_t cKRPersistInputSerializer::ReadSint8() {
    return ReadOne<int8_t>([](cIKRIStream* s, int8_t& v) { return s->ReadInt8(v); });
}
uint8_t cKRPersistInputSerializer::ReadUint8() {
    return ReadOne<uint8_t>([](cIKRIStream* s, uint8_t& v) { return s->ReadUint8(v); });
}
int16_t cKRPersistInputSerializer::ReadSint16() {
    return ReadOne<int16_t>([](cIKRIStream* s, int16_t& v) { return s->ReadInt16(v); });
}
uint16_t cKRPersistInputSerializer::ReadUint16() {
    return ReadOne<uint16_t>([](cIKRIStream* s, uint16_t& v) { return s->ReadUint16(v); });
}
int32_t cKRPersistInputSerializer::ReadSint32() {
    return ReadOne<int32_t>([](cIKRIStream* s, int32_t& v) { return s->ReadInt32(v); });
}
uint32_t cKRPersistInputSerializer::ReadUint32() {
    return ReadOne<uint32_t>([](cIKRIStream* s, uint32_t& v) { return s->ReadUint32(v); });
}
float cKRPersistInputSerializer::ReadFloat32() {
    return ReadOne<float>([](cIKRIStream* s, float& v) { return s->ReadFloat(v); });
}
double cKRPersistInputSerializer::ReadFloat64() {
    return ReadOne<double>([](cIKRIStream* s, double& v) { return s->ReadDouble(v); });
}

// Arrays come in one call from the record's typed reader when there is one, else one
// element at a time.
template <class T, class Read>
bool cKRPersistInputSerializer::ReadEach(T* values, uint32_t count, Read read) {
    KR_ASSERT(values || count == 0);
    if (Failed()) return false;
    if (count == 0) return true;
    // Checked before the first element is stored, so when the length is known an oversized count
    // leaves the caller's array untouched.
    if (!CheckCount("array length", count, sizeof(T))) return false;
    if (cIKRDBRecordStream* record = Current()->record) {
        if (read(record, values, count)) return true;
        Fail("graph record of resource %08x-%08x-%08x: array of %u values read past the end\n",
             Current()->key.mType, Current()->key.mGroup, Current()->key.mInstance, count);
        return false;
    }
    // If the stream's length is unknown and it ends after 6 of 10 values, elements 6 to 9 become 0
    // and the result is false.
    for (uint32_t i = 0; i < count; ++i) {
        if constexpr (std::is_same_v<T, int16_t>) values[i] = ReadSint16();
        else if constexpr (std::is_same_v<T, uint16_t>) values[i] = ReadUint16();
        else if constexpr (std::is_same_v<T, int32_t>) values[i] = ReadSint32();
        else if constexpr (std::is_same_v<T, uint32_t>) values[i] = ReadUint32();
        else if constexpr (std::is_same_v<T, float>) values[i] = ReadFloat32();
        else values[i] = ReadFloat64();
    }
    return !Failed();
}

bool cKRPersistInputSerializer::ReadBoolArray(bool* values, uint32_t count) {
    KR_ASSERT(values || count == 0);
    if (Failed() || !CheckCount("array length", count, 1)) return false;
    // Read one by one, so each byte is turned into a proper true or false instead of being copied
    // into a bool as it is.
    for (uint32_t i = 0; i < count; ++i) values[i] = ReadBool();
    return !Failed();
}

bool cKRPersistInputSerializer::ReadSint8Array(int8_t* values, uint32_t count) {
    return ReadUint8Array(reinterpret_cast<uint8_t*>(values), count);
}

bool cKRPersistInputSerializer::ReadUint8Array(uint8_t* values, uint32_t count) {
    KR_ASSERT(values || count == 0);
    if (Failed()) return false;
    if (count == 0) return true;
    // Bytes need no typed reader, so the stream is used whether or not there is a record. There is
    // no CheckCount here; a block that is too long shows when ReadBytes answers false.
    if (!Current()->stream->ReadBytes(values, count)) {
        Fail("graph record of resource %08x-%08x-%08x: %u bytes read past the end\n", Current()->key.mType,
             Current()->key.mGroup, Current()->key.mInstance, count);
        return false;
    }
    return true;
}

bool cKRPersistInputSerializer::ReadSint16Array(int16_t* values, uint32_t count) {
    // The function passed in is used only when the frame has a record; otherwise ReadEach ignores
    // it and reads single values. The other typed arrays below work the same way.
    return ReadEach(values, count, [](cIKRDBRecordStream* r, int16_t* v, uint32_t n) { return r->ReadInt16Array(v, n); });
}
bool cKRPersistInputSerializer::ReadUint16Array(uint16_t* values, uint32_t count) {
    return ReadEach(values, count,
                    [](cIKRDBRecordStream* r, uint16_t* v, uint32_t n) { return r->ReadUint16Array(v, n); });
}
bool cKRPersistInputSerializer::ReadSint32Array(int32_t* values, uint32_t count) {
    return ReadEach(values, count, [](cIKRDBRecordStream* r, int32_t* v, uint32_t n) { return r->ReadInt32Array(v, n); });
}
bool cKRPersistInputSerializer::ReadUint32Array(uint32_t* values, uint32_t count) {
    return ReadEach(values, count,
                    [](cIKRDBRecordStream* r, uint32_t* v, uint32_t n) { return r->ReadUint32Array(v, n); });
}
bool cKRPersistInputSerializer::ReadFloat32Array(float* values, uint32_t count) {
    return ReadEach(values, count, [](cIKRDBRecordStream* r, float* v, uint32_t n) { return r->ReadFloatArray(v, n); });
}
bool cKRPersistInputSerializer::ReadFloat64Array(double* values, uint32_t count) {
    return ReadEach(values, count, [](cIKRDBRecordStream* r, double* v, uint32_t n) { return r->ReadDoubleArray(v, n); });
}

bool cKRPersistInputSerializer::ReadString(cKRString& text) {
    // Cleared before the test, so a call on a frame that has already failed does not leave the
    // caller's old text in place.
    text.Clear();
    if (Failed()) return false;
    if (!Current()->stream->ReadString(text)) {
        Fail("graph record of resource %08x-%08x-%08x: damaged string\n", Current()->key.mType, Current()->key.mGroup,
             Current()->key.mInstance);
        return false;
    }
    return true;
}

bool cKRPersistInputSerializer::Skip(uint32_t count) {
    if (Failed()) return false;
    // Readers skip nothing to ask whether the read is still sound, often at the end of
    // their record; a read-only package record refuses a seek to its end, so nothing is
    // asked of the stream.
    if (count == 0) return true;
    // The amount is not checked beforehand; a skip the stream refuses fails the frame like a short
    // read.
    if (!Current()->stream->Skip(count)) {
        Fail("graph record of resource %08x-%08x-%08x: skip of %u bytes past the end\n", Current()->key.mType,
             Current()->key.mGroup, Current()->key.mInstance, count);
        return false;
    }
    return true;
}

bool cKRPersistInputSerializer::ReadEmbeddedObject(uint32_t iid, void** out) {
    KR_ASSERT(out);
    *out = nullptr;
    const uint32_t classId = ReadUint32();
    // False means either a null object or a failed read; a caller that must tell them apart asks
    // Failed, or Skip with 0.
    if (Failed() || classId == 0) return false;
    // The class is checked before an instance is made, as in ReadObjectTable, so a class that is
    // not persistable is not constructed.
    if (!KRIsPersistableClass(classId)) {
        Fail("graph record of resource %08x-%08x-%08x: embedded object of class 0x%08x is not persistable\n",
             Current()->key.mType, Current()->key.mGroup, Current()->key.mInstance, classId);
        return false;
    }
    cKRAutoRef<cIKRSerializable> object;
    if (!KRCreateInstance(classId, object.Receive())) {
        // Its block carries no length: nothing after it can be read.
        Fail("graph record of resource %08x-%08x-%08x: embedded object of class 0x%08x cannot be created\n",
             Current()->key.mType, Current()->key.mGroup, Current()->key.mInstance, classId);
        return false;
    }
    if (!object->Read(this) && !Failed())
        Fail("graph record of resource %08x-%08x-%08x: embedded object of class 0x%08x did not read\n",
             Current()->key.mType, Current()->key.mGroup, Current()->key.mInstance, classId);
    if (Failed()) return false;
    // If the object lacks the requested interface the answer is false, but its body has been
    // consumed and the frame has not failed, so reading can continue after it.
    return object->QueryInterface(iid, out);
}

bool cKRPersistInputSerializer::ReadRef(uint32_t iid, void** out) {
    KR_ASSERT(out);
    *out = nullptr;
    // A null reference ends here after one byte. A failed read also gives false, so Failed has to
    // tell the two apart.
    if (!ReadBool()) return false;
    const bool external = ReadBool();
    const uint32_t index = ReadUint32();
    if (Failed()) return false;
    sFrame* frame = Current();
    cIKRUnknown* entry = nullptr;
    if (external) {
        // An index out of range or an empty entry answers false without failing the frame. All six
        // bytes are consumed by then, so the next value is read from the right place.
        if (index < frame->dependencies.size()) entry = frame->dependencies[index];
    } else if (index < frame->objects.size()) {
        // The object exists but may not have read itself yet, since bodies are read in table
        // order. A caller may keep the reference but should not rely on its contents during Read.
        entry = frame->objects[index];
    }
    return entry && entry->QueryInterface(iid, out);
}

bool cKRPersistInputSerializer::ReadClassHeader(cKRSerialClassInfo* out) {
    KR_ASSERT(out);
    // The three results need no test of their own: after a failed name the numbers come back as 0,
    // and the last line reports the failure.
    ReadString(out->mName);
    out->mTag = ReadUint32();
    out->mVersion = ReadUint32();
    return !Failed();
}

// Null outside ReadGraph. Reads made directly on this stream do not set the frame's failed flag,
// so the caller has to check their results itself.
cIKRIStream* cKRPersistInputSerializer::GetStream() { return Current() ? Current()->stream.Get() : nullptr; }

cIKRDBRecordStream* cKRPersistInputSerializer::GetRecordStream() {
    return Current() ? Current()->record.Get() : nullptr;
}

// 0 when no graph is being read and also when the segment has no converter.
uint32_t cKRPersistInputSerializer::GetGroupValue() { return Current() ? Current()->groupValue : 0; }

uint64_t cKRPersistInputSerializer::GetBytesLeft() {
    // 0 outside ReadGraph; a stream that cannot tell its length gives kUnknownRemaining, which
    // must not be used as a real size.
    return Current() ? BytesLeft(Current()->stream, Current()->record) : 0;
}
