#pragma once
#include <cstdint>
#include <vector>

// One command line cut into tokens: the command name, its plain arguments, then switches
// ("-" and a letter, then the rest of the name), each followed by its own arguments.
// Commands ask for their arguments and switches with count checks; switches that no
// command asked for can be reported afterwards. Every error is an nKRCommandParser::cError.
//
// Token i is a zero-terminated text; tokens are numbered over the whole line (name,
// plain arguments, switch tokens and switch arguments).
class cKRCommandArgs {
public:
    // Longest text Parse takes; longer text is an error, so a line never costs more than
    // a bounded amount of memory.
    static constexpr uint32_t kMaxLength = 65536;

    cKRCommandArgs() = default;
    // Copies point into their own text; switch indexes, counts and handled flags are kept.
    cKRCommandArgs(const cKRCommandArgs& other);
    cKRCommandArgs& operator=(const cKRCommandArgs& other);
    virtual ~cKRCommandArgs() = default;

    // Replaces the contents by the tokens of text. hasName: the first token is the command
    // name and not a plain argument. caseSensitive: how switch names compare. On an error
    // the object holds a partial parse and is fit only for the next Parse.
    virtual void Parse(const char* text, bool hasName, bool caseSensitive);

    // Takes the first unhandled switch of that name; false when there is none. A switch
    // that carries arguments raises an error.
    virtual bool TakeSwitch(const char* name);
    // Takes the first unhandled switch of that name and answers the address of its first
    // argument's token start (count receives the argument count when not null); null when
    // there is none. Counts outside [min, max] raise errors.
    virtual const char** GetSwitchArgs(const char* name, uint32_t* count, uint32_t min, uint32_t max);
    virtual const char** GetSwitchArgs(const char* name, uint32_t n) { return GetSwitchArgs(name, nullptr, n, n); }

    virtual const char* GetToken(uint32_t index) const;
    // The token count and the token starts (one more entry than tokens: the end).
    virtual void GetTokens(int32_t* count, const char*** tokens);
    virtual int32_t GetTokenLength(uint32_t index) const;
    virtual int32_t GetTokenCount() const;
    // Plain arguments: the tokens before the first switch, without the command name.
    virtual int32_t GetArgCount() const { return mPlainCount; }
    virtual int32_t GetSwitchCount() const { return static_cast<int32_t>(mSwitches.size()); }

    // The plain arguments (count receives their number when not null), null when there
    // are none; counts outside [min, max] raise errors.
    virtual const char** GetArgs(uint32_t* count, uint32_t min, uint32_t max);
    virtual const char** GetArgs(uint32_t n) { return GetArgs(nullptr, n, n); }

    // Whether an unhandled switch of that name exists; takes nothing.
    virtual bool HasSwitch(const char* name);
    virtual int32_t GetUnhandledSwitchCount() const;
    // The names of the unhandled switches, in sorted order.
    virtual void GetUnhandledSwitches(std::vector<const char*>& names) const;
    // 0 when every switch was taken; otherwise raises "Unhandled switches: ..." naming them.
    virtual int32_t CheckUnhandledSwitches() const;

private:
    struct sSwitch {
        const char* name;        // the switch token's text after its '-'
        int32_t firstArgIndex;   // token index of the first argument
        int32_t argCount;        // tokens up to the next switch or the end
        bool handled;            // taken by the command
    };

    // Index of the first unhandled switch of that name, or -1.
    int32_t FindUnhandled(const char* name) const;
    int32_t CompareNames(const char* left, const char* right) const;
    void SortSwitches();
    void CopyFrom(const cKRCommandArgs& other);

    std::vector<char> mText;                // token texts, each followed by a zero byte
    int32_t mPlainCount = 0;
    bool mHasName = false;
    bool mCaseSensitive = false;
    std::vector<const char*> mTokenStarts;  // every token's start, then the end of the last
    std::vector<sSwitch> mSwitches;         // stable-sorted by name
};
