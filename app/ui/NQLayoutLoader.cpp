/*
 * Loads a window layout from a resource and fits the windows it made to the application's
 * conventions and to conditions stored in their properties. A condition is a text of comparisons,
 * checked against the application's property set or, for names the set lacks, by a query on
 * message server 2. Windows whose keep condition is false are collected during the pass and
 * deleted after it. The screen size, cached in two variables here, selects the resource group when
 * a size variant is asked for.
 */
#include "app/ui/NQLayoutLoader.h"

#include "properties/KPPropertyService.h"
#include "app/ui/NQConditionScalar.h"
#include "console/INQCheatSystem.h"
#include "windows/IKRWinGen.h"
#include "windows/IKRWinMessageHandler.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRFrameWork.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/text/KRAnyValue.h"
#include "framework/text/KRMessage2.h"
#include "framework/text/KRPropertySet.h"
#include "framework/text/KRString.h"
#include "framework/text/KRVariant.h"
#include "framework/text/KRVariantText.h"
#include "framework/threads/KRMessageServer2.h"
#include "framework/types/KRResKey.h"
#include "platform/AsciiCase.h"
#include "resdb/managers/KRPersistResourceManager.h"
#include "windows/IKRWin.h"
#include "windows/IKRWinBtn.h"
#include "windows/IKRWinMgr.h"
#include "windows/layout/IKRWinScript.h"
#include "windows/layout/KRWinScriptReader.h"

#include <string>
#include <string_view>
#include <vector>

namespace {

// Screens below this size use the layouts made for 800 x 600.
constexpr uint32_t kSmallestWidth = 1024;
constexpr uint32_t kSmallestHeight = 768;
constexpr uint32_t kFallbackWidth = 800;
constexpr uint32_t kFallbackHeight = 600;

// Zero means not measured. A measurement never leaves zero behind, because small sizes are
// replaced by the fallback.
uint32_t sScreenWidth = 0;
uint32_t sScreenHeight = 0;

template <class T>
T* LookUpService(uint32_t serviceId, uint32_t iid) {
    cIKRFrameWork* framework = KRGetFrameWork();
    cKRAutoRef<T> service;
    if (!framework || !framework->GetSystemService(serviceId, iid, service.ReceiveVoid())) return nullptr;
    // The framework holds the service for as long as it runs.
    return service.Get();
}

cIKRPropertySet* GetPropertySet() {
    cIKPPropertyService* service =
        LookUpService<cIKPPropertyService>(kKRApplicationPropertiesServiceID, cIKPPropertyService::kIID);
    return service ? service->GetPropertySet() : nullptr;
}

void Trim(std::string& text) {
    // Only blanks and tabs are cut; a text of nothing else becomes empty.
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        text.clear();
        return;
    }
    text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Only the blank separates words, so a comparison has to be written without blanks around its
// sign: "a=1 and b=2" gives the three words "a=1", "and" and "b=2".
std::vector<std::string> SplitAtBlanks(const std::string& text) {
    std::vector<std::string> words;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t blank = text.find(' ', start);
        const size_t end = blank == std::string::npos ? text.size() : blank;
        // Blanks in a row make no empty operator word.
        if (end > start) words.push_back(text.substr(start, end - start));
        if (blank == std::string::npos) break;
        start = blank + 1;
    }
    return words;
}

// kFalse is an ordinary answer that "!=" turns into true; kFailed ends the whole evaluation and is
// not negated.
enum class eCompared { kFalse, kTrue, kFailed };

// A property the service does not hold: whoever listens on message server 2 may answer.
bool AskListeners(const std::string& name, const std::string& value) {
    cIKRMessageServer2* server = KRGetMessageServer2();
    if (!server) return false;
    cKRAutoRef<cIKRMessage2> message;
    if (!server->CreateMessage(cKRMessage2::kCLSID, cIKRMessage2::kIID, message.ReceiveVoid())) return false;
    message->SetType(kNQMessageConditionQuery);
    // The answer starts as 0, so silence counts as no. The message is sent rather than posted
    // because the answer is read from it right afterwards.
    message->SetData1(uint32_t(0));
    cKRAutoRef<cKRString> nameObject(new cKRString(std::string_view(name)));
    cKRAutoRef<cKRString> valueObject(new cKRString(std::string_view(value)));
    message->SetObject1(nameObject.Get());
    message->SetObject2(valueObject.Get());
    server->SendMessage(message);
    return message->GetData1() != 0;
}

