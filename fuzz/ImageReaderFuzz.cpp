// Loads arbitrary bytes as a picture record through the image factory: the codec is
// chosen by content, then the image is stored into a 32-bit buffer and into a dithered
// 4-4-4-4 buffer.
#include "buffers2d/TovBuffer.h"
#include "buffers2d/TovBufferCOMDirector.h"
#include "framework/com/KRApp.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRFrameWork.h"
#include "imagecodecs/KRImageCOMDirector.h"
#include "imagecodecs/KRImageInterfaces.h"
#include "resdb/tests/MemoryTestRecord.h"

#include <cstdint>
#include <vector>

namespace {

cIKRImageFactory* Factory() {
    static cIKRImageFactory* const sFactory = [] {
        auto* framework = new cKRFrameWork;  // lives for the process
        KRSetFrameWork(framework);
        framework->GetCOM()->Init();
        KRGetCOMDirector()->AddDirector(GetTovBufferCOMDirector());
        KRGetCOMDirector()->AddDirector(GetKRImageCOMDirector());
        cIKRImageFactory* factory = nullptr;
        KRCreateInstance(cIKRImageFactory::kCLSID, &factory);
        return factory;
    }();
    return sFactory;
}

void LoadInto(const uint8_t* data, size_t size, uint32_t format) {
    cKRAutoRef<cMemoryTestRecord> record(new cMemoryTestRecord(1, std::vector<uint8_t>(data, data + size)));
    record->Release();  // the record starts with a count of its own
    cKRAutoRef<cITovBuffer> buffer;
    if (!KRCreateInstance(cTovBuffer::kCLSID, buffer.Receive())) return;
    if (Factory()->LoadFromRecord(record.Get(), kCodecChooseByContent, buffer.Get(), format)) {
        if (buffer->GetWidth() <= 0 || buffer->GetHeight() <= 0) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!Factory()) return 0;
    LoadInto(data, size, kTovFormatA8R8G8B8);
    LoadInto(data, size, kTovFormatA4R4G4B4);
    return 0;
}
