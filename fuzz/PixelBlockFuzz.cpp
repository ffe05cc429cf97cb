// Reads arbitrary bytes as a stored pixel-buffer record of both image-resource families:
// a block or pixel list through the first family's ReadBlock, and a block, pixel list or
// BMP through the second family's record reader.
#include "buffers2d/TovBuffer.h"
#include "buffers2d/TovBufferCOMDirector.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRFrameWork.h"
#include "imagecodecs/KRImageCOMDirector.h"
#include "imagecodecs/KRTovImageFactory.h"
#include "imagecodecs/KRTovImageFactory2.h"
#include "resdb/tests/MemoryTestRecord.h"

#include <cstdint>
#include <vector>

namespace {

struct sFactories {
    cIKRTovImageFactory* first = nullptr;
    cIKRTovImageFactory2* second = nullptr;
};

const sFactories& Factories() {
    static const sFactories sMade = [] {
        auto* framework = new cKRFrameWork;  // lives for the process
        KRSetFrameWork(framework);
        framework->GetCOM()->Init();
        KRGetCOMDirector()->AddDirector(GetTovBufferCOMDirector());
        KRGetCOMDirector()->AddDirector(GetKRImageCOMDirector());
        sFactories f;
        KRCreateInstance(cIKRTovImageFactory::kCLSID, &f.first);
        KRCreateInstance(cIKRTovImageFactory2::kCLSID, &f.second);
        return f;
    }();
    return sMade;
}

cKRAutoRef<cMemoryTestRecord> Record(const uint8_t* data, size_t size) {
    cKRAutoRef<cMemoryTestRecord> record(new cMemoryTestRecord(1, std::vector<uint8_t>(data, data + size)));
    record->Release();  // the record starts with a count of its own
    return record;
}

void CheckBuffer(cITovBuffer* buffer) {
    if (buffer && (buffer->GetWidth() <= 0 || buffer->GetHeight() <= 0)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const sFactories& f = Factories();
    if (!f.first || !f.second) return 0;
    cKRAutoRef<cITovBuffer> buffer;
    if (f.first->ReadBlock(buffer.Receive(), Record(data, size).Get())) CheckBuffer(buffer.Get());
    if (f.second->ReadFromStream(buffer.Receive(), Record(data, size).Get())) CheckBuffer(buffer.Get());
    return 0;
}
