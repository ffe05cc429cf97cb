// Reads an interaction table body from arbitrary bytes, dumps it and writes it back.
#include "content/NQInteraction.h"
#include "content/NQInteractionTable.h"
#include "framework/com/KRAutoRef.h"
#include "framework/files/KRMemoryStream.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cKRAutoRef<cKRMemoryStream> in(new cKRMemoryStream);
    in->WriteBytes(data, uint32_t(size));
    cKRAutoRef<cNQInteractionTable> table(new cNQInteractionTable(0));
    table->ReadBody(in->GetIStream());
    // Every interaction takes at least 32 bytes of the record.
    if (size_t(table->GetInteractionCount()) * 32 > size) abort();
    cKRAutoRef<cKRMemoryStream> out(new cKRMemoryStream);
    table->WriteBody(out->GetOStream());
    return 0;
}
