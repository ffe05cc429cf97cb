// Parses arbitrary bytes as a URL, composes it again and resolves it against a base and a
// base against it, so that every splitting and dot-segment rule sees hostile text.
#include "content/net/BQURL.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cKRString text(reinterpret_cast<const char*>(data), uint32_t(size));
    cBQURL url(text);
    url.GetKind();
    url.GetHost();
    url.Compose();
    cBQURL resolved;
    resolved.Resolve(text, cKRString("http://h/a/b/c?q"));
    resolved.Resolve(cKRString("../x/./y"), text);
    cKRString path(text);
    RemoveDotSegments(path);
    return 0;
}
