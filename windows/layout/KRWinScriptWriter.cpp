/*
 * Builds one element line of layout text from a live window by asking for its interfaces,
 * properties and flags. KRWinScriptWriteElement drives the work: identity first, then the base
 * attributes, then a class writer looked up by the interface id the identity step settled on. Each
 * step appends to the same cKRWinScriptLine, and its string reaches the caller's output only at
 * the end. Class writers live in one shared map, so a writer must be installed before a window of
 * its class is written, or the element carries base attributes alone.
 */
#include "windows/layout/KRWinScriptWriter.h"

#include "framework/com/KRAutoRef.h"
#include "framework/text/KRVariant.h"
#include "windows/IKRWin.h"
#include "windows/layout/KRWinScriptResources.h"

#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <iterator>
#include <map>

namespace {

// Classes as the writer names them. The order matters: a window answering two interfaces
// (a scroll bar answers the slider's too) is named by the first row it answers.
struct sClassRow {
    // Written bare as the clsid; the iid is the same name with an "I" in front, so one string
    // serves both.
    const char* name;
    uint32_t clsid;
    uint32_t iid;
};
// The base row stands last, so a query reaches it only after the more specific rows have failed. A
// new class belongs above it.
constexpr sClassRow kClassRows[] = {
    {"KRWinFlatRect", 0xc2afa76e, 0xc2afa76f},    {"KRWinText", 0x592, 0x212cdc1f},
    {"KRWinTextEdit", 0x231a1c58, 0x231a1c57},    {"KRWinListBox", 0x598, 0x4132242b},
    {"KRWinLineInput", 0x21335c5a, 0x21335c59},   {"KRWinCombo", 0x59b, 0x412ce496},
    {"KRWinBtn", 0x22ecfc47, 0x8810},             {"KRWinBMP", 0x82fe68c4, 0xc12cea13},
    {"KRWinScrollbar", 0x61325a2e, 0x61325a2d},   {"KRWinSlider", 0x21325208, 0x21325207},
    {"KRWinOptGrp", 0xa1336cc1, 0xa1336cc0},      {"KRWinSpinner", 0x612ce0c4, 0x612ce0c3},
    {"KRWinOutline", 0x4303e5b6, 0xe303e5ae},     {"KRWinTextTicker", 0xe32f0b31, 0x032f0b3c},
    {"KRWinGen", 0x4386d516, 0x5386d516},         {"KRWinFileBrowser", 0x1aa52ea4, 0x3aa52e64},
    {"KRWinTreeView", 0x3ae8bae1, 0x3ae8bad2},    {"KRWinFolders", 0x078e8055, 0xa13351b8},
    {"KRWinGrid", 0xdaa6b9bf, 0xdaa6b9be},        {"KRWinScrollbar2", 0x4b42da5d, 0x4b42da53},
    {"KRWinCustom", 0x478d1e6f, 0x678d1e84},      {"KRWin", 0xe2ba00ee, 0x22ba0121},
};
// Fallbacks for a window with nothing recorded that answers no row. They equal the numbers of the
// last row, so they are still written by name.
constexpr uint32_t kBaseWindowClsid = 0xe2ba00ee;
constexpr uint32_t kBaseWindowIid = 0x22ba0121;

// Only typed values of this id range are written back as "wparam" entries.
constexpr uint32_t kTypedValueFirst = 0x03000000, kTypedValueLast = 0x0300ffff;

// Window flags written always, then those written only when set.
constexpr struct {
    // The mask in bit is handed to TestFlag as it stands.
    const char* key;
    uint32_t bit;
} kAlwaysFlags[] = {
    {"winflag_visible", 0x1},         {"winflag_enabled", 0x2},         {"winflag_moveable", 0x100},
    {"winflag_sortable", 0x800},      {"winflag_pbuff", 0x10000},       {"winflag_pbufftrans", 0x20000},
    {"winflag_pbufferase", 0x40000},  {"winflag_alphablend", 0x4},      {"winflag_acceptfocus", 0x8000},
    {"winflag_mousetrans", 0x80000},  {"winflag_ignoremouse", 0x200000},
},
  kWhenSetFlags[] = {
      {"winflag_premulalpha", 0x40}, {"winflag_delayedplot", 0x8000000},
      {"winflag_container", 0x80},   {"winflag_fadeeffects", 0x20},
};

// The order is data: the n-th zero-separated piece of the recorded comments goes to the n-th key,
// so reordering this list would move texts to other attributes.
constexpr const char* kCommentKeys[] = {"comments",    "commentslmd", "commentsrmd", "commentslmu",
                                        "commentsrmu", "commentsmm",  "commentsku",  "commentskd"};

// The map is created on first use and never destroyed, so a writer can be installed from another
// unit's static initialiser, whatever the order of initialisation, and the map still exists during
// exit.
std::map<uint32_t, tKRWinScriptClassWriter>& ClassWriters() {
    static auto* const sWriters = new std::map<uint32_t, tKRWinScriptClassWriter>;
    return *sWriters;
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    // Output is cut at 127 characters, which is why callers append keys, names and texts outside
    // Format and pass it only short numeric forms.
    char buffer[128];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    // vsnprintf answers the length the whole text would have had, which may exceed the buffer, so
    // it is clamped to what was really stored. A negative answer gives an empty string.
    return std::string(buffer, length < 0 ? 0 : std::min<size_t>(size_t(length), sizeof(buffer) - 1));
}

// Succeeds only for a property holding a 32-bit unsigned number. On failure out is left alone, and
// WriteIdentity relies on that to keep its zero defaults.
bool RecordedNumber(cIKRWin* window, uint32_t property, uint32_t& out) {
    cKRAutoRef<cIKRUnknown> object;
    cKRAutoRef<cIKRVariant> value;
    if (!window->GetProperty(property, object.Receive()) ||
        !object->QueryInterface(cIKRVariant::kIID, value.ReceiveVoid()) || value->GetType() != kKRVariantUint32)
        return false;
    out = value->GetUint32();
    return true;
}

// Recorded ids win over what the window answers, each on its own. The caller must pass iid as 0,
// since 0 is tested below as "not found"; the final value also selects the class writer.
void WriteIdentity(cIKRWin* window, cKRWinScriptLine& line, uint32_t& iid) {
    uint32_t clsid = 0;
    const bool hasClass = RecordedNumber(window, kKRWinScriptPropClassId, clsid);
    const bool hasInterface = RecordedNumber(window, kKRWinScriptPropInterfaceId, iid);
    if (!hasClass || !hasInterface) {
        for (const sClassRow& row : kClassRows) {
            cKRAutoRef<cIKRUnknown> answer;
            if (!window->QueryInterface(row.iid, answer.ReceiveVoid())) continue;
            // Only the missing half is taken from the row, so a recorded class id can stand beside
            // an interface id found by query.
            if (!hasClass) clsid = row.clsid;
            if (!hasInterface) iid = row.iid;
            break;
        }
    }
    // The fallback is for ids that were not recorded. A recorded interface id of 0 stays 0, and
    // then no iid attribute is written at all.
    if (!hasInterface && iid == 0) iid = kBaseWindowIid;
    if (!hasClass && clsid == 0) clsid = kBaseWindowClsid;
    std::string classText = Format("0x%08x", clsid);
    std::string interfaceText = Format("0x%08x", iid);
    // Class and interface are matched separately, as they may come from different rows. An id
    // without a row keeps its hexadecimal form: 0x592 becomes KRWinText, while 0x1234 stays
    // 0x00001234.
    for (const sClassRow& row : kClassRows) {
        if (row.clsid == clsid) classText = row.name;
        if (row.iid == iid) interfaceText = std::string("I") + row.name;
    }
    line.Raw("clsid=" + classText + " ");
    if (iid != 0) line.Raw("iid=" + interfaceText + " ");
}

void WriteComments(cIKRWin* window, cKRWinScriptLine& line) {
    cKRAutoRef<cIKRUnknown> object;
    cKRAutoRef<cIKRVariant> value;
    if (!window->GetProperty(kKRWinScriptPropComments, object.Receive()) ||
        !object->QueryInterface(cIKRVariant::kIID, value.ReceiveVoid()) || value->GetType() != kKRVariantCharArray)
        return;
    // The length comes from the element count, because the array holds several texts with zero
    // bytes between them and a C string read would stop at the first.
    const std::string_view all(static_cast<const char*>(value->GetArrayData()), value->GetCount());
    size_t at = 0;
    for (const char* key : kCommentKeys) {
        if (at >= all.size()) break;
        size_t end = all.find('\0', at);
        if (end == std::string_view::npos) end = all.size();
        // An empty piece writes nothing but still uses up its key. The characters a, zero, zero, b
        // give comments="a" and commentsrmd="b", with commentslmd skipped. Pieces after the eighth
        // are dropped.
        if (end > at) line.Text(key, all.substr(at, end - at));
        // When the last piece has no zero after it, this lands one past the size, and the check at
        // the top of the loop then stops before substr could be given a bad position.
        at = end + 1;
    }
}

// One "wparam" text of a typed value, or nothing for a type without a name.
bool TypedValueText(uint32_t id, const cIKRVariant& value, std::string& out) {
    // The id keeps its "0x" because the reader takes C notation. Id 0x03000001 holding true
    // becomes 0x03000001,bool,1.
    const std::string prefix = Format("0x%08x,", id);
    switch (value.GetType()) {
        case kKRVariantBool: out = prefix + Format("bool,%d", value.GetBool() ? 1 : 0); return true;
        case kKRVariantUint8: out = prefix + Format("uint8,%u", unsigned(value.GetUint8())); return true;
        case kKRVariantSint8: out = prefix + Format("sint8,%d", int(value.GetSint8())); return true;
        case kKRVariantUint16: out = prefix + Format("uint16,%u", unsigned(value.GetUint16())); return true;
        case kKRVariantSint16: out = prefix + Format("sint16,%d", int(value.GetSint16())); return true;
        case kKRVariantUint32: out = prefix + Format("uint32,%" PRIu32, value.GetUint32()); return true;
        case kKRVariantSint32: out = prefix + Format("sint32,%" PRId32, value.GetSint32()); return true;
        case kKRVariantUint64: out = prefix + Format("uint64,%" PRIu64, value.GetUint64()); return true;
        case kKRVariantSint64: out = prefix + Format("sint64,%" PRId64, value.GetSint64()); return true;
        case kKRVariantFloat32: out = prefix + "float32," + KRWinScriptFormatFloat(value.GetFloat32()); return true;
        case kKRVariantFloat64: out = prefix + "float64," + KRWinScriptFormatFloat(value.GetFloat64()); return true;
        case kKRVariantCharArray:
        case kKRVariantString:
            // Joined directly instead of through Format, which would cut a long text. The count
            // gives the length, so no ending zero is needed.
            out = prefix + "string," +
                  std::string(static_cast<const char*>(value.GetArrayData()), value.GetCount());
            return true;
        default: return false;
    }
}

void WriteTypedValues(cIKRWin* window, cKRWinScriptLine& line) {
    // The callback captures nothing and gets the line through the user pointer. Each value that
    // has a text form adds its own "wparam" attribute, so the key may repeat within one element.
    window->EnumProperties(
        [](cIKRWin*, uint32_t id, cIKRUnknown* object, void* user) {
            if (id < kTypedValueFirst || id > kTypedValueLast || !object) return true;
            cKRAutoRef<cIKRVariant> value;
            if (!object->QueryInterface(cIKRVariant::kIID, value.ReceiveVoid())) return true;
            std::string text;
            if (TypedValueText(id, *value, text)) static_cast<cKRWinScriptLine*>(user)->Text("wparam", text);
            return true;
        },
        &line);
}

void WriteBase(cIKRWin* window, cKRWinScriptLine& line) {
    // An id of 0 is treated as no id and left out.
    if (window->GetId() != 0) line.Hex("id", window->GetId());
    cKRRect area;
    window->GetArea(&area);
    line.Rect("area", area);
    uint8_t red = 0, green = 0, blue = 0;
    window->GetFillColor(&red, &green, &blue);
    // Packs the channels as 0xRRGGBB, the layout Color unpacks: 255, 128, 0 becomes 0xff8000 and
    // is written as (255,128,0).
    line.Color("fillcolor", uint32_t(red) << 16 | uint32_t(green) << 8 | blue);
    const char* caption = window->GetCaption();
    if (caption && *caption) line.Text("caption", caption);
    cKRResKey key;
    if (KRWinScriptGetRecordedKey(window, kKRWinScriptPropCaptionResKey, key) && (key.mGroup || key.mInstance))
        line.Key("captionres", key.mGroup, key.mInstance);
    WriteComments(window, line);
    WriteTypedValues(window, line);
    // These are written as "no" too, so that a cleared flag is stated outright; the second table
    // leaves a cleared flag unmentioned.
    for (const auto& flag : kAlwaysFlags) line.YesNo(flag.key, window->TestFlag(flag.bit));
    for (const auto& flag : kWhenSetFlags)
        if (window->TestFlag(flag.bit)) line.YesNo(flag.key, true);
}

// An empty name needs quotes as well, since a bare one would leave nothing between the equals sign
// and the blank.
bool NeedsQuotes(std::string_view name) {
    if (name.empty()) return true;
    for (char c : name)
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '"' || c == '<' || c == '>' || c == '=')
            return true;
    return false;
}

}  // namespace

