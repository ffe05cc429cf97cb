/*
 * Carries the base window's properties from an element's attribute list to the window.
 * KRWinScriptApplyBase is called twice, and the pass number decides which flag table and which
 * helpers run. ApplyFlags is driven by those tables and leaves alone the flags a script does not
 * mention. ApplyCaption and RecordComments also store their source data as window properties, next
 * to what they set on the window or in place of it.
 */
#include "framework/com/KRAutoRef.h"
#include "framework/text/KRVariant.h"
#include "windows/IKRWin.h"
#include "windows/layout/KRWinKeywords.h"
#include "windows/layout/KRWinLegacyHandler.h"
#include "windows/layout/KRWinScriptResources.h"
#include "windows/layout/KRWinScriptValues.h"

#include <iterator>
#include <string>

namespace {

// Set before the script's own flags, so that scripts name only what differs.
constexpr struct {
    uint32_t bit;
    // Written in both cases: a false entry clears the bit instead of keeping what the window had
    // before.
    bool on;
} kDefaultFlags[] = {
    {kKRWinFlagVisible, true},          {kKRWinFlagPixelBuffer, true},   {kKRWinFlagSortable, false},
    {kKRWinFlagBufferTransparent, true}, {kKRWinFlagBufferErase, true},  {kKRWinFlagAlphaBlend, false},
    {kKRWinFlagPremulAlpha, false},     {kKRWinFlagAcceptFocus, true},
};

// Flags applied before Init; a non-zero number turns the bit on, zero turns it off.
constexpr sKRWinScriptFlagBit kFirstPassFlags[] = {
    {kKRWinKeyFlagVisible, kKRWinFlagVisible},
    {kKRWinKeyFlagMoveable, kKRWinFlagMoveable},
    {kKRWinKeyFlagSortable, kKRWinFlagSortable},
    {kKRWinKeyFlagAcceptFocus, kKRWinFlagAcceptFocus},
    {kKRWinKeyFlagAlphaBlend, kKRWinFlagAlphaBlend},
    {kKRWinKeyFlagPremulAlpha, kKRWinFlagPremulAlpha},
    {kKRWinKeyFlagMouseTrans, kKRWinFlagMouseTransparent},
    {kKRWinKeyFlagIgnoreMouse, kKRWinFlagIgnoreMouse},
    {kKRWinKeyFlagDelayedPlot, kKRWinFlagDelayedPlot},
    {kKRWinKeyFlagContainer, kKRWinFlagContainer},
    {kKRWinKeyFlagFadeEffects, kKRWinFlagFadeEffects},
};

// Flags applied once the window is initialised and in the tree: enabling and the pixel
// buffer act on a live window.
constexpr sKRWinScriptFlagBit kSecondPassFlags[] = {
    {kKRWinKeyFlagEnabled, kKRWinFlagEnabled},
    {kKRWinKeyFlagPBuff, kKRWinFlagPixelBuffer},
    {kKRWinKeyFlagPBuffTrans, kKRWinFlagBufferTransparent},
    {kKRWinKeyFlagPBuffErase, kKRWinFlagBufferErase},
};

// The window-flag keywords, read in one walk of the list; the tables above name only these.
constexpr uint32_t kFirstFlagKey = kKRWinKeyFlagVisible;
// 0xf02a - 0xf01a + 1 = 17 keywords, which fit the 32-bit presence mask in ApplyFlags; a range of
// more than 32 would not.
constexpr uint32_t kFlagKeyCount = kKRWinKeyFlagFadeEffects - kKRWinKeyFlagVisible + 1;

void ApplyFlags(cIKRWin* window, const tKRMarkupAttributeList& attributes, const sKRWinScriptFlagBit* table,
                size_t count) {
    uint32_t values[kFlagKeyCount];
    // Bit n of read says whether keyword kFirstFlagKey + n was present, and values[n] is its
    // number. kKRWinKeyFlagEnabled, 0xf01b, has index 1; if bit 1 is clear, values[1] is not
    // looked at and the flag stays as it was.
    const uint32_t read = KRWinScriptReadNumbers(attributes, kFirstFlagKey, kFlagKeyCount, values);
    if (read == 0) return;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t index = table[i].property - kFirstFlagKey;
        if (read >> index & 1) window->SetFlag(table[i].bit, values[index] != 0);
    }
}

// ApplyFlags uses the same difference unchecked as array index and shift count, so the tables are
// tested at compile time. A key below the first one wraps round to a huge unsigned number and
// fails too.
constexpr bool AllFlagKeys(const sKRWinScriptFlagBit* table, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (table[i].property - kFirstFlagKey >= kFlagKeyCount) return false;
    return true;
}
static_assert(AllFlagKeys(kFirstPassFlags, std::size(kFirstPassFlags)) &&
              AllFlagKeys(kSecondPassFlags, std::size(kSecondPassFlags)));

