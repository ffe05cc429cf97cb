/*
 * Gives scripts access to a property set and to graphics device capabilities. The set commands
 * evaluate their text and store a typed value, the list commands write entries to the log, and the
 * expression functions turn a stored value or a capability back into a one-component float.
 * Registration creates these objects and hands them to the parser; they keep plain pointers to the
 * set or device, which must therefore outlive them. Integers pass through a float in both
 * directions, so large ones can lose their low digits.
 */
#include "console/NQPropertySetCommands.h"

#include "properties/KPPropertyService.h"
#include "console/NQCheatCommand.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRServiceRef.h"
#include "framework/files/KRPath.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/log/KRLog.h"
#include "framework/script/IKRCommandParser.h"
#include "framework/script/KRCommandArgs.h"
#include "framework/script/KRCommandEnumTable.h"
#include "framework/script/KRCommandError.h"
#include "framework/script/KRExprFunction.h"
#include "framework/text/KRAnyValueText.h"
#include "framework/text/KRPropertySet.h"
#include "graphics/device/KRGraphic4CurrentDevice.h"
#include "graphics/device/KRGraphic4DeviceCaps.h"

#include <cmath>
#include <memory>
#include <string>

namespace {

using nKRCommandParser::cError;

constexpr const char* kFunctionHelp = "*<name:string>  returns value of named property";
// Listings go to the log under this group (one line per property).
constexpr const char* kListGroup = "Properties";

// Stores the value under the name, replacing a value of any type.
void Store(cIKRPropertySet& set, const char* name, const AnyValue& value) {
    // The plain set is tried first, and the old entry is removed only when that is refused. After
    // "sintProp a 1", for instance, "stringProp a hi" has to replace an entry of another type.
    if (set.SetProperty(name, value)) return;
    set.RemoveProperty(name);
    set.SetProperty(name, value);
}

void LogProperty(const cKRString& name, const AnyValue* value, bool withValue) {
    cKRString text;
    if (withValue && value) KRAnyValueToText(*value, text);
    // Both formats consume two strings, so one argument list serves them. Without values the text
    // stays empty and "%s%s" prints the bare name; a null value in a full listing prints "name = "
    // with nothing after it.
    cBQDebugMessage(8, "NQPropertySetCommands", __LINE__)
        .Log(kListGroup, kKRLogAlways, withValue ? "%s = %s" : "%s%s", name.CStr(), text.CStr());
}

enum class eKind { Bool, Sint, Uint, Float, String };

// A command over one property set (not counted: the set outlives the parser's commands).
class cNQPropertySetCommand : public cNQContextCommand {
protected:
    explicit cNQPropertySetCommand(cIKRPropertySet* set) : mSet(set) {}
    // Protected here and private in the final classes, so commands cannot be put on the stack or
    // deleted from outside; their reference count ends them.
    ~cNQPropertySetCommand() override = default;
    cIKRPropertySet* mSet;
};

// "boolProp", "sintProp", ...: a name and a value.
class cSetCommand final : public cNQPropertySetCommand {
public:
    // Name and help are kept as pointers, not copied, so they must outlive the command. The
    // registration below passes string literals.
    cSetCommand(cIKRPropertySet* set, eKind kind, const char* name, const char* help)
        : cNQPropertySetCommand(set), mKind(kind), mName(name), mHelp(help) {}
    const char* GetName() override { return mName; }
    const char* GetHelp(int32_t) override { return mHelp; }
    int32_t Execute(cKRCommandArgs& args) override {
        const char** given = args.GetArgs(2);
        if (!mSet) return 0;
        const char* name = given[0];
        const char* value = given[1];
        cIKRCommandParser* parser = GetParser();
        // The value is evaluated before Store is entered, so an expression that throws leaves the
        // set as it was. Strings are stored as given, without evaluation: "stringProp a 1+2"
        // stores the text "1+2".
        switch (mKind) {
            case eKind::Bool: Store(*mSet, name, AnyBoolean(parser->EvalBool(value))); break;
            // Numbers are evaluated as floats and then converted, so "sintProp a 2.9" stores 2 and
            // "sintProp a -2.9" stores -2. Above 2^24 a float cannot hold each integer: 16777217
            // becomes 16777216.
            case eKind::Sint: Store(*mSet, name, AnySint32(NQPropertySint32FromFloat(parser->EvalFloat(value)))); break;
            case eKind::Uint: Store(*mSet, name, AnyUint32(NQPropertyUint32FromFloat(parser->EvalFloat(value)))); break;
            case eKind::Float: Store(*mSet, name, AnyFloat32(parser->EvalFloat(value))); break;
            case eKind::String: Store(*mSet, name, AnyString(value)); break;
        }
        return 0;
    }

private:
    ~cSetCommand() override = default;
    eKind mKind;
    const char* mName;
    const char* mHelp;
};

// "listProps" [pattern] and "listPropNames".
class cListCommand final : public cNQPropertySetCommand {
public:
    cListCommand(cIKRPropertySet* set, bool namesOnly) : cNQPropertySetCommand(set), mNamesOnly(namesOnly) {}
    const char* GetName() override { return mNamesOnly ? "listPropNames" : "listProps"; }
    const char* GetHelp(int32_t) override {
        return mNamesOnly ? "*List all the property string keys."
                          : "*[<wildcard pattern:string>] [-ints][-floats][-bools][-strings] List all or some "
                            "subset of properties.";
    }
    int32_t Execute(cKRCommandArgs& args) override {
        cKRString pattern;
        if (mNamesOnly) {
            args.GetArgs(0);
        } else {
            uint32_t count = 0;
            const char** given = args.GetArgs(&count, 0, 1);
            if (count == 1) pattern = given[0];
            // Accepted for compatibility; they do not filter.
            for (const char* kind : {"ints", "floats", "bools", "strings"}) args.TakeSwitch(kind);
        }
        if (!mSet) return 0;
        cKRString name;
        AnyValue* value = nullptr;
        for (bool more = mSet->First(&name, &value); more; more = mSet->Next(&name, &value)) {
            // An empty pattern, which is what listPropNames and a bare listProps have, skips the
            // match and lists the whole set.
            if (pattern.Length() && !KRWildcardMatchCase(name, pattern, false)) continue;
            LogProperty(name, value, !mNamesOnly);
        }
        return 0;
    }

private:
    ~cListCommand() override = default;
    bool mNamesOnly;
};

// '(' "name" ')'.
std::string ReadNameArgument(const char** cursor) {
    KRExprExpectChar(cursor, '(');
    std::string name(KRExprReadQuotedString(cursor));
    KRExprExpectChar(cursor, ')');
    return name;
}

cKRExprValue& Scalar(cKRExprValue& out, float value) {
    // Clears the components left from an earlier result before the first one is set. It returns
    // its own argument, so evaluators can return the call directly.
    out = cKRExprValue();
    out.v[0] = value;
    out.count = 1;
    return out;
}

// "boolProp", "intProp", ... "propExists" inside expressions; reads are type-strict.
class cNQPropertyFunction final : public cKRExprFunction {
public:
    cNQPropertyFunction(cIKRPropertySet* set, eKind kind, const char* name, bool exists = false)
        : mSet(set), mKind(kind), mName(name), mExists(exists) {}
    const char* GetName() override { return mName; }
    const char* GetHelp(int32_t) override {
        return mExists ? "<name:string>  returns true if named property exists" : kFunctionHelp;
    }
    cKRExprValue& Evaluate(cKRExprValue& out, const char** cursor, cKRExprEvaluator&) override {
        if (!mSet) throw cError("no property set");
        const std::string name = ReadNameArgument(cursor);
        // This comes before the existence check and the type switch, so a missing name yields 0
        // instead of an error and the kind given to propExists has no effect.
        if (mExists) return Scalar(out, mSet->HasProperty(name) ? 1.0f : 0.0f);
        // Checked apart from the typed read, so that a missing name and a name of another type
        // give different messages.
        if (!mSet->HasProperty(name)) throw cError("no such property '%s'", name.c_str());
        switch (mKind) {
            case eKind::Bool: {
                AnyBoolean value(false);
                if (!mSet->GetPropertyValue(name, value)) throw cError("not a bool property '%s'", name.c_str());
                return Scalar(out, value.Get() ? 1.0f : 0.0f);
            }
            case eKind::Uint: {
                // intProp and uintProp share this kind and so read each other's values; sintProp
                // asks for a signed value instead. A negative number stored through intProp comes
                // back as a large positive one: -1 is stored as 4294967295 and read as the float
                // 4294967296.
                AnyUint32 value(0);
                if (!mSet->GetPropertyValue(name, value)) throw cError("not an int property '%s'", name.c_str());
                return Scalar(out, float(value.Get()));
            }
            case eKind::Sint: {
                AnySint32 value(0);
                if (!mSet->GetPropertyValue(name, value)) throw cError("not an int property '%s'", name.c_str());
                return Scalar(out, float(value.Get()));
            }
            // Reached for floats; no string function is registered, since a result holds numbers.
            default: {
                AnyFloat32 value(0);
                if (!mSet->GetPropertyValue(name, value)) throw cError("not a float property '%s'", name.c_str());
                return Scalar(out, value.Get());
            }
        }
    }

private:
    ~cNQPropertyFunction() override = default;
    cIKRPropertySet* mSet;
    eKind mKind;
    const char* mName;
    bool mExists;
};

// The numbers are the indices passed to GetLimit, so "numSimultaneousRTs" asks for limit 1. The
// null name ends the table.
const sKRCommandEnumEntry kIntegerCaps[] = {
    {"maxVertexProgramVersionMajorHW", 4}, {"maxVertexProgramVersionMinorHW", 5},
    {"maxPixelProgramVersionMajor", 8},    {"maxPixelProgramVersionMinor", 9},
    {"numSimultaneousRTs", 1},             {"maxSimultaneousTextures", 3},
    {nullptr, 0}};
// These indices go to GetFlag and are separate from the integer ones: 4 here and 4 above name
// different capabilities.
const sKRCommandEnumEntry kBooleanCaps[] = {{"hasFixedFunctionVPHW", 0},
                                            {"hasProgrammableVPHW", 2},
                                            {"hasUByte4VertexType", 4},
                                            {"hasCubeMapSupport", 6},
                                            {nullptr, 0}};

// Built on first use and then shared by all evaluations.
const cKRCommandEnumTable& IntegerCapTable() {
    static const cKRCommandEnumTable table(kIntegerCaps);
    return table;
}
const cKRCommandEnumTable& BooleanCapTable() {
    static const cKRCommandEnumTable table(kBooleanCaps);
    return table;
}

// "queryIntegerGraphicsDeviceCap" / "queryBooleanGraphicsDeviceCap".
class cDeviceCapFunction final : public cKRExprFunction {
public:
    cDeviceCapFunction(nKRGraphic4::cIDevice* device, bool flags) : mDevice(device), mFlags(flags) {}
    const char* GetName() override {
        return mFlags ? "queryBooleanGraphicsDeviceCap" : "queryIntegerGraphicsDeviceCap";
    }
    const char* GetHelp(int32_t) override {
        return mFlags ? "retrieves the desired boolean property from the GPU capability list"
                      : "retrieves the desired integer property from the GPU capability list";
    }
    cKRExprValue& Evaluate(cKRExprValue& out, const char** cursor, cKRExprEvaluator&) override {
        const std::string name = ReadNameArgument(cursor);
        const cKRCommandEnumTable& table = mFlags ? BooleanCapTable() : IntegerCapTable();
        const int32_t index = table.LookupRange(name.data(), uint32_t(name.size()));
        // With no fixed device, the current one is looked up at each evaluation, so the function
        // follows a device change and can be registered before a device exists.
        nKRGraphic4::cIDevice* device = mDevice ? mDevice : nKRGraphic4::GetCurrentDevice();
        nKRGraphic4::cIDeviceCaps* caps = device ? device->GetCaps() : nullptr;
        if (!caps) throw cError("no graphics device for '%s'", name.c_str());
        if (mFlags) return Scalar(out, caps->GetFlag(index) ? 1.0f : 0.0f);
        return Scalar(out, float(caps->GetLimit(index)));
    }

private:
    ~cDeviceCapFunction() override = default;
    nKRGraphic4::cIDevice* mDevice;
    bool mFlags;
};

template <class T>
void AddCommand(cIKRCommandParser& parser, T* command) {
    // Holds a reference across the call, so the new object has an owner while the parser takes it
    // over. After the return, the parser's own reference is what keeps it.
    cKRAutoRef<T> held(command);
    parser.AddCommand(held.Get());
}
template <class T>
void AddFunction(cIKRCommandParser& parser, T* function) {
    cKRAutoRef<T> held(function);
    parser.AddFunction(held.Get());
}

}  // namespace

