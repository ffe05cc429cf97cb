// Reads arbitrary bytes as a cursor record into a cursor that wants a picture and into
// one that wants a system cursor handle.
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRFrameWork.h"
#include "buffers2d/TovBufferCOMDirector.h"
#include "imagecodecs/KRCursorResource.h"
#include "imagecodecs/tests/TestCursor.h"
#include "resdb/tests/MemoryTestRecord.h"

#include <cstdint>
#include <vector>

namespace {

bool Ready() {
    static const bool sReady = [] {
        auto* framework = new cKRFrameWork;  // lives for the process
        KRSetFrameWork(framework);
        framework->GetCOM()->Init();
        KRGetCOMDirector()->AddDirector(GetTovBufferCOMDirector());
        return true;
    }();
    return sReady;
}

void ReadInto(bool systemDrawn, const uint8_t* data, size_t size) {
    cTestCursor::sSystemDrawn = systemDrawn;
    cKRAutoRef<cIBQCursor> cursor(static_cast<cIBQCursor*>(cTestCursor::Create()));
    cKRAutoRef<cMemoryTestRecord> record(new cMemoryTestRecord(1, std::vector<uint8_t>(data, data + size)));
    record->Release();  // the record starts with a count of its own
    if (KRReadCursorRecord(cursor.Get(), record.Get()) && !systemDrawn && !cursor->GetImage()) __builtin_trap();
    if (auto* made = static_cast<cTestCursor*>(cursor.Get()); made->Handle()) platform::DestroyCursor(made->Handle());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!Ready()) return 0;
    ReadInto(false, data, size);
    ReadInto(true, data, size);
    return 0;
}
