/*
 * Stores values on windows as variant properties and reads them back for the writer. Writes here
 * wrap the value in a new variant and go through RecordValue; reads go through RecordedValue, and
 * byte arrays further through RecordedBytes, which checks the kind before the callers check the
 * size. Rectangles, pairs and keys are raw 32-bit words in the machine's byte order, so the
 * writing and reading sides must agree on word order and length. The last functions ask the
 * control manager, fetched anew on each call, for fonts and their names.
 */
#include "framework/com/KRAutoRef.h"
#include "framework/text/KRVariant.h"
#include "windows/IKRWin.h"
#include "windows/IKRWinCtrlMgr.h"
#include "windows/layout/KRWinScriptResources.h"

#include <cstdio>
#include <cstring>
#include <vector>

// What property applications record on windows beside the keys, and how the writer reads
// it all back.

namespace {

// Four 32-bit words; also the stride of a key list.
constexpr uint32_t kKeyBytes = 16;

// The property comes back as a plain object and is then asked for its variant interface. The
// result is null for a null window, a missing property or an object that is no variant, so callers
// need only one test.
cKRAutoRef<cIKRVariant> RecordedValue(cIKRWin* window, uint32_t property) {
    cKRAutoRef<cIKRVariant> value;
    cKRAutoRef<cIKRUnknown> object;
    if (window && window->GetProperty(property, object.Receive()))
        object->QueryInterface(cIKRVariant::kIID, value.ReceiveVoid());
    return value;
}

// The bytes of a byte-array property.
bool RecordedBytes(cIKRWin* window, uint32_t property, std::vector<uint8_t>& out) {
    auto value = RecordedValue(window, property);
    if (!value || value->GetType() != kKRVariantBytes) return false;
    // Sized before the call because GetBytes copies into this storage. A failure after this point
    // leaves out resized, so its content counts only when the answer is true.
    out.resize(value->GetCount());
    uint32_t size = uint32_t(out.size());
    if (!value->GetBytes(out.data(), size)) return false;
    out.resize(size);
    return true;
}

// Copied rather than cast, since a key inside a list is only a run of bytes with no promise of
// alignment.
cKRResKey KeyFromBytes(const uint8_t* bytes) {
    uint32_t words[4];
    std::memcpy(words, bytes, sizeof(words));
    return cKRResKey(words[0], words[1], words[2], words[3]);
}

// The word order is type, group, instance, high instance. KeyFromBytes and KRWinScriptRecordKey
// rely on the same order, so a change here has to be made in those too.
void KeyToBytes(const cKRResKey& key, uint8_t* bytes) {
    const uint32_t words[4] = {key.mType, key.mGroup, key.mInstance, key.mHighInstance};
    std::memcpy(bytes, words, sizeof(words));
}

bool RecordValue(cIKRWin* window, uint32_t property, cKRVariant* value) {
    // Wrapped before the window is tested, so the new variant is released on the null-window path
    // as well.
    cKRAutoRef<cKRVariant> held(value);
    return window && window->SetProperty(property, held.Get());
}

}  // namespace

// Recorded as a number, which is how KRWinScriptGetRecordedFont knows that it has to look the name
// up.
bool KRWinScriptRecordFontId(cIKRWin* window, uint32_t id, uint32_t n) {
    auto* value = new cKRVariant;
    value->SetUint32(id);
    return RecordValue(window, kKRWinScriptPropFirstFont + n, value);
}

bool KRWinScriptRecordFontName(cIKRWin* window, const char* name, uint32_t n) {
    auto* value = new cKRVariant;
    value->SetString(cKRString(name ? name : ""));
    return RecordValue(window, kKRWinScriptPropFirstFont + n, value);
}

bool KRWinScriptRecordBool(cIKRWin* window, uint32_t property, bool on) {
    auto* value = new cKRVariant;
    value->SetBool(on);
    return RecordValue(window, property, value);
}

bool KRWinScriptRecordRect(cIKRWin* window, uint32_t property, const cKRRect& rect) {
    const int32_t sides[4] = {rect.left, rect.top, rect.right, rect.bottom};
    auto* value = new cKRVariant;
    value->SetBytes(sides, sizeof(sides));
    return RecordValue(window, property, value);
}

bool KRWinScriptGetRecordedRect(cIKRWin* window, uint32_t property, cKRRect& out) {
    std::vector<uint8_t> bytes;
    int32_t sides[4];
    // The size must match exactly, and out is written only after this test, so a failed read
    // leaves the caller's rectangle as it was.
    if (!RecordedBytes(window, property, bytes) || bytes.size() != sizeof(sides)) return false;
    std::memcpy(sides, bytes.data(), sizeof(sides));
    out = {sides[0], sides[1], sides[2], sides[3]};
    return true;
}

