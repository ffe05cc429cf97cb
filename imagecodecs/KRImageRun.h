#pragma once
#include "framework/com/KRAutoRef.h"
#include "imagecodecs/ImageCodec.h"
#include "framework/files/KRFile.h"
#include "resdb/segments/KRDBRecordFile.h"

#include <cstdint>
#include <string>

class cIKRDBRecordStream;

// What a reader and a writer share: the attached stream or record adaptor that is their
// source or target, and the open codec run.
class cKRImageRun {
public:
    // The adaptor of a record, made by class id (directly when no module registers it).
    bool AttachRecord(cIKRDBRecordStream* record);
    // Keeps the stream when it is open and its open mode has the bit; the previous one is
    // released either way.
    bool KeepStream(cIKRFile* stream, uint32_t accessBit);
    // The attached stream, else the record adaptor's file view, else null.
    cIKRFile* Source();
    // The extension of the source's path (without the dot), empty without one.
    std::string SourceExtension();
    // Closes an attached stream that is still open and lets it go.
    void CloseAttachedStream();

protected:
    cKRAutoRef<cIKRFile> mStream;
    cKRAutoRef<cIKRDBRecordFile> mAdaptor;
    bool mOpen = false;
    int32_t mRow = 0;
    CodecHandle* mHandle = nullptr;
};
