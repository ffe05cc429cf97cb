#pragma once
// A material fixture with the scene graph's material parser made by class id and started,
// its trace written to a memory stream the test reads back.
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/files/KRMemoryStream.h"
#include "materials/parser/KRSceneGraphMaterialParser.h"
#include "materials/tests/MaterialTestSupport.h"

#include <string>

namespace materialtest {

class MaterialParserFixture : public MaterialFixture {
protected:
    void SetUp() override {
        MaterialFixture::SetUp();
        cIKRSceneGraphMaterialParser* made = nullptr;
        ASSERT_TRUE(KRCreateInstance(cKRSceneGraphMaterialParser::kCLSID, &made));
        parser = static_cast<cKRSceneGraphMaterialParser*>(made->GetCommandParser());
        made->Release();
        ASSERT_TRUE(parser->Init(true));
        parser->SetTraceStream(trace->GetOStream());
    }
    // What the scripts traced since the last call.
    std::string TakeTrace() {
        std::string text(reinterpret_cast<const char*>(trace->GetData()), trace->GetSize());
        trace->Reset();
        return text;
    }

    cKRAutoRef<cKRSceneGraphMaterialParser> parser;
    cKRAutoRef<cKRMemoryStream> trace{new cKRMemoryStream};
};

}  // namespace materialtest