int32_t NQPropertySint32FromFloat(float value) {
    // NaN fails both range tests below and would reach the cast, whose result is then undefined.
    if (std::isnan(value)) return 0;
    // The bounds are compared as doubles, which hold INT32_MAX exactly; as a float it would round
    // up to 2147483648. An input of 3e9 gives 2147483647.
    const double truncated = std::trunc(double(value));
    if (truncated <= double(INT32_MIN)) return INT32_MIN;
    if (truncated >= double(INT32_MAX)) return INT32_MAX;
    return int32_t(truncated);
}

uint32_t NQPropertyUint32FromFloat(float value) {
    if (std::isnan(value)) return 0;
    const double truncated = std::trunc(double(value));
    // The lower bound is that of a signed integer, so -3e9 gives the bits of INT32_MIN,
    // 2147483648.
    if (truncated <= double(INT32_MIN)) return uint32_t(INT32_MIN);
    if (truncated >= double(UINT32_MAX)) return UINT32_MAX;
    // Casting a negative double straight to unsigned is undefined. Going through int64_t makes it
    // wrap: -1 becomes 4294967295.
    return uint32_t(int64_t(truncated));
}

void NQRegisterPropertySetCommands(cIKRCommandParser* parser, cIKRPropertySet* set) {
    if (!parser || !set) return;
    AddCommand(*parser, new cSetCommand(set, eKind::Bool, "boolProp", "*<name:string> <value:bool>"));
    // intProp is stored unsigned, the same as uintProp; sintProp is the signed form.
    AddCommand(*parser, new cSetCommand(set, eKind::Uint, "intProp", "*<name:string> <value:uint>"));
    AddCommand(*parser, new cSetCommand(set, eKind::Uint, "uintProp", "*<name:string> <value:uint>"));
    AddCommand(*parser, new cSetCommand(set, eKind::Sint, "sintProp", "*<name:string> <value:sint>"));
    AddCommand(*parser, new cSetCommand(set, eKind::Float, "floatProp", "*<name:string> <value:float>"));
    AddCommand(*parser, new cSetCommand(set, eKind::String, "stringProp", "*<name:string> <value:string>"));
    AddCommand(*parser, new cListCommand(set, false));
    AddCommand(*parser, new cListCommand(set, true));
    AddFunction(*parser, new cNQPropertyFunction(set, eKind::Bool, "boolProp"));
    AddFunction(*parser, new cNQPropertyFunction(set, eKind::Uint, "intProp"));
    AddFunction(*parser, new cNQPropertyFunction(set, eKind::Uint, "uintProp"));
    AddFunction(*parser, new cNQPropertyFunction(set, eKind::Sint, "sintProp"));
    AddFunction(*parser, new cNQPropertyFunction(set, eKind::Float, "floatProp"));
    AddFunction(*parser, new cNQPropertyFunction(set, eKind::Bool, "propExists", true));
}

void NQRegisterAppPropertyCommands(cIKRCommandParser* parser) {
    // The reference ends with this function while the commands keep the plain pointer, so the
    // property service must stay alive as long as the parser.
    cKRServiceRef<cIKRPropertySet> service(cKPPropertyService::kServiceID);
    if (service) NQRegisterPropertySetCommands(parser, service.Get());
}

void NQRegisterDeviceCapFunctions(cIKRCommandParser* parser, nKRGraphic4::cIDevice* device) {
    if (!parser) return;
    AddFunction(*parser, new cDeviceCapFunction(device, false));
    AddFunction(*parser, new cDeviceCapFunction(device, true));
}
