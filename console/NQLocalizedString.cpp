/*
 * Loads one text from the string resources while it is being built and swaps its bullets; if
 * either lookup fails it stays empty and not loaded.
 */
#include "console/NQLocalizedString.h"

#include "framework/com/KRAutoRef.h"
#include "resdb/managers/KRPersistResourceManagerInterface.h"
#include "resdb/persist/KRStringSetResource.h"

namespace {

constexpr char kBullet[] = "\xe2\x80\xa2";
constexpr char kZeroWidthSpace[] = "\xe2\x80\x8b";
constexpr uint32_t kSequenceLength = 3;

}  // namespace

cNQLocalizedString::cNQLocalizedString(uint32_t table, uint32_t index, uint32_t group, uint32_t type) {
    cKRAutoRef<cIKRPersistResourceManager> manager;
    if (!KRGetResourceManager(manager.Receive())) return;
    // Table 2 with index 5 gives instance 0x00020005.
    const cKRResKey key(type, group, (table << 16) | (index & 0xffff));
    cKRAutoRef<cIKRString> text;
    if (!manager->GetResource(key, cIKRString::kIID, text.ReceiveVoid(), 0, 0) || !text) return;
    mLoaded = true;
    AssignChars(text->CStr(), text->Length());
    NQReplaceBullets(*this);
}

void NQReplaceBullets(cIKRString& text) {
    // Both characters take three UTF-8 bytes, so the length is unchanged and the search resumes
    // just past the replacement.
    for (int32_t at = text.FindCString(kBullet); at >= 0; at = text.FindCString(kBullet, uint32_t(at) + kSequenceLength))
        text.ReplaceChars(uint32_t(at), kZeroWidthSpace, kSequenceLength);
}
