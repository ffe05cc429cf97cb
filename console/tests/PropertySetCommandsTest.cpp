/*
 * Checks the script commands and functions that store and read typed properties, the float
 * conversions behind the integer ones, and the functions that query graphics device capabilities.
 * The fixture binds a parser to a property set; tests store values with ParseLine, then read them
 * either straight from the set or through the parser's expressions. Failures surface as parser
 * errors, which Error turns into text for comparison.
 */
#include "console/NQPropertySetCommands.h"
#include "framework/com/KRAutoRef.h"
#include "framework/script/KRCommandError.h"
#include "framework/script/KRCommandParser.h"
#include "framework/text/KRPropertySet.h"
#include "graphics/tests/FakeDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

class PropertySetCommands : public ::testing::Test {
protected:
    // Both objects must exist before the registration, which ties the commands to this parser and
    // this set. The AddRef after each Adopt supplies the reference that the holder later gives up.
    void SetUp() override {
        parser.Adopt(static_cast<cKRCommandParser*>(cKRCommandParser::Create()));
        parser->AddRef();
        parser->Init(false);
        set.Adopt(static_cast<cKRPropertySetString*>(cKRPropertySetString::Create()));
        set->AddRef();
        NQRegisterPropertySetCommands(parser.Get(), set.Get());
    }
    float Eval(const char* expression) { return parser->EvalFloat(expression); }
    // The error text of the expression, or "" when it evaluates.
    std::string Error(const char* expression) {
        try {
            parser->EvalFloat(expression);
        } catch (const nKRCommandParser::cError& error) {
            // Returning a std::string copies the text before the caught error object is gone.
            return error.GetMessage();
        }
        return "";
    }
    cKRAutoRef<cKRCommandParser> parser;
    cKRAutoRef<cKRPropertySetString> set;
};

TEST_F(PropertySetCommands, CommandsStoreTypedValues) {
    parser->ParseLine("boolProp on 3");
    parser->ParseLine("boolProp off 0");
    parser->ParseLine("sintProp down -2.7");
    parser->ParseLine("sintProp up 2.7");
    parser->ParseLine("uintProp all -1");
    parser->ParseLine("floatProp half 0.5");
    parser->ParseLine("stringProp name hello");
    // The booleans start as the opposite of what is expected, so a lookup that leaves them
    // untouched fails the test.
    AnyBoolean on(false), off(true);
    AnySint32 down(0), up(0);
    AnyUint32 all(0);
    EXPECT_TRUE(set->GetPropertyValue("on", on) && on.Get());
    EXPECT_TRUE(set->GetPropertyValue("off", off) && !off.Get());
    EXPECT_TRUE(set->GetPropertyValue("down", down));
    // Fractions are cut toward zero: -2.7 gives -2, where rounding down would give -3.
    EXPECT_EQ(down.Get(), -2);
    EXPECT_TRUE(set->GetPropertyValue("up", up));
    EXPECT_EQ(up.Get(), 2);
    EXPECT_TRUE(set->GetPropertyValue("all", all));
    EXPECT_EQ(all.Get(), 0xffffffffu);
    // A true boolean counts as 1 in an expression whatever number set it: 3 was stored, and 0.5 +
    // 1 is 1.5.
    EXPECT_EQ(Eval("floatProp(\"half\") + boolProp(\"on\")"), 1.5f);
    EXPECT_EQ(Eval("sintProp(\"down\")"), -2.0f);
    EXPECT_THROW(parser->ParseLine("sintProp x"), nKRCommandParser::cError);
}

// A name holds one value of one type, and a read function refuses a value stored as another type
// instead of converting it.
TEST_F(PropertySetCommands, FunctionsAreTypeStrict) {
    parser->ParseLine("stringProp key text");
    parser->ParseLine("floatProp key 2");  // replaces the string
    parser->ParseLine("sintProp signed 4");
    EXPECT_EQ(Eval("floatProp(\"key\")"), 2.0f);
    EXPECT_EQ(Error("boolProp(\"key\")"), "not a bool property 'key'");
    EXPECT_EQ(Error("intProp(\"signed\")"), "not an int property 'signed'");
    EXPECT_EQ(Error("floatProp(\"missing\")"), "no such property 'missing'");
    EXPECT_EQ(Eval("propExists(\"missing\")"), 0.0f);
    // Property names match without regard to case.
    EXPECT_EQ(Eval("propExists(\"KEY\")"), 1.0f);
}

TEST(PropertyConversion, OutOfRangeAndNaNHaveDefinedResults) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(NQPropertySint32FromFloat(nan), 0);
    EXPECT_EQ(NQPropertySint32FromFloat(inf), INT32_MAX);
    EXPECT_EQ(NQPropertySint32FromFloat(-inf), INT32_MIN);
    // 3e9 is above INT32_MAX (2147483647) and is clamped, while the unsigned conversion below
    // keeps it whole.
    EXPECT_EQ(NQPropertySint32FromFloat(3e9f), INT32_MAX);
    EXPECT_EQ(NQPropertyUint32FromFloat(nan), 0u);
    EXPECT_EQ(NQPropertyUint32FromFloat(-1.5f), 0xffffffffu);
    EXPECT_EQ(NQPropertyUint32FromFloat(3e9f), 3000000000u);
    EXPECT_EQ(NQPropertyUint32FromFloat(1e10f), UINT32_MAX);
    // Negative input goes through the signed range first: -1.5 becomes -1, whose bits are
    // 0xffffffff, and -1e10 is clamped to INT32_MIN, whose bits are 0x80000000.
    EXPECT_EQ(NQPropertyUint32FromFloat(-1e10f), 0x80000000u);
}

TEST_F(PropertySetCommands, CapabilityFunctionsAskTheBoundDevice) {
    cKRAutoRef<nKRGraphic4::testing::FakeDevice> device(new nKRGraphic4::testing::FakeDevice);
    device->caps->flags[6] = true;
    NQRegisterDeviceCapFunctions(parser.Get(), device.Get());
    EXPECT_EQ(Eval("queryBooleanGraphicsDeviceCap(\"hasCubeMapSupport\")"), 1.0f);
    EXPECT_EQ(Eval("queryBooleanGraphicsDeviceCap(\"hasUByte4VertexType\")"), 0.0f);
    EXPECT_EQ(Eval("queryIntegerGraphicsDeviceCap(\"numSimultaneousRTs\")"), 0.0f);
    // The boolean and integer functions have separate name lists, so an integer capability is
    // unknown to the boolean one.
    EXPECT_EQ(Error("queryBooleanGraphicsDeviceCap(\"numSimultaneousRTs\")"), "Unknown enum 'numSimultaneousRTs'");
}

}  // namespace
