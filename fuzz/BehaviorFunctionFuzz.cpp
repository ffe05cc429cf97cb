// Reads a behavior function from arbitrary bytes and writes it back.
#include "content/NQBehaviorFunction.h"
#include "framework/com/KRAutoRef.h"
#include "framework/files/KRMemoryStream.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cKRAutoRef<cKRMemoryStream> in(new cKRMemoryStream);
    in->WriteBytes(data, uint32_t(size));
    cKRAutoRef<cNQBehaviorFunction> function(new cNQBehaviorFunction);
    function->Read(in->GetIStream());
    // Every instruction takes at least 12 bytes of the record.
    if (size_t(function->GetInstructionCount()) * 12 > size) abort();
    cKRAutoRef<cKRMemoryStream> out(new cKRMemoryStream);
    function->Write(out->GetOStream());
    return 0;
}
