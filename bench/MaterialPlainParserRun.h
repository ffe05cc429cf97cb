#pragma once
// What the material parser does for one material, done by hand on the plain command parser:
// the reference the material benchmarks measure their own paths against.
#include "framework/script/KRCommandParser.h"
#include "scenegraph/api/IMaterialDefinition.h"

#include <string>

// Enters the material's namespace, sets "currentMaterialName" and each property as a
// variable, runs "create <material type>()" and leaves the namespace.
inline void KRBenchRunMaterialOnPlainParser(cKRCommandParser* parser, cIMaterialDefinition* material) {
    parser->EnterNamespace(material->GetName());
    parser->SetVariable("currentMaterialName", material->GetName());
    for (uint32_t i = 0; i < material->GetPropertyCount(); ++i) {
        const char *name = nullptr, *value = nullptr;
        material->GetProperty(i, &name, &value);
        parser->SetVariable(name, value);
    }
    parser->ParseLine((std::string("create ") + material->GetMaterialType() + "()").c_str());
    parser->LeaveNamespace();
}
