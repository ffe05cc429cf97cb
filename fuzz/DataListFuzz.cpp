// Reads arbitrary bytes as a typed data list, in its binary form and in its text form.
// A tree that reads is written again in the same form; reading and writing that once
// more must give the same bytes (the first read may drop what cannot be written).
#include "framework/com/KRAutoRef.h"
#include "framework/files/KRMemoryStream.h"
#include "scenegraph/extensions/SGDataList.h"
#include "scenegraph/extensions/SGTextLineIStream.h"
#include "scenegraph/extensions/SGTextStringOStream.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The tree read from the bytes, written again; false when the bytes did not read.
bool BinaryCycle(const Bytes& in, Bytes& out) {
    cKRAutoRef<cKRMemoryStream> source(new cKRMemoryStream);
    if (!in.empty()) source->WriteBytes(in.data(), uint32_t(in.size()));
    cKRAutoRef<cSGDataList> tree(new cSGDataList);
    if (!tree->ReadBinary(source->GetIStream())) return false;
    cKRAutoRef<cKRMemoryStream> target(new cKRMemoryStream);
    if (!tree->WriteBinary(target->GetOStream())) std::abort();
    out.assign(target->GetData(), target->GetData() + target->GetSize());
    return true;
}

bool TextCycle(const std::string& in, std::string& out) {
    cKRAutoRef<cSGTextLineIStream> source(new cSGTextLineIStream(in));
    cKRAutoRef<cSGDataList> tree(new cSGDataList);
    if (!tree->ReadText(source)) return false;
    cKRAutoRef<cSGTextStringOStream> target(new cSGTextStringOStream);
    if (!tree->WriteText(target, 0)) std::abort();
    out = target->GetText();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Bytes bytes(data, data + size);
    Bytes once, twice;
    // A tree of no kind writes nothing, which does not read again.
    if (BinaryCycle(bytes, once) && !once.empty() && (!BinaryCycle(once, twice) || twice != once)) std::abort();

    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string textOnce, textTwice;
    if (TextCycle(text, textOnce) && (!TextCycle(textOnce, textTwice) || textTwice != textOnce)) std::abort();
    return 0;
}
