// The geometry-builder base: who hears a builder's broadcasts, its queries, its interface
// answers and its event descriptions.
#include "framework/com/KRConnectionRegistry.h"
#include "geometry/builders/GeometryBuilder.h"
#include "geometry/tests/GeometryTestSupport.h"

#include <string>
#include <vector>

using namespace geomtest;

namespace {

// Notes every message it hears, with who sent it.
class Listener final : public cKRConnectable {
public:
    Listener(std::vector<std::string>* log, const char* name) : mLog(log), mName(name) {}
    void HandleMessage(uint32_t id, uintptr_t word, void* data, cIKRConnectable* source) override {
        // Connection-change notices are kept out, so the tests can compare the whole log with the
        // broadcasts they expect. An entry reads as the name, the id and, when a source came
        // along, " from".
        if (id != kKRMsgConnectionChanged) mLog->push_back(mName + " " + std::to_string(id) + (source ? " from" : ""));
        cKRConnectable::HandleMessage(id, word, data, source);
    }
    // Says yes to every query, so the result of BroadcastQuery tells whether a listener's answer
    // counted. With only an owner set the test expects false, although the owner is a Listener
    // too; once one is connected it expects true.
    bool HandleQuery(uint32_t, uintptr_t, void*) override { return true; }

private:
    std::vector<std::string>* mLog;
    std::string mName;
};

class ProbeBuilder final : public cGeometryBuilder {
public:
    explicit ProbeBuilder(bool* destroyed = nullptr) : mDestroyed(destroyed) {}
    void BuildGeometry(cIGeometryDataContainer*) override {}
    const char* GetName() override { return "ProbeBuilder"; }
    void Changed() { NotifyChanged(); }

private:
    // Private, so that a probe goes away through Release and not by a plain delete or at the end
    // of a scope. The flag is written here, so the bool handed to the constructor must outlive the
    // builder.
    ~ProbeBuilder() override {
        if (mDestroyed) *mDestroyed = true;
    }
    bool* mDestroyed;
};

class BuilderTest : public GeometryFixture {
protected:
    void SetUp() override {
        GeometryFixture::SetUp();
        // Comes after the base SetUp, because the framework that takes the service has to exist
        // first.
        ASSERT_TRUE(mFrameWork->AddSystemService(new cKRConnectionRegistry));
    }
    std::vector<std::string> log;
};

const std::string kBuild = std::to_string(kGeometryMsgBuildGeometry);

// Without connections only the owner hears; with one, the owner first, then the listener.
TEST_F(BuilderTest, OwnerHearsFirstThenConnectedListeners) {
    cKRAutoRef<ProbeBuilder> builder(new ProbeBuilder);
    builder->Changed();
    EXPECT_TRUE(log.empty());
    cKRAutoRef<Listener> owner(new Listener(&log, "owner"));
    cKRAutoRef<Listener> listener(new Listener(&log, "listener"));
    builder->SetOwner(owner.Get());
    builder->Changed();
    EXPECT_EQ(log, (std::vector<std::string>{"owner " + kBuild + " from"}));
    EXPECT_FALSE(builder->BroadcastQuery(kGeometryMsgBuildGeometry, 0, nullptr));
    log.clear();
    builder->Connect(kGeometryMsgBuildGeometry, listener.Get(), kGeometryMsgBuildGeometry);
    EXPECT_TRUE(builder->HasConnections());
    builder->Changed();
    EXPECT_EQ(log, (std::vector<std::string>{"owner " + kBuild + " from", "listener " + kBuild + " from"}));
    EXPECT_TRUE(builder->BroadcastQuery(kGeometryMsgBuildGeometry, 0, nullptr));
    // Connect and Disconnect get the same three values. With the owner cleared as well, no one is
    // left to hear the last Changed, so the cleared log must stay empty.
    builder->Disconnect(kGeometryMsgBuildGeometry, listener.Get(), kGeometryMsgBuildGeometry);
    builder->SetOwner(nullptr);
    log.clear();
    builder->Changed();
    EXPECT_TRUE(log.empty());
}

TEST_F(BuilderTest, InterfaceAnswers) {
    bool destroyed = false;
    cKRAutoRef<ProbeBuilder> builder(new ProbeBuilder(&destroyed));
    const struct {
        uint32_t iid;
        bool answered;
        bool referenced;
    } cases[] = {{cIKRSerializable::kIID, true, true},          {cIGeometryBuilder::kIID, true, true},
                 {1, true, true},                                {cIKRConnectable::kIID, true, true},
                 {cIKRConnectable::kIdentityIID, true, false},  {cIGeometryDataContainer::kIID, false, false}};
    for (const auto& c : cases) {
        void* out = nullptr;
        const uint32_t before = builder->GetRefCount();
        // The pointer starts at null in each round, so a refused id must also leave it null.
        EXPECT_EQ(builder->QueryInterface(c.iid, &out), c.answered) << std::hex << c.iid;
        EXPECT_EQ(out != nullptr, c.answered) << std::hex << c.iid;
        EXPECT_EQ(builder->GetRefCount(), before + (c.referenced ? 1 : 0)) << std::hex << c.iid;
        // Gives back the reference the answer added, so the next row starts from the same count.
        // The identity answer adds none, and a Release there would take the one that the test's
        // own pointer holds.
        if (c.referenced) builder->Release();
    }
    // The test's pointer is the last holder if every answer was balanced; a reference left over in
    // the loop would keep the flag false.
    builder.Reset();
    EXPECT_TRUE(destroyed);
}

// The class attribute table: the process-wide events and "BuildGeometry".
TEST_F(BuilderTest, DescribesBuildGeometry) {
    cKRAutoRef<ProbeBuilder> builder(new ProbeBuilder);
    EXPECT_EQ(builder->GetAttributeInfoCount(), GetEventTypeTable().size() + 1);
    sKREventType found;
    builder->FindAttributeInfo(&found, kGeometryMsgBuildGeometry);
    EXPECT_STREQ(found.name, "BuildGeometry");
    EXPECT_EQ(found.parameterCount, 2u);
    EXPECT_EQ(found.parameterKind, 1u);
    EXPECT_EQ(found.parameterType, kKRTypeEmptyValue);
    EXPECT_EQ(found.parameterSize, 8u);
    // The same struct is used again, so an unknown id must overwrite the earlier answer with id 0
    // and an empty name, not leave "BuildGeometry" standing.
    builder->FindAttributeInfo(&found, 0x12345678);
    EXPECT_EQ(found.id, 0u);
    EXPECT_STREQ(found.name, "");
}

}  // namespace
