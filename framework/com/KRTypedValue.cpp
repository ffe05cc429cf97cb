#include "framework/com/KRTypedValue.h"

#include <cstring>
#include <map>
#include <mutex>

namespace {

struct cKindTable {
    std::mutex lock;
    std::map<uint32_t, uint32_t> dataSizes{{kKRTypedNone, 0}, {kKRTypedScreenPoint, 8}};
};

cKindTable& Kinds() {
    static cKindTable table;
    return table;
}

}  // namespace

void KRRegisterTypedValueKind(uint32_t kind, uint32_t dataSize) {
    cKindTable& table = Kinds();
    std::lock_guard<std::mutex> guard(table.lock);
    table.dataSizes[kind] = dataSize & ~3u;
}

bool KRGetTypedValueDataSize(uint32_t kind, uint32_t* dataSize) {
    cKindTable& table = Kinds();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.dataSizes.find(kind);
    if (it == table.dataSizes.end()) return false;
    *dataSize = it->second;
    return true;
}

uint32_t KRTypedValueObjectSize(uint32_t kind) {
    uint32_t size = 0;
    return KRGetTypedValueDataSize(kind, &size) ? size + sizeof(cKRTypedValue) : 0;
}

bool KRAssignTypedValue(cKRTypedValue* to, const cKRTypedValue& from) {
    uint32_t size = 0;
    if (to->kind != from.kind || !KRGetTypedValueDataSize(from.kind, &size)) return false;
    std::memcpy(to->Words(), from.Words(), size);
    return true;
}

cKRTypedValueCopy::cKRTypedValueCopy(const cKRTypedValue* value) {
    if (!value) return;
    uint32_t size = KRTypedValueObjectSize(value->kind);
    if (size == 0) return;
    mStorage.resize(size / sizeof(uint32_t));
    std::memcpy(mStorage.data(), value, size);
}
