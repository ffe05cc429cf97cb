#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/com/KRUnknownCounted.h"
#include "framework/script/KRCommand.h"
#include "framework/script/KRExprEvaluator.h"

// The registration face of an expression function: a parser's AddFunction hands its name
// and evaluation object to the parser's evaluator.
class cIKRExprFunction : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xcc1d5da0;

    virtual int32_t SetParser(cIKRCommandParser* parser, const sKRCommandContext* context) = 0;
    // The evaluation object the evaluator calls when an expression names the function.
    virtual cKRExprHandler* GetFunction() = 0;
    virtual const char* GetName() = 0;
    virtual const char* GetHelp(int32_t detail) = 0;
};

// Base of named expression functions: one object with two faces (the evaluator's handler
// and the registration face) sharing one plain reference count. Evaluate and GetName are
// the derived function's.
class cKRExprFunction : public cKRExprHandler, public cKRUnknownOf<cIKRExprFunction> {
public:
    cKRExprFunction() = default;
    cKRExprFunction(const cKRExprFunction&) = delete;
    cKRExprFunction& operator=(const cKRExprFunction&) = delete;

    // Answers 1 and cIKRExprFunction.
    bool QueryInterface(uint32_t iid, void** out) override;
    int32_t SetParser(cIKRCommandParser*, const sKRCommandContext*) override { return 0; }
    cKRExprHandler* GetFunction() override { return this; }
    const char* GetHelp(int32_t) override { return nullptr; }

protected:
    ~cKRExprFunction() override = default;
};
