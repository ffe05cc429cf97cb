/*
 * Serves registry calls from two hives, each a base read from the prefix and an overlay that takes
 * the writes. A call resolves its handle to a hive and a path, looks in the overlay first and then
 * in the base; a change is made in the overlay and saved before success is reported. One lock
 * guards the whole state: the public functions take it, directly or through Open, and the helpers
 * expect it to be held. Handles store paths instead of pointers into a hive, so they survive a
 * reload.
 */
#include "platform/Registry.h"

#include "platform/CodePage.h"
#include "platform/DebugOutput.h"
#include "platform/Drives.h"
#include "platform/RegistryFile.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace platform {
namespace {

constexpr const char* kOverlayFilePrefix = "nq2keepall-";
// Longest key or value name accepted, in bytes of the ANSI code page.
constexpr size_t kMaxNameBytes = 16383;

// One hive: the prefix's file under the program's own overlay.
struct HiveLayers {
    RegistryHive base;
    RegistryHive overlay;
    std::string overlayPath;
    // Goes into the header of the saved overlay. It views a string literal given in LoadAll, so it
    // needs no owner.
    std::string_view relativeTo;

    bool KeyExists(std::u16string_view path) const { return overlay.FindKey(path) || base.FindKey(path); }
};

struct OpenKey {
    bool machine = false;
    std::u16string logicalPath;  // as the program named it
    std::u16string viewPath;     // where it was found (Wow6432Node or plain)
    // Rights asked for at opening; queries and writes are checked against them later.
    uint32_t access = 0;
};

struct RegistryState {
    bool loaded = false;
    std::string prefix;
    HiveLayers machine;
    HiveLayers user;
    std::map<RegistryHandle, OpenKey> handles;
    RegistryHandle nextHandle = 0x1000;
};

std::mutex gLock;
RegistryState gState;

// A prefix holds its own overlay. Without one, XDG_CONFIG_HOME and then HOME are used, each only
// when it is an absolute path, and /tmp stands in for a home folder that is not.
std::string OverlayFolder(const std::string& prefix) {
    if (!prefix.empty()) return prefix;
    const char* config = getenv("XDG_CONFIG_HOME");
    if (config && *config == '/') return std::string(config) + "/nq2keepall";
    const char* home = getenv("HOME");
    return std::string(home && *home == '/' ? home : "/tmp") + "/.config/nq2keepall";
}

void LoadLayer(const std::string& path, RegistryHive& hive) {
    std::string error;
    std::vector<std::string> skipped;
    if (!LoadRegistryFile(path, hive, error, &skipped)) {
        // A failed load may have filled part of the hive, so it is emptied. A missing file is no
        // failure: it loads as an empty hive.
        hive = RegistryHive();
        WriteDebuggerText("registry: " + error + "; the hive is read as empty\n");
    }
    for (const std::string& line : skipped) WriteDebuggerText("registry: '" + path + "' " + line + " (skipped)\n");
}

void LoadHive(HiveLayers& layers, const std::string& prefix, const std::string& overlayFolder, const char* file,
              std::string_view relativeTo) {
    // Parsing adds to a hive, so the old contents must go first or deleted entries would survive a
    // reload.
    layers = HiveLayers();
    layers.relativeTo = relativeTo;
    if (!prefix.empty()) LoadLayer(prefix + "/" + file, layers.base);
    layers.overlayPath = overlayFolder + "/" + kOverlayFilePrefix + file;
    LoadLayer(layers.overlayPath, layers.overlay);
    // Makes the saved overlay carry the same architecture mark as the base.
    layers.overlay.SetWin64(layers.base.IsWin64());
}

void LoadAll(RegistryState& state, const std::string& prefix) {
    // The handles are left alone here, which keeps them usable after a change of prefix.
    state.prefix = prefix;
    std::string overlay = OverlayFolder(prefix);
    LoadHive(state.machine, prefix, overlay, "system.reg", "\\\\Machine");
    LoadHive(state.user, prefix, overlay, "user.reg", "\\\\User\\\\S-1-5-21-0-0-0-1000");
    state.loaded = true;
}

// The state for the prefix in use, read again when that prefix has changed.
RegistryState& State() {
    std::string prefix = WindowsPrefixFolder();
    if (!gState.loaded || gState.prefix != prefix) LoadAll(gState, prefix);
    return gState;
}

std::u16string AnsiToUnits(const char* text, size_t length) {
    // The buffer has one unit for each input byte and is cut to the converted length; a failed
    // conversion gives an empty text.
    std::u16string units(length, u'\0');
    int32_t n = CodePageToUTF16(AnsiCodePage(), text, length, units.data(), units.size());
    units.resize(n < 0 ? 0 : size_t(n));
    return units;
}

bool IsRedirected(const std::u16string& path) {
    // The backslash in the comparison keeps a neighbour such as "Softwarez" out. "SOFTWARE\Foo" is
    // redirected, while "Software\Wow6432Node\Foo" already names its place and is not.
    std::u16string folded = FoldRegistryName(path);
    return (folded == u"software" || folded.starts_with(u"software\\")) &&
           !(folded == u"software\\wow6432node" || folded.starts_with(u"software\\wow6432node\\"));
}

// The places a key is looked for, in order.
std::vector<std::u16string> Views(const RegistryState& state, bool machine, const std::u16string& path) {
    if (machine && state.machine.base.IsWin64() && IsRedirected(path)) {
        // 8 is the length of "Software". "Software\Foo" leaves "\Foo", so the places are
        // "Software\Wow6432Node\Foo" and then "Software\Foo".
        std::u16string rest = path.size() > 8 ? path.substr(8) : std::u16string();
        return {u"Software\\Wow6432Node" + rest, path};
    }
    return {path};
}

// Writes the overlay; its folder is made first when the program keeps it outside a prefix.
bool SaveOverlay(const HiveLayers& layers, std::string& error) {
    std::error_code ec;
    // The error code is not looked at: if the folder is still missing, the save below fails and
    // reports it.
    std::filesystem::create_directories(std::filesystem::path(layers.overlayPath).parent_path(), ec);
    return SaveRegistryFile(layers.overlayPath, layers.overlay, layers.relativeTo, error);
}

HiveLayers& Layers(RegistryState& state, bool machine) { return machine ? state.machine : state.user; }

// The key a handle and a sub-key name; false for an unknown handle or a bad name.
uint32_t LogicalKey(RegistryState& state, RegistryHandle parent, const char* subKey, bool& machine,
                    std::u16string& path) {
    if (parent == kRegistryLocalMachine || parent == kRegistryCurrentUser) {
        machine = parent == kRegistryLocalMachine;
        path.clear();
    } else {
        auto it = state.handles.find(parent);
        if (it == state.handles.end()) return kRegistryInvalidHandle;
        machine = it->second.machine;
        // The logical path is extended, not the place where the parent was found, so Views can
        // choose afresh for the sub-key. It may exist only in the plain key while its parent was
        // found under Wow6432Node.
        path = it->second.logicalPath;
    }
    if (subKey) {
        // Reads at most one byte past the limit, enough to tell a name that is too long.
        size_t length = strnlen(subKey, kMaxNameBytes + 1);
        if (length > kMaxNameBytes) return kRegistryInvalidParameter;
        // Normalizing drops the leading backslash that appears when the parent is a hive: "" and
        // "Foo" give "\Foo", then "Foo". An empty sub-key thus names the parent itself.
        path = NormalizeRegistryPath(path + u"\\" + AnsiToUnits(subKey, length));
    }
    return kRegistrySuccess;
}

RegistryHandle AddHandle(RegistryState& state, OpenKey key) {
    // Numbers go up in steps of 4 and are not handed out again after a close.
    RegistryHandle handle = state.nextHandle;
    state.nextHandle += 4;
    state.handles.emplace(handle, std::move(key));
    return handle;
}

// Shared by opening and creating. The first view that exists in either layer wins; only when none
// does, and create is set, is a key made in the overlay.
uint32_t Open(RegistryHandle parent, const char* subKey, uint32_t access, RegistryHandle& out, bool create) {
    std::lock_guard lock(gLock);
    RegistryState& state = State();
    OpenKey key;
    key.access = access;
    uint32_t result = LogicalKey(state, parent, subKey, key.machine, key.logicalPath);
    if (result != kRegistrySuccess) return result;
    HiveLayers& layers = Layers(state, key.machine);
    std::vector<std::u16string> views = Views(state, key.machine, key.logicalPath);
    for (const std::u16string& view : views) {
        // An empty view is the hive's own root, which opens even when neither file holds a key.
        if (view.empty() || layers.KeyExists(view)) {
            key.viewPath = view;
            out = AddHandle(state, std::move(key));
            return kRegistrySuccess;
        }
    }
    if (!create) return kRegistryNotFound;
    // The first view is the Wow6432Node one for a redirected key, so new keys land there.
    layers.overlay.CreateKey(views.front());
    std::string error;
    if (!SaveOverlay(layers, error)) {
        WriteDebuggerText("registry: " + error + "\n");
        // CreateKey may have made several parents as well, so the hive is read again from its
        // files instead of undoing each one. The relativeTo view is passed by value and therefore
        // survives the reset inside LoadHive.
        LoadHive(layers, state.prefix, OverlayFolder(state.prefix), key.machine ? "system.reg" : "user.reg",
                 layers.relativeTo);
        return kRegistryWriteFault;
    }
    key.viewPath = views.front();
    out = AddHandle(state, std::move(key));
    return kRegistrySuccess;
}

const OpenKey* FindHandle(const RegistryState& state, RegistryHandle key) {
    auto it = state.handles.find(key);
    return it == state.handles.end() ? nullptr : &it->second;
}

bool IsTextType(uint32_t type) {
    return type == kRegTypeString || type == kRegTypeExpandString || type == kRegTypeMultiString;
}

// Text data in the ANSI code page, ending in a zero (two for a non-empty multi-string).
std::vector<uint8_t> TextAsAnsi(const RegistryValue& value) {
    std::u16string units;
    // Data is little-endian, two bytes to a unit; a single byte left at the end is dropped.
    for (size_t i = 0; i + 1 < value.data.size(); i += 2)
        units.push_back(char16_t(value.data[i] | (value.data[i + 1] << 8)));
    if (units.empty() || units.back() != 0) units.push_back(0);
    // A list "a" stored with one zero gets a second, while an empty list keeps its single zero.
    if (value.type == kRegTypeMultiString && units.size() > 1 && units[units.size() - 2] != 0) units.push_back(0);
    std::vector<uint8_t> bytes(units.size() * 2 + 1);
    int32_t n = UTF16ToCodePage(AnsiCodePage(), units.data(), units.size(), reinterpret_cast<char*>(bytes.data()),
                                bytes.size(), '?');
    bytes.resize(n < 0 ? 0 : size_t(n));
    return bytes;
}

}  // namespace

