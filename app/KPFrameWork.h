#pragma once
#include "framework/com/KRFrameWork.h"

// The program's framework class: its loop ends only on WM_QUIT (never through the quit
// flag), otherwise it is the framework's.
class cKPFrameWork final : public cKRFrameWork {
public:
    int32_t MessageLoop() override;
};
