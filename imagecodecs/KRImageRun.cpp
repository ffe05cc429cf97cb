/*
 * Holds the source or target of a codec run and presents it as one file interface, whether a
 * stream or a record was attached. A kept stream takes precedence over a record adaptor, and the
 * extension comes from the path of whichever one Source returns.
 */
#include "imagecodecs/KRImageRun.h"

#include "framework/com/KRCOM.h"
#include "framework/files/KRPath.h"
#include "framework/files/KRDBRecord.h"

bool cKRImageRun::AttachRecord(cIKRDBRecordStream* record) {
    cKRAutoRef<cIKRDBRecordFile> adaptor;
    if (!KRCreateInstance(cKRDBRecordFile::kCLSID, adaptor.Receive())) adaptor = new cKRDBRecordFile;
    if (!adaptor) return false;
    adaptor->SetRecord(record ? record->GetRecord() : nullptr);
    mAdaptor = adaptor;
    return true;
}

bool cKRImageRun::KeepStream(cIKRFile* stream, uint32_t accessBit) {
    mStream.Reset();
    if (!stream || !stream->IsOpen()) return false;
    uint32_t access = 0, creation = 0, share = 0;
    if (!stream->GetOpenModes(access, creation, share) || !(access & accessBit)) return false;
    mStream = stream;
    return true;
}

cIKRFile* cKRImageRun::Source() {
    if (mStream) return mStream.Get();
    if (mAdaptor) {
        cIKRFile* view = nullptr;
        if (mAdaptor->QueryInterface(cIKRFile::kIID, reinterpret_cast<void**>(&view))) {
            view->Release();  // the adaptor keeps the view alive
            return view;
        }
    }
    return nullptr;
}

std::string cKRImageRun::SourceExtension() {
    cIKRFile* source = Source();
    if (!source) return {};
    cIKRString* path = source->GetPath();
    if (!path || path->Length() == 0) return {};
    cKRPath split(*path);
    std::string extension = split.GetExtension().CStr();
    // The dot is cut off, so ".png" becomes "png".
    if (!extension.empty() && extension[0] == '.') extension.erase(0, 1);
    return extension;
}

void cKRImageRun::CloseAttachedStream() {
    // This closes the stream itself, not just this run's hold on it, so others with a reference
    // find it closed.
    if (mStream && mStream->IsOpen()) mStream->Close();
    mStream.Reset();
}
