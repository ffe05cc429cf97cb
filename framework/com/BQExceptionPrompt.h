#pragma once
#include "framework/com/KRFrameWork.h"
#include "framework/com/KRUnknownCounted.h"

#include <atomic>

// Asks the user, in a Yes/No warning box, whether an exception may be thrown.
class cBQExceptionPrompt final : public cKRUnknownOfMT<cIBQExceptionPrompt> {
public:
    bool QueryInterface(uint32_t iid, void** out) override;
    bool AskThrow(const char* moduleName, int32_t line) override;
};
