#pragma once
#include "framework/script/KRCommandEnumTable.h"

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

class cIKRCommandParser;
class cKRCommandArgs;

// A command's typed arguments and options, described once by definition lines; converts
// a parsed line into the callers' variables and writes the command's help text.
//
// Definition lines: ":typeName" then the keyword array of an enumerated type; otherwise
// items cut at blanks. "-name" (optionally "-name^" with a given-bit index) starts an
// option. Each argument item "<name:type>" or "%d"-style form may open "[" and close "]"
// optional groups and end in "^" (a given-bit index follows its out pointer); "..." makes
// the last argument repeating. Each line's extra arguments come in that order, then its
// help text.
class cKRCommandSyntax {
public:
    // Type codes; enumerated types follow from kTypeFirstEnum.
    enum : int32_t {
        kTypeInvalid = 0,
        kTypeBool,
        kTypeInt,
        kTypeFloat,
        kTypeDouble,
        kTypeCString,
        kTypeString,
        kTypeVector2,
        kTypeVector3,
        kTypeVector4,
        kTypeColorRGB,
        kTypeColorRGBA,
        kTypeColorARGB,
        kTypeFirstEnum,
    };
    static constexpr int32_t kTypeMask = 0x3FFF;
    static constexpr int32_t kArray = 0x4000;
    static constexpr int32_t kRepeating = 0x8000;

    // Results of Parse.
    enum : int32_t {
        kOk = 0,
        kHelpAsked = 1,
        kNotEnoughArguments = 2,
        kTooManyArguments = 3,
        kBadType = 4,
        kUnknownOption = 5,
        kUnknownKeyword = 6,
    };
    // Results of Define.
    enum : int32_t { kDefineOk = 0, kDefineUnbalanced = 1, kDefineMisplacedEllipsis = 2 };

    explicit cKRCommandSyntax(bool helpSwitch = true);

    // The list of definition lines ends with a null line.
    int32_t Define(const char* description, const char* line, ...);
    int32_t Parse(int32_t count, const char** tokens, cIKRCommandParser* parser);
    // Parse over a parsed line; any result but kOk raises the message text as an error.
    void ParseCommand(cKRCommandArgs& args, cIKRCommandParser* parser);
    // detail 0 brief, 1 plain text, 2 HTML.
    const char* GetHelp(const char* commandName, int32_t detail);
    const char* GetTypeName(int32_t code);

    uint32_t GetGivenMask() const { return mGiven; }
    const char* GetMessage() const { return mMessage.c_str(); }

private:
    struct sArgument {
        int32_t type;
        std::string name;
        void* out;
        bool required;
        int32_t givenBit;
    };
    struct sOption {
        std::string name;
        std::string help;
        std::vector<sArgument> arguments;
        int32_t givenBit;
    };
    struct sEnumType {
        std::string name;
        cKRCommandEnumTable table;
        const sKRCommandEnumEntry* entries;
    };

    int32_t DefineLine(const char* line, va_list& args);
    int32_t TypeFromName(const std::string& name) const;
    int32_t ParseOption(const char**& cursor, const char** end, cIKRCommandParser* parser);
    int32_t Convert(sArgument& argument, const char* text, cIKRCommandParser* parser);
    int32_t AppendElement(sArgument& argument, const char* text, cIKRCommandParser* parser);
    void SetGiven(int32_t bit);
    void Usage(std::string& out, const std::vector<sArgument>& arguments, bool html);
    void HelpLines(std::string& out, const std::string& text, const char* prefix, bool html);

    std::string mDescription;
    std::string mArgumentHelp;
    std::vector<sArgument> mPositional;
    std::vector<sOption> mOptions;
    std::vector<sEnumType> mEnums;
    bool mHelpSwitch;
    uint32_t mGiven = 0;
    std::string mMessage = "no error";
    std::string mTypeName;
};
