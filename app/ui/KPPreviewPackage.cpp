/*
 * Opens a package read-only, collects the keys of its usable texture records and decodes one of
 * them at a time into an image. The calls build on each other: Open leaves the key list empty, so
 * ReadTexture refuses each index until BuildTextureKeyList has run. Record access goes through a
 * scoped holder that closes the record on every return path.
 */
#include "app/ui/KPPreviewPackage.h"

#include "app/ui/KPRecordIStream.h"
#include "framework/com/KRCOM.h"
#include "framework/files/KRDBRecord.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/text/KRString.h"
#include "resdb/persist/ISGResource.h"
#include "resdb/segments/KRDBSegment.h"
#include "resdb/segments/KRDBSegmentPackedFile.h"
#include "resdb/persist/KRPersistSerializer.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"
#include "scenegraph/resources/ImageData.h"

namespace {

constexpr const char kLogGroup[] = "KPPreview";
constexpr int32_t kProblemMessageLevel = 8;
constexpr int32_t kLogLevelError = 2;

void LogProblem(const char* text) {
    cBQDebugMessage(kProblemMessageLevel, __FILE__, __LINE__).Log(kLogGroup, kLogLevelError, "%s", text);
}

// An open record handed back to its segment, and its reference dropped, when the reader
// is done.
class cOpenRecord {
public:
    // A failed open leaves the holder empty, which callers test through Get(). The segment is kept
    // as a plain pointer and has to outlive the holder.
    cOpenRecord(cIKRDBSegment* segment, const cKRResKey& key) : mSegment(segment) {
        if (!segment->OpenRecord(key, mRecord.Receive(), kKRDBAccessRead)) mRecord.Reset();
    }
    ~cOpenRecord() {
        // The member reference is released only after this body, so the segment is handed a record
        // that is still alive.
        if (mRecord) mSegment->CloseRecord(mRecord);
    }
    // A copy would close the same record a second time.
    cOpenRecord(const cOpenRecord&) = delete;
    cOpenRecord& operator=(const cOpenRecord&) = delete;
    cIKRDBRecord* Get() const { return mRecord.Get(); }

private:
    cIKRDBSegment* mSegment;
    cKRAutoRef<cIKRDBRecord> mRecord;
};

}  // namespace

bool cKPPreviewPackage::Open(const std::string& path) {
    // The old package goes first, so a failed open leaves neither its path nor its keys behind.
    Close();
    cKRAutoRef<cKRDBSegmentPackedFile> package(new cKRDBSegmentPackedFile);
    package->Init();
    package->SetPath(cKRString(std::string_view(path)));
    // The file came from someone else: reading it never repairs or rewrites it.
    package->SetResetDamagedFile(0);
    // The game resource manager holds the user's packages open for writing.
    package->SetReadBesideWriters(true);
    // Until this succeeds the package lives only in the local reference; the members are set
    // afterwards, so IsOpen() never reports a half-opened package. The problem text is fetched
    // before Shutdown.
    if (!package->Open(true, false)) {
        cBQDebugMessage(kProblemMessageLevel, __FILE__, __LINE__)
                .Log(kLogGroup, kLogLevelError, "preview package %s does not open: %s\n", path.c_str(),
                     package->GetLastProblem());
        package->Shutdown();
        return false;
    }
    mSegment = static_cast<cIKRDBSegment*>(static_cast<cKRDBSegment*>(package.Get()));
    mPath = path;
    return true;
}

void cKPPreviewPackage::Close() {
    // The keys and path are cleared even when no segment is open. The segment itself is closed,
    // then shut down, and only then released.
    mKeys.clear();
    mPath.clear();
    if (!mSegment) return;
    mSegment->Close();
    mSegment->Shutdown();
    mSegment.Reset();
}

bool cKPPreviewPackage::BuildTextureKeyList() {
    mKeys.clear();
    if (!mSegment) return true;
    cKRResKeyList all;
    mSegment->GetRecordKeys(&all, nullptr);
    for (const cKRResKey& key : all) {
        // The type is tested first, so records of other types are not opened at all.
        if (key.mType != kTextureType) continue;
        cOpenRecord record(mSegment.Get(), key);
        // Indexes passed to ReadTexture count only the keys kept here, not the package's records:
        // if the second of three textures is empty, index 1 means the third.
        if (record.Get() && record.Get()->GetSize() != 0) mKeys.push_back(key);
    }
    return true;
}

bool cKPPreviewPackage::ReadTexture(uint32_t index, cKRAutoRef<cIImageData>& image) {
    // Dropping the caller's image first means that each false return leaves it empty.
    image.Reset();
    if (!mSegment || index >= mKeys.size()) {
        cBQDebugMessage(kProblemMessageLevel, __FILE__, __LINE__)
                .Log(kLogGroup, kLogLevelError, "no texture %u: the preview package holds %u\n", index,
                     mSegment ? GetTextureCount() : 0u);
        return false;
    }
    // Declared ahead of the streams and references below, so it is destroyed after them and the
    // record is closed once they have let go.
    cOpenRecord record(mSegment.Get(), mKeys[index]);
    if (!record.Get()) {
        LogProblem("Couldn't open record in cKPUIMainMenu::ShowSegmentTexture()\n");
        return false;
    }
    cKRAutoRef<cImageData> made(new cImageData);
    cKRAutoRef<cIKRIStream> input;
    cKRAutoRef<cIKRDBRecordStream> typed;
    // The raw stream is only checked for here; the record stream built below queries it again for
    // itself.
    if (!record.Get()->QueryInterface(cIKRIStream::kIID, input.ReceiveVoid()) ||
        !record.Get()->QueryInterface(cIKRDBRecordStream::kIID, typed.ReceiveVoid())) {
        LogProblem("Failed to QI record for Istream interface\n");
        return false;
    }
    cKRAutoRef<cISGResource> graph;
    if (!made->QueryInterface(cISGResource::kPersistResource2IID, graph.ReceiveVoid())) {
        LogProblem("Couldn't QI for cIKRPersistResource2 in cKPUIMainMenu::ShowSegmentTexture()\n");
        return false;
    }
    cKRAutoRef<cKRBinaryIStream> stream(new cKPRecordIStream(typed));
    cKRAutoRef<cIKRDBSegment> segment;
    record.Get()->QuerySegment(cIKRDBSegment::kIID, segment.ReceiveVoid());
    cKRAutoRef<cIKRPersistInputSerializer> serializer;
    // A failure here is logged but does not end the call: the image is still handed out and the
    // result is true, so true does not prove that the picture was decoded.
    if (!KRCreateInstance(cKRPersistInputSerializer::kCLSID, serializer.Receive()) ||
        !serializer->ReadGraph(graph, stream.Get(), segment)) {
        // The image keeps what the reader left (the missing-texture picture or nothing).
        LogProblem("texture record could not be read as image data\n");
    }
    image = cKRAutoRef<cIImageData>(made.Get());
    return true;
}
