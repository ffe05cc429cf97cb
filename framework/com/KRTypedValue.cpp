/*
 * Keeps one table from kind to payload size and copies typed values by it. Each copy first looks
 * up the kind, so an unknown kind copies nothing, and then moves the bytes as they are. The lock
 * covers only the table: copying happens after it is released, so callers must keep other threads
 * from changing the value meanwhile.
 */
#include "framework/com/KRTypedValue.h"

#include "framework/com/KRConnectionTable.h"

#include <cstring>
#include <map>
#include <mutex>

namespace {

constexpr uint32_t kWord = sizeof(uint32_t);
// Records that carry pointers on this machine: their real size less the kind word, so
// a copy into ObjectSize bytes never cuts a pointer.
constexpr uint32_t kGraphConnectionSize = uint32_t(sizeof(sKRGraphConnectionLayout)) - kWord;
constexpr uint32_t kConnectionChangeSize = uint32_t(sizeof(sKRConnectionChanged)) - kWord;

struct sBuiltInKind {
    uint32_t kind;
    uint32_t dataSize;
};

constexpr sBuiltInKind kBuiltInKinds[] = {
    {kKRTypedNone, 0},
    {kKRTypedScreenPoint, 2 * kWord},
    {kKRTypedFloat1, 1 * sizeof(float)},
    {kKRTypedFloat2, 2 * sizeof(float)},
    {kKRTypedFloat3, 3 * sizeof(float)},
    {kKRTypedFloat4, 4 * sizeof(float)},
    {kKRTypedWord, kWord},
    {kKRTypedCanvasEvent, kWord},
    {kKRTypedDeviceEvent, kWord},
    {kKRTypedDeviceRenderSceneEvent, kWord},
    {kKRTypedKeyEvent, 4 * kWord},
    {kKRTypedCanvasSizeMoveEvent, 5 * kWord},
    {kKRTypedMouseEvent, 7 * kWord},
    {kKRTypedMaterialBindings, kWord},
    {kKRTypedGraphConnection, kGraphConnectionSize},
    {kKRTypedSubordinateList, 2 * kWord},
    {kKRTypedConnectionChange, kConnectionChangeSize},
};

struct cKindTable {
    std::mutex lock;
    std::map<uint32_t, uint32_t> dataSizes;
    cKindTable() {
        for (const sBuiltInKind& entry : kBuiltInKinds) dataSizes[entry.kind] = entry.dataSize;
    }
};

// Built on the first call, so a kind may be registered even during static initialisation, whatever
// the order of the source files.
cKindTable& Kinds() {
    static cKindTable table;
    return table;
}

}  // namespace

void KRRegisterTypedValueKind(uint32_t kind, uint32_t dataSize) {
    cKindTable& table = Kinds();
    std::lock_guard<std::mutex> guard(table.lock);
    // Rounds down to whole words, so 10 is stored as 8; cKRTypedValueCopy relies on this when it
    // counts its storage in words.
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
    // A known kind without payload still gives 4 for its kind word, which leaves 0 free to mean
    // unknown. A mouse event gives 28 + 4 = 32.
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

const cKRTypedValue* CloneInto(const cKRTypedValue& value, void* storage) {
    if (!storage) return &value;
    const uint32_t size = KRTypedValueObjectSize(value.kind);
    if (size == 0) return nullptr;
    // Copies the kind word along with the payload; storage must not overlap the value, as memcpy
    // requires.
    std::memcpy(storage, &value, size);
    return static_cast<const cKRTypedValue*>(storage);
}

cKRTypedValue* CloneInto(cKRTypedValue& value, void* storage) {
    // Casting const away is allowed here: the result is null, the caller's own non-const value or
    // its writable storage.
    return const_cast<cKRTypedValue*>(CloneInto(static_cast<const cKRTypedValue&>(value), storage));
}
