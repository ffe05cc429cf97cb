// Reads arbitrary bytes as a texture record through the preview's record stream and the
// persist serializer, then turns whatever image came of it into a resized ARGB buffer, as
// the main menu's picture preview does with the textures of a content file.
#include "app/ui/KPImageDataToBuffer.h"
#include "app/ui/KPPictureBackdrop.h"
#include "app/ui/KPRecordIStream.h"
#include "buffers2d/ITovBuffer.h"
#include "buffers2d/TovBufferCOMDirector.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRFrameWork.h"
#include "framework/files/KRDBRecord.h"
#include "fuzz/PersistFuzzSupport.h"
#include "resdb/persist/ISGResource.h"
#include "resdb/persist/KRPersistCOMDirector.h"
#include "resdb/managers/KRPersistResourceManager.h"
#include "resdb/persist/KRPersistSerializer.h"
#include "resdb/tests/MemoryTestRecord.h"
#include "scenegraph/persist/KRSceneGraphCOMDirector.h"
#include "scenegraph/resources/ImageData.h"

#include <cstdint>
#include <vector>

namespace {

constexpr uint32_t kWindowWidth = 37, kWindowHeight = 23;

cIKRPersistInputSerializer* Reader() {
    return PersistFuzzReader([] {
        KRGetCOMDirector()->AddDirector(GetTovBufferCOMDirector());
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cIKRPersistInputSerializer* reader = Reader();
    if (!reader) return 0;
    cKRAutoRef<cMemoryTestRecord> record(new cMemoryTestRecord(1, std::vector<uint8_t>(data, data + size)));
    record->Release();  // the record starts with a count of its own
    cKRAutoRef<cIKRDBRecordStream> typed;
    if (!record->QueryInterface(cIKRDBRecordStream::kIID, typed.ReceiveVoid())) return 0;
    cKRAutoRef<cImageData> image(new cImageData);
    image->SetKey({cImageData::kCLSID, 0x7f000001, 1, 0});
    cKRAutoRef<cISGResource> graph;
    if (!image->QueryInterface(cISGResource::kPersistResource2IID, graph.ReceiveVoid())) return 0;
    cKRAutoRef<cKRBinaryIStream> stream(new cKPRecordIStream(typed));
    reader->ReadGraph(graph, stream.Get(), nullptr);
    cKRAutoRef<cITovBuffer> buffer;
    if (KPImageDataToBuffer(image, buffer.Receive(), kWindowWidth, kWindowHeight, sKPPictureBackdrop{}) &&
        (buffer->GetWidth() != int32_t(kWindowWidth) || buffer->GetHeight() != int32_t(kWindowHeight)))
        __builtin_trap();
    return 0;
}
