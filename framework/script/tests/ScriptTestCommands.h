#pragma once
#include "framework/script/KRCommand.h"
#include "framework/script/KRCommandArgs.h"
#include "framework/script/KRCommandSet.h"

#include <functional>
#include <string>
#include <vector>

// A command whose Execute runs a test's lambda; counts the live instances so tests can
// check that registries release what they hold exactly once.
class TestCommand final : public cKRCommand {
public:
    explicit TestCommand(std::string name, std::function<void(cKRCommandArgs&)> run = {})
        : mName(std::move(name)), mRun(std::move(run)) {
        ++sLive;
    }
    int32_t Execute(cKRCommandArgs& args) override {
        ++runs;
        if (mRun) mRun(args);
        return 0;
    }
    const char* GetName() override { return mName.c_str(); }
    int32_t SetParser(cIKRCommandParser* parser, const sKRCommandContext* context) override {
        cKRCommand::SetParser(parser, context);
        owner = context ? context->owner : nullptr;
        return 7;
    }
    bool WantsSwitchCheck() override { return wantsSwitchCheck; }
    int32_t GetBlockDepthChange() override { return blockDepthChange; }
    cIKRCommandParser* Parser() const { return GetParser(); }
    uint32_t RefCount() {
        uint32_t count = AddRef();
        Release();
        return count - 1;
    }

    int runs = 0;
    void* owner = nullptr;
    bool wantsSwitchCheck = false;
    int32_t blockDepthChange = 0;
    static inline int sLive = 0;

private:
    ~TestCommand() override { --sLive; }
    std::string mName;
    std::function<void(cKRCommandArgs&)> mRun;
};

// A set with a fixed name; EndBlock is counted.
class TestCommandSet final : public cKRCommandSet {
public:
    explicit TestCommandSet(std::string name) : mName(std::move(name)) { ++sLive; }
    int32_t Execute(cKRCommandArgs&) override { return 0; }
    const char* GetName() override { return mName.c_str(); }
    void EndBlock() override { ++endBlocks; }
    int endBlocks = 0;
    static inline int sLive = 0;

private:
    ~TestCommandSet() override { --sLive; }
    std::string mName;
};

// A meta command that swallows every line while inactive and records what it saw.
class TestMetaCommand final : public cKRMetaCommand {
public:
    int32_t Execute(cKRCommandArgs&) override { return 0; }
    const char* GetName() override { return "meta"; }
    void PushAsMetaBlock() override {}
    bool FilterLine(cKRString& line, bool active) override {
        seen.push_back(line.ToStdString());
        return pass && active;
    }
    std::vector<std::string> seen;
    bool pass = true;
};