uint32_t RegistryOpenKey(RegistryHandle parent, const char* subKey, uint32_t access, RegistryHandle& out) {
    return Open(parent, subKey, access, out, false);
}

uint32_t RegistryCreateKey(RegistryHandle parent, const char* subKey, uint32_t access, RegistryHandle& out) {
    return Open(parent, subKey, access, out, true);
}

uint32_t RegistryCloseKey(RegistryHandle key) {
    std::lock_guard lock(gLock);
    if (key == kRegistryLocalMachine || key == kRegistryCurrentUser) return kRegistrySuccess;
    // Works on the state directly, since closing a handle needs no hive to be loaded.
    return gState.handles.erase(key) ? kRegistrySuccess : kRegistryInvalidHandle;
}

uint32_t RegistryQueryValue(RegistryHandle key, const char* name, uint32_t* type, uint8_t* data, uint32_t* size) {
    if (data && !size) return kRegistryInvalidParameter;
    std::lock_guard lock(gLock);
    RegistryState& state = State();
    // The two hives have no entry among the handles, so a temporary one with read rights and an
    // empty path stands for them.
    OpenKey hiveKey;
    const OpenKey* open = FindHandle(state, key);
    if (key == kRegistryLocalMachine || key == kRegistryCurrentUser) {
        hiveKey.machine = key == kRegistryLocalMachine;
        hiveKey.access = kRegistryRead;
        open = &hiveKey;
    }
    if (!open) return kRegistryInvalidHandle;
    if (!(open->access & kRegistryQueryValue)) return kRegistryAccessDenied;
    size_t nameLength = name ? strnlen(name, kMaxNameBytes + 1) : 0;
    if (nameLength > kMaxNameBytes) return kRegistryInvalidParameter;
    std::u16string valueName = AnsiToUnits(name ? name : "", nameLength);
    HiveLayers& layers = Layers(state, open->machine);
    const RegistryValue* value = nullptr;
    // The overlay hides the base value by value: a key that is in the overlay without this name
    // still falls through to the base.
    for (const RegistryHive* hive : {&layers.overlay, &layers.base}) {
        if (const RegistryKeyRecord* record = hive->FindKey(open->viewPath)) value = record->FindValue(valueName);
        if (value) break;
    }
    if (!value) return kRegistryNotFound;
    std::vector<uint8_t> ansi;
    const std::vector<uint8_t>* bytes = &value->data;
    if (IsTextType(value->type)) {
        ansi = TextAsAnsi(*value);
        bytes = &ansi;
    }
    if (type) *type = value->type;
    if (!size) return kRegistrySuccess;
    // The capacity must be saved before size is overwritten with the length needed. For the text
    // "abc" that is 4 bytes with its zero: a capacity of 3 gives kRegistryMoreData with size set
    // to 4, and a capacity of 4 gets the copy.
    uint32_t capacity = *size;
    *size = uint32_t(bytes->size());
    if (!data) return kRegistrySuccess;
    if (bytes->size() > capacity) return kRegistryMoreData;
    if (!bytes->empty()) std::memcpy(data, bytes->data(), bytes->size());
    return kRegistrySuccess;
}