// Appends to out in a single pass over the source, so the ampersands of inserted entities are not
// escaped again: a<b&c becomes a&lt;b&amp;c.
void KRWinScriptEscape(std::string_view text, std::string& out) {
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
}

std::string KRWinScriptFormatFloat(double value) {
    // The largest double takes 309 digits before the point; with sign, point and six decimals that
    // is 317 characters, so 512 is enough.
    char buffer[512];
    // to_chars ignores the locale, where printf could write a decimal comma and clash with the
    // commas separating the fields of a typed value. 2.5 gives 2.500000.
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 6);
    if (result.ec != std::errc()) return "0.000000";
    return std::string(buffer, result.ptr);
}

// Leaves the attribute open: the caller must add the value and the closing blank.
void cKRWinScriptLine::Begin(const char* key) {
    mLine += key;
    mLine += '=';
}

void cKRWinScriptLine::Hex(const char* key, uint32_t value) { mLine += std::string(key) + Format("=0x%08x ", value); }
void cKRWinScriptLine::Dec(const char* key, int32_t value) { mLine += std::string(key) + Format("=%d ", value); }
void cKRWinScriptLine::Unsigned(const char* key, uint32_t value) {
    mLine += std::string(key) + Format("=%u ", value);
}

void cKRWinScriptLine::Word(const char* key, std::string_view word) {
    Begin(key);
    mLine.append(word);
    mLine += ' ';
}