eCompared Compare(cIKRPropertySet* set, cIKRCommandParser* variables, const std::string& name,
                  const std::string& valueText) {
    // A missing property is no failure: if no listener says yes, "name=x" is false and "name!=x"
    // holds.
    if (!set->HasProperty(name)) return AskListeners(name, valueText) ? eCompared::kTrue : eCompared::kFalse;
    AnyValue* stored = set->GetProperty(name);
    if (!stored) return eCompared::kFailed;
    auto answer = [](bool equal) { return equal ? eCompared::kTrue : eCompared::kFalse; };
    // Strings are compared with the text as written, ignoring case, and return before the
    // evaluator could take the text for an expression.
    if (stored->GetTypeId() == AnyString::kTypeId)
        return answer(platform::EqualsNoCase(static_cast<AnyString*>(stored)->Text().View(), valueText));
    float scalar = 0;
    std::string reason;
    if (!NQEvaluateConditionScalar(variables, valueText, &scalar, &reason)) {
        cBQDebugMessage(2, __FILE__, __LINE__).Log("KPLayout", 2, "condition on %s: %s", name.c_str(), reason.c_str());
        return eCompared::kFailed;
    }
    switch (stored->GetTypeId()) {
        case AnySint32::kTypeId: {
            int32_t number = 0;
            // The scalar is rounded first, so 2.6 matches a stored 3. One outside the type's range
            // makes the comparison false, not failed, so "!=" then holds.
            return answer(NQScalarToSint32(scalar, &number) && number == static_cast<AnySint32*>(stored)->Get());
        }
        case AnyUint32::kTypeId: {
            uint32_t number = 0;
            return answer(NQScalarToUint32(scalar, &number) && number == static_cast<AnyUint32*>(stored)->Get());
        }
        // Floats must be exactly equal; there is no rounding or tolerance as with the integers.
        case AnyFloat32::kTypeId: return answer(scalar == static_cast<AnyFloat32*>(stored)->Get());
        // Any non-zero number stands for true, so 2 matches a stored true.
        case AnyBoolean::kTypeId: return answer((scalar != 0.0f) == static_cast<AnyBoolean*>(stored)->Get());
        default: return eCompared::kFailed;
    }
}

bool ReadPropertyText(cIKRWin* window, uint32_t propertyId, cKRString& text) {
    cKRAutoRef<cIKRUnknown> object;
    if (!window->GetProperty(propertyId, object.Receive()) || !object) return false;
    cKRAutoRef<cIKRVariant> variant;
    if (!object->QueryInterface(cIKRVariant::kIID, variant.ReceiveVoid())) return false;
    return KRVariantToText(*variant, text, 0, ',');
}

// A missing property, one that is no variant and one that cannot be read as a boolean all count as
// false.
bool ReadPropertyBool(cIKRWin* window, uint32_t propertyId) {
    cKRAutoRef<cIKRUnknown> object;
    if (!window->GetProperty(propertyId, object.Receive()) || !object) return false;
    cKRAutoRef<cIKRVariant> variant;
    if (!object->QueryInterface(cIKRVariant::kIID, variant.ReceiveVoid())) return false;
    bool value = false;
    return variant->GetBool(value) && value;
}

// The application's conventions: framed windows lose their default keys, buttons take no
// keyboard focus.
void AdjustControl(cIKRWin* window) {
    cKRAutoRef<cIKRWinGen> framed;
    if (window->QueryInterface(cIKRWinGen::kIID, framed.ReceiveVoid())) {
        framed->SetStyle(cIKRWinGen::kStyleDefaultKeys, false);
        return;
    }
    // The reference serves only as a test of the window's type; the flag is changed on the window
    // itself.
    cKRAutoRef<cIKRUnknown> button;
    if (window->QueryInterface(cIKRWinBtn::kIID, button.ReceiveVoid())) window->SetFlag(kKRWinFlagAcceptFocus, false);
}

