#pragma once
#include "framework/com/KRFrameWork.h"

#include <atomic>

// Asks the user, in a Yes/No warning box, whether an exception may be thrown.
class cBQExceptionPrompt final : public cIBQExceptionPrompt {
public:
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    bool AskThrow(const char* moduleName, int32_t line) override;

private:
    std::atomic<uint32_t> mRefCount{0};
};
