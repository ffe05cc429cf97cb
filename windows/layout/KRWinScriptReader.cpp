/*
 * Reads layout scripts and builds their windows from the markup reader's callbacks. Parse attaches
 * this object as handler; StartDocument sets up the defines and the result, StartTag makes an
 * element handler, TagComplete runs it and adds it to the result, and EndDocument clears up. The
 * top of mParents gives a new element its parent window. mParsing allows one parse at a time.
 * LoadLayout leaves the windows in the tree, while the Parse methods return the result with
 * removal still switched on.
 */
#include "windows/layout/KRWinScriptReader.h"

#include "framework/com/KRCOM.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/files/KRDBRecord.h"
#include "framework/text/KRNumberText.h"
#include "resdb/managers/KRPersistResourceManager.h"
#include "windows/IKRWin.h"
#include "windows/IKRWinMgr.h"
#include "windows/layout/KRWinLegacyHandler.h"
#include "windows/layout/KRWinScriptResources.h"
#include "windows/layout/KRWinScriptResult.h"
#include "windows/layout/KRWinScriptValues.h"

#include <cstdio>
#include <vector>

namespace {

// The reader's own words: element names and the attributes of "define".
constexpr struct {
    const char* key;
    // TagComplete switches on the small numbers, so "_children" and "children" act alike. The
    // number of "LEGACY" is cKRWinLegacyHandler::kCLSID, which StartTag passes to
    // KRCreateInstance.
    uint32_t number;
} kHiddenWords[] = {{"_null", 0}, {"_children", 1}, {"_/children", 2}, {"_define", 3}, {"_name", 4}, {"_val", 5}},
  kWords[] = {{"none", 0},   {"children", 1},        {"/children", 2}, {"define", 3},  {"name", 4},
              {"val", 5},    {"LEGACY", 0xfa450242}, {"comic9", 18},   {"comic10", 19}};

}  // namespace

cKRWinScriptReader::cKRWinScriptReader() : cKRSystemService(kServiceID, kServicePriority) {}

cKRWinScriptReader::~cKRWinScriptReader() { Shutdown(); }

cIKRUnknown* cKRWinScriptReader::Create() { return static_cast<cIKRSystemService*>(new cKRWinScriptReader); }

bool cKRWinScriptReader::QueryInterface(uint32_t iid, void** out) {
    switch (iid) {
        case cIKRWinScriptReader::kIID: *out = static_cast<cIKRWinScriptReader*>(this); break;
        case cIKRWinScriptTarget::kIID: *out = static_cast<cIKRWinScriptTarget*>(this); break;
        case cIKRMarkupDocumentHandler::kIID: *out = static_cast<cIKRMarkupDocumentHandler*>(this); break;
        case cIKRMarkupElementHandler::kIID: *out = static_cast<cIKRMarkupElementHandler*>(this); break;
        case cIKRMarkupElementSink::kIID: *out = static_cast<cIKRMarkupElementSink*>(this); break;
        default: return cKRSystemService::QueryInterface(iid, out);
    }
    AddRef();
    return true;
}

bool cKRWinScriptReader::Init() {
    mInitialized = true;
    return true;
}

bool cKRWinScriptReader::Shutdown() {
    if (!mInitialized) return true;
    // Detached first, since a caller of GetMarkupReader may still hold the markup reader when this
    // object is gone.
    if (mMarkup) mMarkup->SetHandler(nullptr);
    mMarkup.Reset();
    mResult.Reset();
    mCurrent.Reset();
    mResourceSource.Reset();
    mFramedWindowHandler.Reset();
    ClearParentStack();
    mInitialized = false;
    return true;
}

void cKRWinScriptReader::ClearParentStack() {
    // Released newest first, as they were pushed.
    while (!mParents.empty()) mParents.pop_back();
    // A leftover element would otherwise become a parent at the first "children" of the next
    // parse.
    mLastElement = nullptr;
}

bool cKRWinScriptReader::PrepareMarkupReader() {
    if (mMarkup) return true;
    if (!KRCreateInstance(cKRMarkupReader::kCLSID, mMarkup.Receive())) return false;
    for (const auto& word : kHiddenWords) mMarkup->SetNumber(word.key, word.number);
    // While this is set, StartDocument and EndDocument skip the per-parse dictionary and result,
    // so adding words with the handler attached does not count as a parse.
    mRegistering = true;
    mMarkup->SetHandler(this);
    for (const auto& word : kWords) mMarkup->SetNumber(word.key, word.number);
    mMarkup->SetHandler(nullptr);
    mRegistering = false;
    return true;
}

cIKRMarkupReader* cKRWinScriptReader::GetMarkupReader() { return PrepareMarkupReader() ? mMarkup.Get() : nullptr; }

