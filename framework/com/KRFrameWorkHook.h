#pragma once
#include "framework/com/KRUnknown.h"

class cIKRFrameWork;

// Stage hooks: the framework calls every registered hook at fixed points of start-up,
// shutdown and abortive quit. Every module director carries one. Results are ignored.
// Hooks see no window messages.
class cIKRFrameWorkHook : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x03fa40bf;

    virtual bool PreFrameWorkInit(cIKRFrameWork* framework) = 0;
    virtual bool PreAppInit(cIKRFrameWork* framework) = 0;
    virtual bool PostAppInit(cIKRFrameWork* framework) = 0;
    virtual bool PreAppShutdown(cIKRFrameWork* framework) = 0;
    virtual bool PostAppShutdown(cIKRFrameWork* framework) = 0;
    virtual bool PostSystemServiceShutdown(cIKRFrameWork* framework) = 0;
    virtual bool AbortiveQuit(cIKRFrameWork* framework) = 0;
    // A further handler that the framework never calls.
    virtual bool OnOtherStage(cIKRFrameWork* framework) = 0;
};

// The stages, in the order the framework calls them.
enum class eKRHookStage : int32_t {
    PreFrameWorkInit,
    PreAppInit,
    PostAppInit,
    PreAppShutdown,
    PostAppShutdown,
    PostSystemServiceShutdown,
    AbortiveQuit,
};
