/*
 * Implements a resource that holds key bindings read from a text record, and the factory that
 * creates, reads and writes it. Reading gathers bytes into lines, passes each line to the
 * accelerator parser and adds the bindings it returns to the table; a visitor can then be shown
 * each binding. The factory reaches the table through its interface id, so a resource of another
 * kind is refused instead of being cast blindly.
 */
#include "resdb/persist/BQWinKeyAcceleratorRes.h"

#include "framework/com/KRAutoRef.h"
#include "framework/text/KRString.h"
#include "framework/files/KRDBRecord.h"

#include <string>
#include <vector>

namespace {

// Gives null for a null resource or one that does not answer the interface; the factory's read and
// write turn that into false.
cKRAutoRef<cIBQWinKeyAcceleratorRes> TableOf(cIKRPersistResource* resource) {
    cKRAutoRef<cIBQWinKeyAcceleratorRes> table;
    if (resource) resource->QueryInterface(cIBQWinKeyAcceleratorRes::kIID, table.ReceiveVoid());
    return table;
}

}  // namespace

bool cBQWinKeyAcceleratorRes::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIBQWinKeyAcceleratorRes::kIID) return KRAnswerInterface<cIBQWinKeyAcceleratorRes>(this, out);
    return cKRPersistResource::QueryInterface(iid, out);
}

bool cBQWinKeyAcceleratorRes::Enumerate(cIBQWinKeyAcceleratorVisitor* visitor) {
    // A missing visitor counts as success, with nothing to report.
    if (!visitor) return true;
    for (const auto& [code, entry] : mBindings) visitor->OnAccelerator(code, entry);
    return true;
}

bool cBQWinKeyAcceleratorRes::Read(cIKRDBRecordStream* stream) {
    if (!stream) return true;
    std::string line;
    std::vector<sBQKeyAcceleratorBinding> bindings;
    auto finishLine = [&] {
        // The parser appends to the list, so without this the bindings of earlier lines would be
        // added again.
        bindings.clear();
        BQParseKeyAcceleratorLine(line, bindings);
        for (const sBQKeyAcceleratorBinding& binding : bindings) AddBinding(binding);
        line.clear();
    };
    char byte = 0;
    // A failed one-byte read is taken as the end of the text, so reading ends with success
    // whatever stopped it. In a "\r\n" pair the first character finishes the line and the second
    // finds it empty.
    while (stream->ReadBytes(&byte, 1)) {
        if (byte == '\r' || byte == '\n') {
            // End-of-line characters before any other character are skipped.
            if (!line.empty()) finishLine();
            continue;
        }
        line.push_back(byte);
    }
    // The last line may end with the record instead of a line break.
    if (!line.empty()) finishLine();
    return true;
}

bool cBQWinKeyAcceleratorRes::GetClassName(cIKRString* out) {
    if (out) out->AssignCString("cBQWinKeyAcceleratorRes");
    return true;
}

void cBQWinKeyAcceleratorRes::AddBinding(const sBQKeyAcceleratorBinding& binding) {
    mBindings.emplace(binding.code, binding.entry);
}

cIKRUnknown* cBQWinKeyAcceleratorResFactory::Create() {
    return static_cast<cKRPersistResourceFactory*>(new cBQWinKeyAcceleratorResFactory);
}

bool cBQWinKeyAcceleratorResFactory::DoCreateResource(uint32_t type, uint32_t iid, void** out) {
    if (!out) return false;
    *out = nullptr;
    // The output is already null here, so a caller asking for another type gets no stale pointer.
    if (type != cBQWinKeyAcceleratorRes::kType) return false;
    // The local reference keeps the table alive during the query and is dropped on return; the
    // caller's own reference comes from the query.
    cKRAutoRef<cBQWinKeyAcceleratorRes> table(new cBQWinKeyAcceleratorRes);
    return table->QueryInterface(iid, out);
}

bool cBQWinKeyAcceleratorResFactory::DoReadResource(cIKRPersistResource* resource, cIKRDBRecordStream* stream) {
    cKRAutoRef<cIBQWinKeyAcceleratorRes> table = TableOf(resource);
    return table && table->Read(stream);
}

bool cBQWinKeyAcceleratorResFactory::DoWriteResource(cIKRPersistResource* resource, cIKRDBRecordStream* stream) {
    cKRAutoRef<cIBQWinKeyAcceleratorRes> table = TableOf(resource);
    return table && table->Write(stream);
}