// Returns null when a parse is already running, the markup reader cannot be made or the parse
// failed. What run's call returns is not checked, because EndDocument drops mResult on failure.
// Detach passes the reference to the caller and leaves mResult empty for the next parse.
template <class Run>
cIKRWinScriptResult* cKRWinScriptReader::Parse(Run run) {
    if (mParsing || !PrepareMarkupReader()) return nullptr;
    mParsing = true;
    // The markup reader holds its handler only during the parse, so that the two never
    // keep each other alive.
    mMarkup->SetHandler(this);
    run(mMarkup.Get());
    mMarkup->SetHandler(nullptr);
    mParsing = false;
    return mResult.Detach();
}

cIKRWinScriptResult* cKRWinScriptReader::ParseText(const cIKRString& script) {
    return Parse([&](cIKRMarkupReader* markup) { markup->ParseText(script); });
}

cIKRWinScriptResult* cKRWinScriptReader::ParseFile(const char* path) {
    if (!path) return nullptr;
    return Parse([&](cIKRMarkupReader* markup) { markup->ParseFile(path); });
}

cIKRWinScriptResult* cKRWinScriptReader::ParseResource(const cKRResKey& key) {
    if (mParsing) return nullptr;
    auto manager = KRWinScriptResourceManager();
    cIKRDBRecord* record = nullptr;
    if (!manager || !manager->OpenRecordForKey(key, &record, false) || !record) return nullptr;
    const uint32_t size = record->GetSize();
    std::vector<char> bytes;
    bool read = false;
    // Empty and oversized records are not read, but they still reach the close below before null
    // is returned.
    if (size > 0 && int64_t(size) <= cKRMarkupReader::kMaxFileBytes) {
        bytes.resize(size);
        read = record->Read(bytes.data(), size);
    }
    manager->CloseRecordAndRelease(record);
    if (!read) return nullptr;
    return ParseText(cKRString(bytes.data(), size));
}

// Puts the decimal digits of the size behind "0x", each number padded to four digits: 1024 by 768
// gives "0x10240768", and 800 by 600 gives "0x08000600".
uint32_t cKRWinScriptReader::ScreenSizeGroup(int32_t width, int32_t height) {
    char text[32];
    std::snprintf(text, sizeof(text), "0x%.4u%.4u", unsigned(width), unsigned(height));
    return KRHexToUint32(text);
}

cIKRWin* cKRWinScriptReader::LoadLayout(const cKRResKey& key, cIKRWin* parent, uint32_t id) {
    // Without this check, ClearParentStack below would empty the stack of the parse in progress.
    if (mParsing) return nullptr;
    cKRResKey sized = key;
    auto manager = KRWinScriptResourceManager();
    cIKRWinMgr* windows = KRGetWinMgr();
    if (manager && windows && windows->GetRootWindow()) {
        cIKRWin* root = windows->GetRootWindow();
        sized.mGroup = ScreenSizeGroup(root->GetWidth(), root->GetHeight());
        if (!manager->HasRecord(sized)) sized.mGroup = key.mGroup;
    }
    SetParent(parent);
    cKRAutoRef<cIKRWinScriptResult> result;
    result.Adopt(ParseResource(sized));
    ClearParentStack();  // a parse that never started leaves the parent behind
    if (!result) return nullptr;
    // Null when no window has the id, yet the layout stays loaded. The reference added below is
    // the caller's to release.
    cIKRWin* window = result->FindWindowById(id);
    if (window) window->AddRef();
    // The windows stay in the tree, owned by their parents.
    result->SetRemoveOnDestroy(false);
    return window;
}

bool cKRWinScriptReader::LoadLayoutAndQuery(const cKRResKey& key, cIKRWin* parent, uint32_t id, uint32_t iid,
                                            void** out) {
    cIKRWin* window = LoadLayout(key, parent, id);
    if (!window) return false;
    // A successful query gives *out its own reference, so LoadLayout's is released either way.
    // False does not mean that nothing was loaded: the windows stay in the tree.
    const bool answered = window->QueryInterface(iid, out);
    window->Release();
    return answered;
}

// Wraps the window in an element handler so that top-level elements find their parent the way
// nested ones do. The wrapper never runs HandleElement, so destroying it leaves the window in the
// tree. With a null parent the elements go under the root window.
bool cKRWinScriptReader::SetParent(cIKRWin* parent) {
    if (mParsing) return false;
    cKRAutoRef<cIKRWinScriptElement> holder;
    holder.Adopt(static_cast<cIKRWinScriptElement*>(cKRWinLegacyHandler::Create()));
    // Create adds no reference and Adopt takes the pointer as it is, so the holder's own reference
    // is added here.
    holder->AddRef();
    cKRAutoRef<cIKRWinScriptHolder> windowHolder;
    if (holder->QueryInterface(cIKRWinScriptHolder::kIID, windowHolder.ReceiveVoid()))
        windowHolder->SetWindow(parent);
    mParents.push_back(holder);
    return true;
}

