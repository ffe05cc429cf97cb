#pragma once
// Material definitions read and written straight through the persist serializer, from the
// records of the Python encoder (scenegraph/tests/sgrecord.py); a segment whose key
// converter reports a chosen group to the reader.
#include "materials/tests/TextureTestSupport.h"

#include "framework/com/KRCOMDirector.h"
#include "framework/files/KRMemoryStream.h"
#include "materials/KRMaterialsLibrary.h"
#include "materials/definitions/MaterialDefinition.h"
#include "resdb/managers/KRResKeyMapping.h"
#include "resdb/persist/KRPersistCOMDirector.h"
#include "resdb/persist/KRPersistSerializer.h"
#include "resdb/tests/MemorySegment.h"
#include "resdb/tests/MemoryTestRecord.h"
#include "scenegraph/persist/KRSceneGraphCOMDirector.h"
#include "scenegraph/tests/HexBytes.h"
#include "scenegraph/tests/PythonScript.h"

#include <string>
#include <vector>

namespace materialtest {

using sgtest::Bytes;
using sgtest::FromHex;

// Keys unchanged; the group the reader is told the record belongs to.
class GroupConverter final : public cIKRResKeyConverter {
public:
    explicit GroupConverter(uint32_t group) : mGroup(group) {}
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return ++mRefCount; }
    uint32_t Release() override {
        const uint32_t left = --mRefCount;
        if (left == 0) delete this;
        return left;
    }
    bool ToStoredKey(const cKRResKey& in, cKRResKey& out) override {
        out = in;
        return true;
    }
    bool FromStoredKey(const cKRResKey& in, cKRResKey& out) override { return ToStoredKey(in, out); }
    uint32_t GetGroupValue() override { return mGroup; }
    void SetGroupValue(uint32_t group) override { mGroup = group; }

private:
    uint32_t mGroup;
    uint32_t mRefCount = 0;
};

// The encoder's record of a definition (entries "P:name=value", "T:name", "bad=...").
inline Bytes DefinitionRecord(uint32_t version, const char* name, const char* type, std::vector<std::string> entries) {
    std::vector<std::string> arguments{"txmt", "wood_txmt", std::to_string(version), name, type};
    arguments.insert(arguments.end(), entries.begin(), entries.end());
    return FromHex(RunTestScript("sgrecord.py", arguments));
}

class MaterialFixture : public texturetest::TextureFixture {
protected:
    void SetUp() override {
        TextureFixture::SetUp();
        static const bool linked = [] {
            KRLinkMaterialsLibrary();
            KRGetCOMDirector()->AddDirector(GetKRPersistCOMDirector());
            KRGetCOMDirector()->AddDirector(GetKRSceneGraphCOMDirector());
            return true;
        }();
        ASSERT_TRUE(linked);
    }
    // Adds the scene-graph system to the framework (started with the services). Its stop
    // shuts the process's texture manager down, which drops the white texture for good.
    void AddSceneGraphSystem() { ASSERT_TRUE(GetKRSceneGraphCOMDirector()->OnStart(mFrameWork->GetCOM())); }

    static cKRAutoRef<cMaterialDefinition> NewDefinition() {
        cKRAutoRef<cMaterialDefinition> definition(new cMaterialDefinition);
        return definition;
    }
    // Reads the record into the definition as one of the group; false when refused.
    static bool ReadInto(cMaterialDefinition* definition, const Bytes& record, uint32_t group = 0) {
        cKRAutoRef<cIKRPersistInputSerializer> reader;
        EXPECT_TRUE(KRCreateInstance(cKRPersistInputSerializer::kCLSID, reader.Receive()));
        if (!reader) return false;
        cKRAutoRef<cMemoryTestRecord> stream(new cMemoryTestRecord(1, record));
        stream->Release();  // the record starts with a count of its own
        cKRAutoRef<MemorySegment> segment(new MemorySegment);
        segment->converter = new GroupConverter(group);
        definition->SetKey({cMaterialDefinition::kCLSID, group ? group : 0x1c0532fau, 1, 0});
        return reader->ReadGraph(static_cast<cISGResource*>(definition), stream->GetIStream(), segment.Get());
    }
    // The definition's record as written now.
    static Bytes Written(cMaterialDefinition* definition) {
        cKRAutoRef<cIKRPersistOutputSerializer> writer;
        EXPECT_TRUE(KRCreateInstance(cKRPersistOutputSerializer::kCLSID, writer.Receive()));
        cKRAutoRef<cKRMemoryStream> out(new cKRMemoryStream);
        if (!writer || !writer->WriteGraph(static_cast<cISGResource*>(definition), out->GetOStream(), nullptr))
            return {};
        return Bytes(out->GetData(), out->GetData() + out->GetSize());
    }
    static std::vector<std::string> PropertyTexts(cIMaterialDefinition* d) {
        std::vector<std::string> texts;
        for (uint32_t i = 0; i < d->GetPropertyCount(); ++i) {
            const char *name = nullptr, *value = nullptr;
            d->GetProperty(i, &name, &value);
            texts.push_back(std::string(name) + "=" + value);
        }
        return texts;
    }
    static std::vector<std::string> TextureTexts(cIMaterialDefinition* d) {
        std::vector<std::string> texts;
        for (uint32_t i = 0; i < d->GetTextureCount(); ++i) texts.push_back(d->GetTextureName(i));
        return texts;
    }
};

}  // namespace materialtest
