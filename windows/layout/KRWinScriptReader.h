#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRSystemService.h"
#include "windows/layout/IKRWinScript.h"

#include <vector>

// The layout-script reader service: runs the markup reader over a script, makes one element
// handler per element, keeps the parent / child nesting and the script's defines, and hands
// back what it built. One parse at a time: a parse asked for while one runs (from inside a
// property application, say) answers none and leaves the running one alone.
class cKRWinScriptReader final : public cKRSystemService,
                                 public cIKRWinScriptReader,
                                 public cIKRWinScriptTarget,
                                 public cIKRMarkupDocumentHandler,
                                 public cIKRMarkupElementHandler,
                                 public cIKRMarkupElementSink {
public:
    static constexpr uint32_t kCLSID = 0xfa3562fb;

    // Element numbers of the reader's own words.
    enum : uint32_t {
        kElementNone = 0,
        kElementChildren = 1,
        kElementEndChildren = 2,
        kElementDefine = 3,
        kAttributeName = 4,
        kAttributeValue = 5,
    };

    cKRWinScriptReader();
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRSystemService::AddRef(); }
    uint32_t Release() override { return cKRSystemService::Release(); }
    bool Init() override;
    bool Shutdown() override;

    // cIKRWinScriptReader
    bool LoadLayoutAndQuery(const cKRResKey& key, cIKRWin* parent, uint32_t id, uint32_t iid, void** out) override;
    cIKRWin* LoadLayout(const cKRResKey& key, cIKRWin* parent, uint32_t id) override;
    cIKRWinScriptResult* ParseText(const cIKRString& script) override;
    cIKRWinScriptResult* ParseFile(const char* path) override;
    cIKRWinScriptResult* ParseResource(const cKRResKey& key) override;
    cIKRMarkupReader* GetMarkupReader() override;
    cIKRUnknown* GetResourceSource() override { return mResourceSource.Get(); }
    void SetResourceSource(cIKRUnknown* source) override { mResourceSource = source; }

    // cIKRWinScriptTarget
    bool SetParent(cIKRWin* parent) override;
    bool SetFramedWindowHandler(cIKRUnknown* handler) override;

    // Markup callbacks
    bool StartDocument(cIKRMarkupReader* reader) override;
    bool EndDocument(cIKRMarkupReader* reader, bool ok) override;
    bool Text(cIKRMarkupReader*, const cKRString&) override { return true; }
    bool StartTag(cIKRMarkupReader* reader, uint32_t tag) override;
    bool EndTag(cIKRMarkupReader* reader, uint32_t tag) override;
    bool Attribute(cIKRMarkupReader*, uint32_t, cIKRVariant*) override { return true; }
    bool TagComplete(cIKRMarkupReader* reader, uint32_t tag, const tKRMarkupAttributeList& attributes) override;

    // The resource group of a layout made for a screen of that size: the two numbers
    // printed in decimal, four digits at least each, read as one hexadecimal number.
    static uint32_t ScreenSizeGroup(int32_t width, int32_t height);

private:
    ~cKRWinScriptReader() override;
    bool PrepareMarkupReader();
    // Runs one parse through the markup reader; the result or null.
    template <class Run>
    cIKRWinScriptResult* Parse(Run run);
    void Define(const tKRMarkupAttributeList& attributes);
    void ClearParentStack();

    bool mInitialized = false;
    bool mRegistering = false;
    bool mParsing = false;
    cKRAutoRef<cIKRMarkupReader> mMarkup;
    cKRAutoRef<cIKRMarkupDictionary> mDefines;
    // Newest last.
    std::vector<cKRAutoRef<cIKRWinScriptElement>> mParents;
    cIKRWinScriptElement* mLastElement = nullptr;  // held by the result or the parent stack
    bool mKeywordsPushed = false;
    uint32_t mElementNumber = 0;
    cKRAutoRef<cIKRWinScriptElement> mCurrent;
    cKRAutoRef<cIKRWinScriptResult> mResult;
    cKRAutoRef<cIKRUnknown> mFramedWindowHandler;
    cKRAutoRef<cIKRUnknown> mResourceSource;
};