uint32_t RegistrySetValue(RegistryHandle key, const char* name, uint32_t type, const uint8_t* data, uint32_t size) {
    if (!data && size) return kRegistryInvalidParameter;
    if (size > kMaxRegistryValueBytes) return kRegistryInvalidParameter;
    std::lock_guard lock(gLock);
    RegistryState& state = State();
    auto it = state.handles.find(key);
    if (it == state.handles.end()) return kRegistryInvalidHandle;
    const OpenKey& open = it->second;
    if (!(open.access & kRegistrySetValue)) return kRegistryAccessDenied;
    size_t nameLength = name ? strnlen(name, kMaxNameBytes + 1) : 0;
    if (nameLength > kMaxNameBytes) return kRegistryInvalidParameter;
    RegistryValue value;
    value.name = AnsiToUnits(name ? name : "", nameLength);
    value.type = type;
    if (IsTextType(type)) {
        std::u16string units = AnsiToUnits(reinterpret_cast<const char*>(data), size);
        // Stored data carries its terminator: "ab" without one becomes 61 00 62 00 00 00.
        if (units.empty() || units.back() != 0) units.push_back(0);
        for (char16_t u : units) {
            value.data.push_back(uint8_t(u & 0xFF));
            value.data.push_back(uint8_t(u >> 8));
        }
    } else if (size) {
        value.data.assign(data, data + size);
    }
    HiveLayers& layers = Layers(state, open.machine);
    // The key may so far exist only in the base. Its new overlay record hides nothing there,
    // because queries look through to the base for values it lacks.
    RegistryKeyRecord& record = layers.overlay.CreateKey(open.viewPath);
    // A copy, since SetValue overwrites the old value in place.
    std::optional<RegistryValue> previous;
    if (const RegistryValue* old = record.FindValue(value.name)) previous = *old;
    // Kept for the undo below, as value is moved away on the next line.
    std::u16string valueName = value.name;
    record.SetValue(std::move(value));
    std::string error;
    if (SaveOverlay(layers, error)) return kRegistrySuccess;
    WriteDebuggerText("registry: " + error + "\n");
    // Memory keeps what the file holds.
    if (previous) {
        record.SetValue(std::move(*previous));
    } else {
        // There was no earlier overlay value, so the new one is taken out again, found by folded
        // name as FindValue would.
        std::erase_if(record.values, [&](const RegistryValue& v) {
            return FoldRegistryName(v.name) == FoldRegistryName(valueName);
        });
    }
    return kRegistryWriteFault;
}

void ReloadRegistry() {
    std::lock_guard lock(gLock);
    // Only marks the state; the next call that goes through State reads the files.
    gState.loaded = false;
}

std::string RegistryOverlayPath(RegistryHandle hive) {
    std::lock_guard lock(gLock);
    RegistryState& state = State();
    return (hive == kRegistryLocalMachine ? state.machine : state.user).overlayPath;
}

}  // namespace platform
