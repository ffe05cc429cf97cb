// Splits arbitrary bytes as a response head and reads its status and version; the same
// bytes then serve as a request URL whose head is composed.
#include "content/net/BQHTTPMessage.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    cBQHTTPMessage* message = new cBQHTTPMessage;
    message->AddRef();
    message->ParseHeaders(text);
    message->GetStatusCode();
    int32_t major = 0, minor = 0;
    message->GetVersion(&major, &minor);
    std::string value;
    message->GetHeader(kHTTPHeaderContentLength, &value, 0);
    message->RemoveHeader(kHTTPHeaderLocation, 0);
    message->SetMethod("GET");
    message->SetURL(cKRString(std::string(text)));
    message->ComposeRequestHead();
    message->Release();
    return 0;
}
