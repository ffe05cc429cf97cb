#pragma once
// Material lines run inside an open shader block's pass (or a default state) on the
// stand-in device, the blocks left open so that a test can look at what they built: the
// pass's render-state records and controllers, or the message a line raised.
#include "framework/script/KRCommandError.h"
#include "graphics/state/KRGraphic4StateValue.h"
#include "materials/shaders/KRShaderDescription.h"
#include "materials/tests/MaterialScriptFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace materialtest {

class MaterialStateFixture : public MaterialScriptFixture {
protected:
    // Line by line: the blocks stay open.
    void RunLines(const std::string& text) {
        size_t start = 0;
        while (start < text.size()) {
            const size_t end = text.find('\n', start);
            parser->ParseLine(text.substr(start, end - start).c_str());
            start = end == std::string::npos ? text.size() : end + 1;
        }
    }
    // Opens "material / shader / pass [switches]" and runs the lines in the pass.
    void RunInPass(const std::string& lines, const char* passSwitches = "") {
        parser->SetMode(cKRSceneGraphMaterialParser::kModeCreatingShader);
        RunLines(std::string("material\n shader\n  pass ") + passSwitches + "\n" + lines);
    }
    // The same where no line may raise: a message is a test failure.
    void InPass(const std::string& lines, const char* passSwitches = "") {
        try {
            RunInPass(lines, passSwitches);
        } catch (const nKRCommandParser::cError& error) {
            ADD_FAILURE() << lines << " raised: " << error.GetMessage();
        }
    }
    const cKRShaderPassDescription& Pass() { return parser->GetShaderSet()->GetDescription().passes.at(0); }
    // The pass's records of the kind, in order.
    std::vector<const nKRGraphic4::cStateValue*> Records(uint8_t kind) {
        std::vector<const nKRGraphic4::cStateValue*> out;
        const auto& states = Pass().passStates;
        for (uint32_t r = 0; r < states.GetCount(); ++r)
            if (states.GetAt(r)->GetKind() == kind) out.push_back(states.GetAt(r));
        return out;
    }
    // The only record of the state class in the pass (null when not exactly one).
    template <class T>
    const T* One() {
        const std::vector<const nKRGraphic4::cStateValue*> found = Records(T::kKind);
        return found.size() == 1 ? static_cast<const T*>(found[0]) : nullptr;
    }
    std::vector<cIShaderController*> Controllers() {
        std::vector<cIShaderController*> out;
        for (const auto& c : Pass().passControllers) out.push_back(c.Get());
        return out;
    }
    // The message the lines raise in a pass ("" when none); the parser is reset after.
    std::string ErrorOf(const std::string& lines, const char* passSwitches = "") {
        std::string message;
        try {
            RunInPass(lines, passSwitches);
        } catch (const nKRCommandParser::cError& error) {
            message = error.GetMessage();
        }
        Reset();
        return message;
    }
    void Reset() {
        parser->RecoverAfterError();
        parser->SetShaderSet(nullptr);
        parser->BlockState() = sKRMaterialBlockState{};
        parser->SetMode(cKRSceneGraphMaterialParser::kModeTopLevel);
    }
};

}  // namespace materialtest