// Reads the whole list, inserts in a local copy and records the result under the same property. A
// property of another kind counts as missing and is replaced by a list of one key.
bool KRWinScriptInsertKey(cIKRWin* window, uint32_t property, uint32_t index, const cKRResKey& key) {
    if (!window) return false;
    std::vector<uint8_t> bytes;
    uint8_t added[kKeyBytes];
    KeyToBytes(key, added);
    if (!RecordedBytes(window, property, bytes)) {
        bytes.assign(added, added + kKeyBytes);
    } else {
        const uint64_t count = bytes.size() / kKeyBytes;
        if (index > count) return false;
        // Drops a partial key at the end, so the list stays a multiple of 16 bytes: 40 bytes give
        // a count of 2 and are cut to 32, and index 1 then inserts at byte 16.
        bytes.resize(count * kKeyBytes);
        bytes.insert(bytes.begin() + int64_t(index) * kKeyBytes, added, added + kKeyBytes);
    }
    auto* value = new cKRVariant;
    value->SetBytes(bytes.data(), uint32_t(bytes.size()));
    return RecordValue(window, property, value);
}

// Takes exactly one key; a list of two is 32 bytes and fails here, and is read with
// KRWinScriptGetRecordedKeyAt instead.
bool KRWinScriptGetRecordedKey(cIKRWin* window, uint32_t property, cKRResKey& out) {
    std::vector<uint8_t> bytes;
    if (!RecordedBytes(window, property, bytes) || bytes.size() != kKeyBytes) return false;
    out = KeyFromBytes(bytes.data());
    return true;
}

bool KRWinScriptGetRecordedKeyAt(cIKRWin* window, uint32_t property, uint32_t index, cKRResKey& out) {
    std::vector<uint8_t> bytes;
    // The division counts whole keys only: 40 bytes hold 2, so indexes 0 and 1 pass and 2 is
    // refused.
    if (!RecordedBytes(window, property, bytes) || index >= bytes.size() / kKeyBytes) return false;
    out = KeyFromBytes(bytes.data() + uint64_t(index) * kKeyBytes);
    return true;
}

bool KRWinScriptGetRecordedPair(cIKRWin* window, uint32_t property, uint32_t& group, uint32_t& instance) {
    std::vector<uint8_t> bytes;
    if (!RecordedBytes(window, property, bytes) || bytes.size() != 2 * sizeof(uint32_t)) return false;
    std::memcpy(&group, bytes.data(), sizeof(group));
    std::memcpy(&instance, bytes.data() + sizeof(group), sizeof(instance));
    return true;
}

bool KRWinScriptGetRecordedImageKey(cIKRWin* window, uint32_t n, uint32_t& group, uint32_t& instance) {
    return KRWinScriptGetRecordedPair(window, kKRWinScriptPropFirstImageKey + n, group, instance);
}

bool KRWinScriptGetRecordedBool(cIKRWin* window, uint32_t property, bool& out) {
    auto value = RecordedValue(window, property);
    return value && value->GetType() == kKRVariantBool && value->GetBool(out);
}

bool KRWinScriptGetRecordedFont(cIKRWin* window, cKRString& out, uint32_t n) {
    auto value = RecordedValue(window, kKRWinScriptPropFirstFont + n);
    if (!value) return false;
    if (value->GetType() == kKRVariantUint32) {
        const uint32_t id = value->GetUint32();
        if (KRWinScriptGetFontName(id, out)) return true;
        char text[16];
        // The id is printed as signed, so 0xffffffff becomes "-1". The longest text,
        // "-2147483648", takes 12 bytes with its zero and fits.
        std::snprintf(text, sizeof(text), "%d", int32_t(id));
        out.AssignCString(text);
        return true;
    }
    if (value->GetType() != kKRVariantString) return false;
    out.AssignChars(static_cast<const char*>(value->GetArrayData()), value->GetCount());
    return true;
}

cIKRFont* KRWinScriptSharedFont(uint32_t id) {
    cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr();
    return controls ? controls->GetFont(id) : nullptr;
}

uint32_t KRWinScriptFindFontNameId(const char* name) {
    cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr();
    return controls && name ? controls->FindNameId(cKRString(name)) : 0;
}

bool KRWinScriptGetFontName(uint32_t id, cKRString& out) {
    cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr();
    cIKRString* name = controls ? controls->GetName(id) : nullptr;
    if (!name) return false;
    out.AssignChars(name->Data(), name->Length());
    return true;
}