void cKRWinScriptLine::YesNo(const char* key, bool on) { Word(key, on ? "yes" : "no"); }
void cKRWinScriptLine::OnOff(const char* key, bool on) { Word(key, on ? "on" : "off"); }

void cKRWinScriptLine::Text(const char* key, std::string_view text) {
    Begin(key);
    mLine += '"';
    KRWinScriptEscape(text, mLine);
    mLine += "\" ";
}

void cKRWinScriptLine::Bare(const char* key) {
    mLine += key;
    mLine += ' ';
}

void cKRWinScriptLine::Color(const char* key, uint32_t rgb) {
    // The masks drop the top byte of the word, so only the low 24 bits count.
    mLine += std::string(key) + Format("=(%u,%u,%u) ", rgb >> 16 & 0xff, rgb >> 8 & 0xff, rgb & 0xff);
}

void cKRWinScriptLine::DeviceColor(const char* key, uint32_t device) {
    DeviceColors(key, &device, 1);
}

void cKRWinScriptLine::DeviceColors(const char* key, const uint32_t* devices, uint32_t count) {
    Begin(key);
    for (uint32_t i = 0; i < count; ++i) {
        // Without a window there is no conversion to ask for, and the word is taken as RGB
        // already.
        const uint32_t rgb = mWindow ? mWindow->DeviceColorToRGB(devices[i]) : devices[i];
        // Several colours follow each other with no separator, as in (1,2,3)(4,5,6), and one blank
        // closes the whole list.
        mLine += Format("(%u,%u,%u)", rgb >> 16 & 0xff, rgb >> 8 & 0xff, rgb & 0xff);
    }
    mLine += ' ';
}

