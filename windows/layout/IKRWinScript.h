#pragma once
#include "framework/com/KRSTLAllocator.h"
#include "framework/com/KRUnknown.h"
#include "framework/readers/KRMarkupReader.h"
#include "framework/types/KRRect.h"
#include "framework/types/KRResKey.h"

#include <cstdint>

class cIKRWin;
class cIKRString;
class cITovBuffer;
class cIKRWinScriptResult;

// The element handler of a layout script: one per element, made by the element's number as
// class id. The reader gives it its enclosing element and then the element's attributes.
class cIKRWinScriptElement : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x1a356083;

    // Builds what the element describes; the answer carries no meaning.
    virtual bool HandleElement(const tKRMarkupAttributeList& attributes) = 0;
    // The words of the element's attributes (no reference added); null without them.
    virtual cIKRMarkupDictionary* GetKeywords() = 0;
    // The id of the element's window, 0 without one.
    virtual uint32_t GetWindowId() = 0;
    virtual bool SetWindowId(uint32_t id) = 0;
    // Whether dropping the handler takes its window out of the tree and shuts it down.
    virtual bool SetRemoveOnDestroy(bool remove) = 0;
    // Called by cIKRWinScriptResult::ForEachAnswering; false stops the walk.
    virtual bool OnEnumerate(cIKRWinScriptResult* result, uint32_t index, uint32_t iid, uintptr_t user) = 0;
    // The handler of the enclosing element (or null): its window becomes the parent.
    virtual bool SetParentHolder(cIKRUnknown* holder) = 0;
};

// The window side of an element handler.
class cIKRWinScriptHolder : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x9a4527cb;

    // No reference added.
    virtual cIKRWin* GetWindow() = 0;
    // The remove-on-destroy byte.
    virtual bool SetFlags(uint8_t flags) = 0;
    virtual bool SetWindow(cIKRWin* window) = 0;
    // The object every framed window of the script is given.
    virtual bool SetFramedWindowHandler(cIKRUnknown* handler) = 0;
    // The window written back as one "LEGACY" element line: a new string with a reference
    // for the caller; false without a window.
    virtual bool WriteElement(cIKRString** out) = 0;
};

// Placement of an element's window, for callers that lay results out.
class cIKRWinScriptPlacement : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x5a356159;

    virtual bool Prepare() = 0;  // no effect
    virtual bool SetArea(const cKRRect* area) = 0;
    virtual bool GetArea(cKRRect* out) = 0;
    virtual bool Hit(int32_t x, int32_t y) = 0;  // no effect, true
};

// In the framework heap, as the attribute lists are: a large layout's list is one big block,
// and freeing a big block of the process allocator makes it gather up every small block
// freed before it (the windows just dropped) at once.
using tKRWinScriptHolderList =
    std::vector<cKRAutoRef<cIKRWinScriptElement>, cKRSTLAllocator<cKRAutoRef<cIKRWinScriptElement>>>;

// What one parse built: its element handlers in creation order. Each handler owns its
// window until told otherwise, so dropping the result takes the windows away again.
class cIKRWinScriptResult : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x1a35608a;

    virtual const tKRWinScriptHolderList& GetHolderList() = 0;
    virtual bool AddHolder(cIKRWinScriptElement* holder) = 0;
    // No reference added; null when none matches.
    virtual cIKRWinScriptElement* FindHolderById(uint32_t id) = 0;
    virtual cIKRWinScriptElement* GetHolder(uint32_t index) = 0;
    virtual cIKRWin* FindWindowById(uint32_t id) = 0;
    virtual cIKRWin* GetWindow(uint32_t index) = 0;
    virtual bool SetRemoveOnDestroy(bool remove) = 0;
    virtual uint32_t GetCount() = 0;
    // Calls OnEnumerate of every holder answering iid, in order, until one answers false;
    // true when none did.
    virtual bool ForEachAnswering(uint32_t iid, uintptr_t user) = 0;
};

// The result's placement side.
class cIKRWinScriptResultPlacement : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xfa35615f;

    // Prepare on every holder that answers cIKRWinScriptPlacement.
    virtual bool PrepareAll() = 0;
    // Walks the holders from the last to the first, stopping at the first whose area holds
    // the point and whose Hit answers true; always false.
    virtual bool HitTest(int32_t x, int32_t y) = 0;
};

// Resolves the image and string keys of scripts in place of the resource manager.
class cIKRWinScriptResourceSource : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x5a356e16;

    // The image of a full key, with a reference; false when there is none.
    virtual bool GetImage(const cKRResKey& key, cITovBuffer** out) = 0;
    virtual bool GetString(const cKRResKey& key, cKRString& out) = 0;
};

// The layout-script reader service: turns scripts into window trees.
class cIKRWinScriptReader : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xfa3562fa;
    static constexpr uint32_t kServiceID = 0x5a356e15;
    static constexpr int32_t kServicePriority = -3000000;

    // LoadLayout, then the window's interface iid into out.
    virtual bool LoadLayoutAndQuery(const cKRResKey& key, cIKRWin* parent, uint32_t id, uint32_t iid, void** out) = 0;
    // Builds the layout resource under parent (the root window when null), preferring the
    // layout made for the screen size; answers the window with that id, referenced, or null.
    // The layout's windows stay in the tree either way.
    virtual cIKRWin* LoadLayout(const cKRResKey& key, cIKRWin* parent, uint32_t id) = 0;
    // Results carry a reference for the caller; null when the script could not be read or
    // had a syntax error (the windows built up to it are gone again).
    virtual cIKRWinScriptResult* ParseText(const cIKRString& script) = 0;
    virtual cIKRWinScriptResult* ParseFile(const char* path) = 0;
    virtual cIKRWinScriptResult* ParseResource(const cKRResKey& key) = 0;
    // No reference added; null when none could be made.
    virtual cIKRMarkupReader* GetMarkupReader() = 0;
    virtual cIKRUnknown* GetResourceSource() = 0;
    virtual void SetResourceSource(cIKRUnknown* source) = 0;
};

// Where the next parse puts its top-level windows, and what framed windows get.
class cIKRWinScriptTarget : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x7a4a48ed;

    // Serves the next parse only; null: the root window.
    virtual bool SetParent(cIKRWin* parent) = 0;
    virtual bool SetFramedWindowHandler(cIKRUnknown* handler) = 0;
};