// An area wins, and position and size are then ignored. Otherwise either of the two may be absent,
// and CaptureAnchors comes last so that it follows the final move and resize.
void ApplyPlacement(cIKRWin* window, const tKRMarkupAttributeList& attributes) {
    cKRRect area;
    if (KRWinScriptReadArea(attributes, kKRWinKeyArea, area)) {
        window->SetAnchorRect(&area);
        return;
    }
    int32_t x = 0, y = 0;
    if (KRWinScriptReadPair(attributes, kKRWinKeyPos, x, y)) window->MoveTo(x, y);
    if (KRWinScriptReadPair(attributes, kKRWinKeySize, x, y)) window->SetSize(x, y);
    window->CaptureAnchors();
}

// The resource string replaces the literal caption only if it is found; otherwise the literal
// stays. The key is recorded in both cases, and without a key the pair is written as 0, 0.
void ApplyCaption(cIKRWin* window, const tKRMarkupAttributeList& attributes) {
    cKRWinScriptText text;
    if (text.Read(attributes, kKRWinKeyCaption)) window->SetCaption(text.CStr());
    cKRResKey key;
    const bool hasKey = KRWinScriptReadStringKey(attributes, kKRWinKeyCaptionRes, key);
    if (hasKey) {
        cKRString caption;
        if (KRWinScriptGetString(key.mGroup, key.mInstance, caption)) window->SetCaption(caption.CStr());
        KRWinScriptRecordKey(window, kKRWinScriptPropCaptionResKey, key);
    }
    KRWinScriptRecordPair(window, kKRWinScriptPropCaptionKey, hasKey ? key.mGroup : 0, hasKey ? key.mInstance : 0);
}

// The eight comment texts in id order, each ended by a zero byte (absent ones empty), as
// one character array.
void RecordComments(cIKRWin* window, const tKRMarkupAttributeList& attributes) {
    const cIKRVariant* texts[kKRWinKeyCommentCount];
    KRWinScriptFindTexts(attributes, kKRWinKeyFirstComment, kKRWinKeyCommentCount, texts);
    std::string joined;
    for (const cIKRVariant* text : texts) {
        if (text)
            if (const char* chars = static_cast<const char*>(text->GetArrayData())) joined.append(chars, text->GetCount());
        // Added for absent texts too, which keeps each text in its slot: a first text of two
        // characters and seven absent ones give 2 + 8 = 10 characters.
        joined.push_back('\0');
    }
    cKRAutoRef<cKRVariant> list(new cKRVariant);
    list->SetArray(kKRVariantChar, joined.data(), uint32_t(joined.size()));
    window->SetProperty(kKRWinScriptPropComments, list.Get());
}

void ApplyTypedValues(cIKRWin* window, const tKRMarkupAttributeList& attributes) {
    // The keyword may occur several times, each text carrying its own id and value, so the whole
    // list is walked. A text that cannot be parsed is skipped and the others still apply.
    for (const sKRMarkupAttribute& attribute : attributes) {
        if (attribute.number != kKRWinKeyWParam) continue;
        cKRWinScriptText text;
        if (!text.Assign(attribute.value.Get())) continue;
        uint32_t id = 0;
        cKRAutoRef<cKRVariant> value(new cKRVariant);
        if (KRWinScriptParseTypedValue(text.CStr(), id, *value))
            window->SetProperty(id, value.Get());
    }
}

}  // namespace

void KRWinScriptApplyBase(cIKRWin* window, const tKRMarkupAttributeList& attributes, uint32_t pass) {
    if (!window) return;
    // Only 0 selects the second pass; any other number runs the first.
    if (pass == 0) {
        ApplyFlags(window, attributes, kSecondPassFlags, std::size(kSecondPassFlags));
        ApplyTypedValues(window, attributes);
        return;
    }
    for (const auto& flag : kDefaultFlags) window->SetFlag(flag.bit, flag.on);
    ApplyFlags(window, attributes, kFirstPassFlags, std::size(kFirstPassFlags));
    uint32_t id = 0;
    if (KRWinScriptReadNumber(attributes, kKRWinKeyId, id)) window->SetId(id);
    ApplyPlacement(window, attributes);
    sKRWinScriptColor color;
    if (KRWinScriptReadColor(attributes, kKRWinKeyFillColor, color)) window->SetFillColor(color.red, color.green, color.blue);
    ApplyCaption(window, attributes);
    if (KRWinScriptHas(attributes, kKRWinKeyTransparent)) window->SetFlag(kKRWinFlagBufferTransparent, true);
    RecordComments(window, attributes);
}