void cKRWinScriptLine::Pair(const char* key, int32_t x, int32_t y) {
    mLine += std::string(key) + Format("=(%d,%d) ", x, y);
}

void cKRWinScriptLine::Rect(const char* key, const cKRRect& rect) {
    Rect(key, rect.left, rect.top, rect.right, rect.bottom);
}

void cKRWinScriptLine::Rect(const char* key, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    mLine += std::string(key) + Format("=(%d,%d,%d,%d) ", left, top, right, bottom);
}

void cKRWinScriptLine::Key(const char* key, uint32_t group, uint32_t instance) {
    // The digits carry no "0x"; the braced form is read as hexadecimal anyway. Group 0x1a and
    // instance 2 give {0000001a,00000002}.
    mLine += std::string(key) + Format("={%08x,%08x} ", group, instance);
}

void cKRWinScriptLine::FullKey(const char* key, uint32_t type, uint32_t group, uint32_t instance) {
    mLine += std::string(key) + Format("={%08x,%08x,%08x} ", type, group, instance);
}

void cKRWinScriptLine::FontName(const char* key, std::string_view name) {
    if (NeedsQuotes(name))
        Text(key, name);
    else
        Word(key, name);
}

void cKRWinScriptLine::RecordedFont(const char* key, uint32_t n) {
    cKRString name;
    if (!KRWinScriptGetRecordedFont(mWindow, name, n)) return;
    const std::string_view text(name.Data(), name.Length());
    // A recorded name that begins with a digit would read back as a font id.
    uint32_t id = 0;
    // Asks whether the font property holds a number; the value itself is not used. This separates
    // a font recorded by id, which may stay bare, from a name such as 8Bold, which has to be
    // quoted.
    const bool recordedAsName = !RecordedNumber(mWindow, kKRWinScriptPropFirstFont + n, id);
    if (recordedAsName && !text.empty() && text[0] >= '0' && text[0] <= '9')
        Text(key, text);
    else
        FontName(key, text);
}

