#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/com/KRUnknownCounted.h"
#include "framework/text/KRString.h"

#include <cstdint>
#include <vector>

// The program's command line split into arguments. Switches begin with "/", "-" or "\"
// and are named without regard to case; a named switch carries its value after ":", a
// one-letter switch may carry it straight after the letter.
class cIKRCommandLine : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xa31e539c;

    virtual uint32_t GetArgCount() const = 0;
    // The argument's text, or "" when the index is out of range.
    virtual const char* GetArg(uint32_t index) const = 0;
    // Copies the command-line text (as built from, or rebuilt after a change); true.
    virtual bool GetCommandLine(cKRString& text) const = 0;
    // Index of the first argument equal to / containing the text, or -1.
    virtual int32_t FindArg(const char* text, bool caseSensitive) const = 0;
    virtual int32_t FindArgContaining(const char* text, bool caseSensitive) const = 0;
    // "-name:value": the value of the first argument naming the switch (at least one
    // character after ":"). unquote drops a pair of enclosing quotes (" or ', either end).
    virtual bool GetSwitchValue(const char* name, cKRString& value, bool unquote) const = 0;
    // A plain switch "-name", or a named switch with a value.
    virtual bool HasSwitch(const char* name) const = 0;
    // "-xvalue" (or "-x" with an empty value); unquote takes the text of -x"value".
    virtual bool GetLetterSwitchValue(char letter, cKRString& value, bool unquote) const = 0;
    // Index (from first on) of the argument that is exactly a prefix and the name / letter,
    // either case; -1 when none.
    virtual int32_t FindSwitch(const char* name, uint32_t first) const = 0;
    virtual int32_t FindLetterSwitch(char letter, uint32_t first) const = 0;
    // Inserts before index (clamped to 0..count) and rebuilds the text; true.
    virtual bool InsertArg(const char* text, uint32_t index) = 0;
    // Removes the argument (past the end: the last one) and rebuilds the text; true.
    virtual bool RemoveArg(uint32_t index) = 0;
    virtual ~cIKRCommandLine() = default;
    // The argument, or an always-empty string when out of range.
    virtual const cKRString& GetArgString(uint32_t index) const = 0;
};

class cKRCommandLine : public cKRUnknownOfMT<cIKRCommandLine> {
public:
    cKRCommandLine() = default;
    // Keeps the text as it is and splits it into arguments.
    explicit cKRCommandLine(const char* text);
    // Takes the arguments as the host passed them (no splitting) and builds the text.
    cKRCommandLine(int argc, const char* const* argv);
    ~cKRCommandLine() override = default;

    bool QueryInterface(uint32_t iid, void** out) override;

    uint32_t GetArgCount() const override { return static_cast<uint32_t>(mArgs.size()); }
    const char* GetArg(uint32_t index) const override { return GetArgString(index).CStr(); }
    bool GetCommandLine(cKRString& text) const override;
    int32_t FindArg(const char* text, bool caseSensitive) const override;
    int32_t FindArgContaining(const char* text, bool caseSensitive) const override;
    bool GetSwitchValue(const char* name, cKRString& value, bool unquote) const override;
    bool HasSwitch(const char* name) const override;
    bool GetLetterSwitchValue(char letter, cKRString& value, bool unquote) const override;
    int32_t FindSwitch(const char* name, uint32_t first) const override;
    int32_t FindLetterSwitch(char letter, uint32_t first) const override;
    bool InsertArg(const char* text, uint32_t index) override;
    bool RemoveArg(uint32_t index) override;
    const cKRString& GetArgString(uint32_t index) const override;

private:
    void Split(const char* text);
    void Rebuild();

    std::vector<cKRString> mArgs;
    cKRString mText;
    cKRString mEmpty;
};

// Makes argument 0 the program's full path: path (at most 511 bytes), or the program's
// own file name when null. An argument 0 naming the same program (base names without
// extension, without case) is replaced; otherwise the path goes in front.
void KRSetProgramArg(cIKRCommandLine& commandLine, const char* path = nullptr);
