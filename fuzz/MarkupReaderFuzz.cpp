// Feeds arbitrary text to the markup reader with a few names bound, through every
// handler interface. The parse must end (with either answer) and leave the reader idle.
#include "framework/com/KRAutoRef.h"
#include "framework/readers/KRMarkupReader.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Implements the three markup callback interfaces in one object and accepts what the reader
// reports, so a parse is not cut short from this side. The callbacks touch the text, values and
// attribute lists they are given, and the reference count lets the entry point check that the
// reader let go of the handler.
class Handler final : public cIKRMarkupDocumentHandler,
                      public cIKRMarkupElementHandler,
                      public cIKRMarkupElementSink {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        switch (iid) {
            // Each base brings its own cIKRUnknown, so one is picked to give every query for it
            // the same pointer.
            case cIKRUnknown::kIID:
            case cIKRMarkupDocumentHandler::kIID: return KRAnswerInterface<cIKRMarkupDocumentHandler>(this, out);
            case cIKRMarkupElementHandler::kIID: return KRAnswerInterface<cIKRMarkupElementHandler>(this, out);
            case cIKRMarkupElementSink::kIID: return KRAnswerInterface<cIKRMarkupElementSink>(this, out);
            default: return false;
        }
    }
    uint32_t AddRef() override { return ++refs; }
    // Reaching zero deletes nothing, because the handler lives on the caller's stack.
    uint32_t Release() override { return --refs; }
    bool StartDocument(cIKRMarkupReader*) override { return true; }
    bool EndDocument(cIKRMarkupReader*, bool) override { return true; }
    bool Text(cIKRMarkupReader*, const cKRString& text) override { return text.Length() < UINT32_MAX; }
    bool StartTag(cIKRMarkupReader*, uint32_t) override { return ++tags != 0; }
    bool EndTag(cIKRMarkupReader*, uint32_t) override { return true; }
    bool Attribute(cIKRMarkupReader*, uint32_t, cIKRVariant* value) override {
        if (value) {
            // The converted text is dropped; the call is there to run the conversion on whatever
            // value was parsed.
            cKRString text;
            value->GetAsString(text, 0, ' ');
        }
        return true;
    }
    bool TagComplete(cIKRMarkupReader*, uint32_t, const tKRMarkupAttributeList& attributes) override {
        // An attribute may come without a value, but a value that is present must hold something.
        for (const sKRMarkupAttribute& a : attributes)
            if (a.value && a.value->GetType() == kKRVariantEmpty) std::abort();
        return true;
    }
    uint32_t refs = 0;
    uint64_t tags = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Declared outside the block so that it outlives the reader that points to it.
    Handler handler;
    {
        cKRAutoRef<cIKRMarkupReader> reader;
        reader.Adopt(static_cast<cKRMarkupReader*>(cKRMarkupReader::Create()));
        reader->AddRef();
        reader->SetHandler(&handler);
        reader->SetNumber("window", 1);
        reader->SetNumber("button", 2);
        reader->SetNumber("size", 3);
        reader->SetNumber("text", 4);
        cKRAutoRef<cKRVariant> half(new cKRVariant(0.5));
        reader->SetValue("half", half);
        const std::string text(reinterpret_cast<const char*>(data), size);
        // Going through c_str() ends the text at the first NUL: the bytes "ab\0cd" are parsed as
        // "ab".
        reader->ParseText(cKRString(text.c_str()));
        // A second parse must be accepted: the first left the reader idle.
        if (!reader->ParseText(cKRString("<window size=1>"))) std::abort();
    }
    // One reference left over gives 1 here, and one release too many wraps to 4294967295, so both
    // abort.
    if (handler.refs != 0) std::abort();
    return 0;
}