void cKRWinScriptLine::RecordedKey(const char* key, uint32_t property) {
    cKRResKey recorded;
    // A full key is tried first and the plain pair second. The key's type is dropped, so both come
    // out in the same two-part form, and nothing is written when neither is recorded.
    if (KRWinScriptGetRecordedKey(mWindow, property, recorded)) {
        Key(key, recorded.mGroup, recorded.mInstance);
        return;
    }
    uint32_t group = 0, instance = 0;
    if (KRWinScriptGetRecordedPair(mWindow, property, group, instance)) Key(key, group, instance);
}

void cKRWinScriptLine::RecordedImageKey(const char* key, uint32_t n) {
    uint32_t group = 0, instance = 0;
    if (KRWinScriptGetRecordedImageKey(mWindow, n, group, instance)) Key(key, group, instance);
}

void cKRWinScriptLine::AutoFit() {
    bool on = false;
    // A recorded false is written like an absent one, since the bare word can only say "on".
    if (KRWinScriptGetRecordedBool(mWindow, kKRWinScriptPropAutoFit, on) && on) Bare("autofit");
}

// One writer per interface id: a later call replaces the earlier writer, and null removes it.
void KRWinScriptSetClassWriter(uint32_t iid, tKRWinScriptClassWriter writer) {
    if (writer)
        ClassWriters()[iid] = writer;
    else
        ClassWriters().erase(iid);
}

tKRWinScriptClassWriter KRWinScriptFindClassWriter(uint32_t iid) {
    // Uses find because operator[] would insert an empty entry for each id that is merely looked
    // up.
    auto found = ClassWriters().find(iid);
    return found == ClassWriters().end() ? nullptr : found->second;
}

bool KRWinScriptWriteElement(cIKRWin* window, cKRString& out) {
    if (!window) return false;
    cKRWinScriptLine line(window);
    line.Raw("<LEGACY ");
    uint32_t iid = 0;
    WriteIdentity(window, line, iid);
    WriteBase(window, line);
    // The lookup uses the id from WriteIdentity, so a recorded interface id decides the writer
    // even if the window would answer another row.
    if (tKRWinScriptClassWriter writer = KRWinScriptFindClassWriter(iid)) writer(line);
    line.Raw(">\n");
    // Appends, so elements of several windows can be gathered in one string. With a null window
    // the function has already returned and out is untouched.
    out.AppendChars(line.Line().data(), uint32_t(line.Line().size()));
    return true;
}