void Announce(cIKRWin* window) {
    cIKRMessageServer2* server = KRGetMessageServer2();
    if (!server || !ReadPropertyBool(window, kNQLayoutPropAnnounce)) return;
    cKRAutoRef<cIKRMessage2> message;
    if (!server->CreateMessage(cKRMessage2::kCLSID, cIKRMessage2::kIID, message.ReceiveVoid())) return;
    message->SetType(kNQMessageLayoutWindow);
    message->SetObject2(window);
    // Posted, unlike the condition query, since no answer is read back.
    server->PostMessage(message, false);
}

// The group for the screen size is used only if it has a record for this layout; otherwise the key
// falls back to the common group, so not every layout needs a variant.
cKRResKey LayoutKey(uint32_t layoutId, bool screenSizeVariant) {
    cKRResKey key(0, kNQLayoutGroup, layoutId);
    cIKRPersistResourceManager* resources = NQGetResourceManager();
    if (!screenSizeVariant || !resources) return key;
    // The group is computed from the cached size, which therefore has to be measured first.
    if (sScreenWidth == 0 || sScreenHeight == 0) NQGetScreenSize();
    key.mGroup = NQScreenSizeGroup();
    if (!resources->HasRecord(key)) key.mGroup = kNQLayoutGroup;
    return key;
}

}  // namespace

cINQCheatSystem* NQGetCheatSystem() {
    return LookUpService<cINQCheatSystem>(cINQCheatSystem::kServiceID, cINQCheatSystem::kIID);
}

cIKRPersistResourceManager* NQGetResourceManager() {
    return LookUpService<cIKRPersistResourceManager>(cKRPersistResourceManager::kServiceID,
                                                     cIKRPersistResourceManager::kIID);
}

// Both dimensions must reach the minimum: 1280 x 720 is wide enough but too low, so both values
// become 800 x 600. Without a window manager or root window the size is 0 and ends in the same
// fallback.
void NQGetScreenSize() {
    cIKRWinMgr* manager = KRGetWinMgr();
    cIKRWin* root = manager ? manager->GetRootWindow() : nullptr;
    sScreenWidth = root ? uint32_t(root->GetWidth()) : 0;
    sScreenHeight = root ? uint32_t(root->GetHeight()) : 0;
    if (sScreenWidth < kSmallestWidth || sScreenHeight < kSmallestHeight) {
        sScreenWidth = kFallbackWidth;
        sScreenHeight = kFallbackHeight;
    }
}

uint32_t NQScreenWidth() { return sScreenWidth; }
uint32_t NQScreenHeight() { return sScreenHeight; }

// The next lookup of a size variant then measures again; until a new measurement the two getters
// return 0.
void NQForgetScreenSize() {
    sScreenWidth = 0;
    sScreenHeight = 0;
}

// Works from the cached size and does not measure, so NQGetScreenSize has to have run before.
uint32_t NQScreenSizeGroup() { return cKRWinScriptReader::ScreenSizeGroup(int32_t(sScreenWidth), int32_t(sScreenHeight)); }

// Joins comparisons strictly from left to right, without precedence: if a=1 and b=2 hold and c=3
// does not, "a=1 or b=2 and c=3" is false. Nothing is skipped once the outcome is settled, so a
// later comparison can still fail the whole text. On a false return the result may hold a partial
// value, so callers must check the return value first.
bool NQEvaluateCondition(uint32_t propertyId, cIKRWin* window, uint8_t* result) {
    if (!window || !result) return false;
    cKRString text;
    if (!ReadPropertyText(window, propertyId, text)) return false;
    cINQCheatSystem* cheats = NQGetCheatSystem();
    cIKRPropertySet* set = GetPropertySet();
    if (!cheats || !set) return false;
    std::string op;
    for (const std::string& word : SplitAtBlanks(text.ToStdString())) {
        std::string name, value;
        bool negate = false;
        // The test for "!=" has to come before the one for "=", which would also match it and
        // leave the "!" at the end of the name.
        const size_t unequal = word.find("!=");
        const size_t equal = word.find('=');
        if (unequal != std::string::npos) {
            negate = true;
            // For "mode!=full" the bang is at 4: the name is "mode", the rest is "=full", and
            // erasing its first character leaves "full".
            const size_t bang = word.find('!');
            name = word.substr(0, bang);
            value = word.substr(bang + 1);
            value.erase(0, 1);
        } else if (equal != std::string::npos) {
            name = word.substr(0, equal);
            value = word.substr(equal + 1);
        } else {
            // A word without a sign is the operator for the comparisons after it and stays in
            // force until another such word replaces it.
            op = word;
            Trim(op);
            continue;
        }
        Trim(name);
        Trim(value);
        const eCompared compared = Compare(set, cheats->GetParser(), name, value);
        if (compared == eCompared::kFailed) return false;
        const bool holds = (compared == eCompared::kTrue) != negate;
        // Before any operator word a comparison sets the result instead of joining it. A word
        // other than "and" or "or" is noticed only here, at the next comparison.
        if (op.empty())
            *result = holds;
        else if (platform::EqualsNoCase(op, "and"))
            *result = *result && holds;
        else if (platform::EqualsNoCase(op, "or"))
            *result = *result || holds;
        else
            return false;
    }
    return true;
}

