#pragma once
#include <cstdint>

class cIKRWin;
class cIKRWinMessageHandler;
class cIKRWinScriptResult;
class cINQCheatSystem;
class cIKRPersistResourceManager;

// The application's one way to load a layout resource: the variant made for the screen
// size when there is one, loaded into a parent, adjusted to the application's conventions
// (framed windows without default keys, buttons without keyboard focus), its windows'
// conditions applied, and a handler attached to its first window.

// Layout resources: type 0, this group, the layout id as instance.
inline constexpr uint32_t kNQLayoutGroup = 0xa99d8a11;

// Window properties a layout gives a window.
enum : uint32_t {
    kNQLayoutPropVisibleIf = 0x030000f0,  // condition text: the visible flag
    kNQLayoutPropEnabledIf = 0x030000f1,  // condition text: the enabled flag
    kNQLayoutPropKeepIf = 0x030000f2,     // condition text: false destroys the window after loading
    kNQLayoutPropAnnounce = 0x030000ef,   // boolean: announce the window on message server 2
};

// Message-server-2 types of the loader.
enum : uint32_t {
    // Sent when a condition names a property the property service does not hold: object 1
    // the name, object 2 the value text (strings); a listener sets data word 1 non-zero for
    // true.
    kNQMessageConditionQuery = 0x8e9dce8e,
    // Posted for a loaded window whose announce property is true: object 2 the window.
    kNQMessageLayoutWindow = 0x0e9dd622,
};

// Loads the layout into the parent (the root window when none). With out, the caller
// receives the reader's list of the layout's windows and owns it; otherwise the windows
// stay in the tree and the list goes. False when the reader or the layout is missing.
bool NQLoadLayout(uint32_t layoutId, cIKRWin* parent, cIKRWinMessageHandler* handler, cIKRWinScriptResult** out,
                  bool screenSizeVariant);

// The visibility and enabling conditions of the window: true when either could be
// evaluated (and so was applied).
bool NQApplyLayoutConditions(cIKRWin* window);

// Evaluates the condition text of the window's property into result (combined into it,
// not cleared: callers set it to 0 first). False, and no change worth using, when the
// window, its property, the cheat system or the property service is missing, when a
// compared property has another kind than text, integers, float or boolean, when a value
// is not one scalar, or when an operator word is neither "and" nor "or".
bool NQEvaluateCondition(uint32_t propertyId, cIKRWin* window, uint8_t* result);

// The screen size the variants are chosen by: the root window's, or 800 x 600 when it is
// narrower than 1024 or lower than 768. Read on the first variant load and kept.
void NQGetScreenSize();
uint32_t NQScreenWidth();
uint32_t NQScreenHeight();
// Forgets the kept size, so that the next variant load reads it again (a new window
// manager, a test).
void NQForgetScreenSize();
// The resource group of the layouts made for the kept screen size.
uint32_t NQScreenSizeGroup();

// The services the loader works with, looked up through the framework (no reference
// added); null when they do not run.
cINQCheatSystem* NQGetCheatSystem();
cIKRPersistResourceManager* NQGetResourceManager();