bool cKRWinScriptReader::SetFramedWindowHandler(cIKRUnknown* handler) {
    mFramedWindowHandler = handler;
    return true;
}

bool cKRWinScriptReader::StartDocument(cIKRMarkupReader* reader) {
    if (mRegistering) return true;
    if (!KRCreateInstance(cKRMarkupDictionary::kCLSID, mDefines.Receive()))
        mDefines = static_cast<cIKRMarkupDictionary*>(cKRMarkupDictionary::Create());
    reader->PushDictionary(mDefines.Get());
    if (!KRCreateInstance(cKRWinScriptResult::kCLSID, mResult.Receive()))
        mResult = static_cast<cIKRWinScriptResult*>(cKRWinScriptResult::Create());
    return true;
}

bool cKRWinScriptReader::EndDocument(cIKRMarkupReader* reader, bool ok) {
    if (!ok) mResult.Reset();  // takes every window of the parse away again
    mCurrent.Reset();
    // Still set when the parse stopped inside a tag. The keywords were pushed after mDefines, so
    // they must be popped first.
    if (mKeywordsPushed) {
        reader->PopDictionary();
        mKeywordsPushed = false;
    }
    if (mRegistering) return true;
    if (mDefines) {
        reader->PopDictionary();
        mDefines.Reset();
    }
    ClearParentStack();
    return true;
}

bool cKRWinScriptReader::StartTag(cIKRMarkupReader* reader, uint32_t tag) {
    mCurrent.Reset();
    mElementNumber = tag;
    cKRAutoRef<cIKRWinScriptElement> handler;
    // The tag's number doubles as a class id. A number without a class leaves mCurrent empty, and
    // TagComplete then handles the tag itself.
    if (!KRCreateInstance(tag, handler.Receive())) return true;
    cKRAutoRef<cIKRWinScriptHolder> holder;
    if (handler->QueryInterface(cIKRWinScriptHolder::kIID, holder.ReceiveVoid()))
        holder->SetFramedWindowHandler(mFramedWindowHandler.Get());
    handler->SetParentHolder(mParents.empty() ? nullptr : mParents.back().Get());
    mCurrent = handler;
    mLastElement = handler.Get();
    mKeywordsPushed = reader->PushDictionary(handler->GetKeywords());
    return true;
}

bool cKRWinScriptReader::EndTag(cIKRMarkupReader* reader, uint32_t) {
    if (mKeywordsPushed) {
        reader->PopDictionary();
        mKeywordsPushed = false;
    }
    return true;
}

bool cKRWinScriptReader::TagComplete(cIKRMarkupReader*, uint32_t tag, const tKRMarkupAttributeList& attributes) {
    if (mCurrent && mResult) {
        // Moved out so that the element is handled once. The result of HandleElement is ignored,
        // since the legacy handler returns false even on success.
        cKRAutoRef<cIKRWinScriptElement> handler = std::move(mCurrent);
        handler->HandleElement(attributes);
        mResult->AddHolder(handler.Get());
        return true;
    }
    switch (tag) {
        // For A, children, B, children, C, /children, D the stack is [A] when B starts, [A, B] for
        // C and [A] again for D, so D becomes a sibling of B. Clearing mLastElement keeps a
        // repeated "children" from pushing the same element twice.
        case kElementChildren:
            if (mLastElement) {
                mParents.emplace_back(mLastElement);
                mLastElement = nullptr;
            }
            break;
        case kElementEndChildren:
            if (mParents.empty()) break;
            mParents.pop_back();
            mLastElement = mParents.empty() ? nullptr : mParents.back().Get();
            break;
        case kElementDefine: Define(attributes); break;
        default: break;
    }
    return true;
}

void cKRWinScriptReader::Define(const tKRMarkupAttributeList& attributes) {
    const sKRMarkupAttribute* name = nullptr;
    const sKRMarkupAttribute* value = nullptr;
    for (const sKRMarkupAttribute& attribute : attributes) {
        if (attribute.number == kAttributeName) name = &attribute;
        if (attribute.number == kAttributeValue) value = &attribute;
    }
    cKRString word;
    if (!name || !KRWinScriptVariantText(name->value.Get(), word) || !mMarkup) return;
    // Removed first, so a define without a value undefines the word, and one with a value replaces
    // the old meaning.
    mMarkup->Remove(word.CStr());
    if (value && value->value) mMarkup->SetValue(word.CStr(), value->value.Get());
}