// Returns true when at least one of the two conditions could be evaluated. A condition that is
// absent or fails leaves its flag as it was.
bool NQApplyLayoutConditions(cIKRWin* window) {
    uint8_t result = 0;
    bool applied = false;
    if (NQEvaluateCondition(kNQLayoutPropVisibleIf, window, &result)) {
        window->SetFlag(kKRWinFlagVisible, result != 0);
        applied = true;
    }
    if (NQEvaluateCondition(kNQLayoutPropEnabledIf, window, &result)) {
        window->SetFlag(kKRWinFlagEnabled, result != 0);
        return true;
    }
    return applied;
}

bool NQLoadLayout(uint32_t layoutId, cIKRWin* parent, cIKRWinMessageHandler* handler, cIKRWinScriptResult** out,
                  bool screenSizeVariant) {
    if (out) *out = nullptr;
    cIKRWinScriptReader* reader = LookUpService<cIKRWinScriptReader>(cIKRWinScriptReader::kServiceID,
                                                                    cIKRWinScriptReader::kIID);
    cKRAutoRef<cIKRWinScriptTarget> target;
    if (!reader || !reader->QueryInterface(cIKRWinScriptTarget::kIID, target.ReceiveVoid())) return false;
    // The parent is set through the reader's target interface and must be in place before the
    // parse, which takes only the key.
    target->SetParent(parent);
    cKRAutoRef<cIKRWinScriptResult> result;
    result.Adopt(reader->ParseResource(LayoutKey(layoutId, screenSizeVariant)));
    if (!result) {
        // The parent was for this parse only.
        target->SetParent(nullptr);
        return false;
    }
    // Holding references keeps each collected window valid even if its parent is in the list too
    // and is deleted before it.
    std::vector<cKRAutoRef<cIKRWin>> removals;
    const uint32_t count = result->GetCount();
    for (uint32_t index = 0; index < count; ++index) {
        cIKRWin* window = result->GetWindow(index);
        if (!window) continue;
        AdjustControl(window);
        NQApplyLayoutConditions(window);
        uint8_t keep = 0;
        // Only a condition that was evaluated and came out false removes a window; without one, or
        // with one that fails, the window stays.
        if (NQEvaluateCondition(kNQLayoutPropKeepIf, window, &keep) && !keep) removals.emplace_back(window);
        Announce(window);
    }
    // Only now, so that every window was adjusted first.
    for (const cKRAutoRef<cIKRWin>& window : removals)
        if (cIKRWin* owner = window->GetParent()) owner->DeleteChild(window.Get());
    removals.clear();
    if (handler && count > 0)
        if (cIKRWin* first = result->GetWindow(0)) {
            cKRAutoRef<cIKRWinGen> framed;
            if (first->QueryInterface(cIKRWinGen::kIID, framed.ReceiveVoid())) framed->SetHandler(handler);
        }
    if (out) {
        *out = result.Detach();
        return true;
    }
    // No caller takes the result, so it is released on return; this setting keeps the loaded
    // windows from being removed along with it.
    result->SetRemoveOnDestroy(false);
    return true;
}
