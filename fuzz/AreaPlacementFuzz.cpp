// Reads constants and an area placement (with its area) from arbitrary bytes and writes
// them back.
#include "content/NQAreaPlacement.h"
#include "content/NQAreaRecord.h"
#include "content/NQBehaviorConstants.h"
#include "framework/com/KRAutoRef.h"
#include "framework/files/KRMemoryStream.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {
template <typename T>
void RoundTrip(const uint8_t* data, size_t size) {
    cKRAutoRef<cKRMemoryStream> in(new cKRMemoryStream);
    in->WriteBytes(data, uint32_t(size));
    cKRAutoRef<T> object(new T);
    object->Read(in->GetIStream());
    cKRAutoRef<cKRMemoryStream> out(new cKRMemoryStream);
    object->Write(out->GetOStream());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RoundTrip<cNQBehaviorConstants>(data, size);
    RoundTrip<cNQAreaRecord>(data, size);
    RoundTrip<cNQAreaPlacement>(data, size);
    cKRAutoRef<cKRMemoryStream> in(new cKRMemoryStream);
    in->WriteBytes(data, uint32_t(size));
    cKRAutoRef<cNQAreaRecord> area(new cNQAreaRecord);
    std::vector<float> corners;
    // Corner values are held only as far as the record delivered them.
    if (area->Read(in->GetIStream()) && area->GetCornerValues(corners) && corners.size() * 4 > size) abort();
    return 0;
}
