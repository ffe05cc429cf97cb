/*
 * Tests how an object base describes the messages it knows and how it behaves with nothing
 * connected. A small subclass swaps in the table of a chosen class, and the descriptions are then
 * read back by count, by walking a cursor and by looking up an id. The class tables are shared by
 * the whole process and can be changed by registering, so a test that alters one has to put it
 * back.
 */
#include "graphics/base/KRGraphic4Messages.h"
#include "graphics/base/KRGraphic4ObjectBase.h"

#include "framework/com/KRAutoRef.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using tTableFunction = const cKREventTypeTable& (*)(uint32_t, const sKREventType&);

// An object base that answers from a chosen class table (null: the process-wide one).
class TableObject : public nKRGraphic4::cObjectBase {
public:
    explicit TableObject(tTableFunction table) : mTable(table) {}

protected:
    const cKREventTypeTable& GetEventTable() override {
        // Id 0 with an empty description fetches the table without adding to it: the id lists
        // expected below contain no 0. A null function falls back to the table of cKRConnectable.
        return mTable ? mTable(0, {}) : cKRConnectable::GetEventTable();
    }

private:
    tTableFunction mTable;
};

std::vector<uint32_t> WalkIds(cIKRConnectable* object) {
    cKREventTypeRange range = object->GetAttributeInfos();
    std::vector<uint32_t> ids;
    // The walk moves a clone, so range.first keeps its position. The end is compared before
    // reading, which makes an empty range give an empty vector.
    for (cKRAutoRef<cKREventTypeCursor> at(range.first->Clone()); !at->IsSamePosition(*range.end); at->Next())
        ids.push_back(at->Get().id);
    return ids;
}

TEST(ObjectBase, EachClassTableListsTheBaseAndItsOwnMessagesAscending) {
    struct Case {
        const char* name;
        tTableFunction table;
        std::vector<uint32_t> ids;
    };
    const Case cases[] = {
        {"object base", nullptr, {0x5b51e806, 0xe9dd42cf}},
        {"2D drawing", nKRGraphic4::RegisterDraw2DEventType, {0x5b51e806, 0xca7ccbbc, 0xe9dd42cf}},
        {"application", nKRGraphic4::RegisterAppEventType, {0x5b51e806, 0xca7ccbbc, 0xe9dd42cf}},
        {"input",
         nKRGraphic4::RegisterInputServiceEventType,
         {0x1b637474, 0x1b637482, 0x2b5745f8, 0x5b51e806, 0x5b63748b, 0xca7ccbbc, 0xe9dd42cf}},
    };
    for (const Case& c : cases) {
        cKRAutoRef<TableObject> object(new TableObject(c.table));
        EXPECT_EQ(object->GetAttributeInfoCount(), c.ids.size()) << c.name;
        EXPECT_EQ(WalkIds(object), c.ids) << c.name;
    }
}

TEST(ObjectBase, FindAttributeInfoCopiesTheDescriptionOrTheEmptyOne) {
    cKRAutoRef<TableObject> object(new TableObject(nKRGraphic4::RegisterInputServiceEventType));
    sKREventType info;
    object->FindAttributeInfo(&info, nKRGraphic4::kMsgMouseEvent);
    EXPECT_STREQ(info.name, "MouseEvent");
    EXPECT_EQ(info.parameterType, 0xfb637610u);
    EXPECT_EQ(info.parameterCount, 1u);
    EXPECT_EQ(info.parameterKind, 2u);
    EXPECT_EQ(info.parameterSize, 4u);
    object->FindAttributeInfo(&info, kKRMsgAttributeInfosUpdated);
    EXPECT_EQ(info.parameterSize, 12u);

    // Each field gets a non-zero value first, so a lookup that left one untouched would fail the
    // checks below.
    info = {7, "x", 1, 2, 3, 4};
    object->FindAttributeInfo(&info, 0xdeadbeef);
    EXPECT_EQ(info.id, 0u);
    ASSERT_NE(info.name, nullptr);
    EXPECT_STREQ(info.name, "");
    // The OR is 0 only if all four fields are 0.
    EXPECT_EQ(info.parameterCount | info.parameterType | info.parameterKind | info.parameterSize, 0u);
}

TEST(ObjectBase, RegisteringAnIdAgainReplacesItsDescription) {
    // The size is taken before registering, because replacing a description must not add an entry.
    size_t before = nKRGraphic4::RegisterDraw2DEventType(0, {}).size();
    sKREventType wider = nKRGraphic4::kEventCurrentDevice;
    wider.parameterSize = 8;
    const cKREventTypeTable& table = nKRGraphic4::RegisterDraw2DEventType(wider.id, wider);
    EXPECT_EQ(table.size(), before);
    EXPECT_EQ(table.at(wider.id).parameterSize, 8u);
    // Restores the usual description, since the table outlives this test. The reference taken
    // above sees the change, which shows that registering edits the same table in place: the size
    // goes from 4 to 8 and back to 4.
    nKRGraphic4::RegisterDraw2DEventType(wider.id, nKRGraphic4::kEventCurrentDevice);
    EXPECT_EQ(table.at(wider.id).parameterSize, 4u);
}

TEST(ObjectBase, WithoutConnectionsNothingIsSentAndQueriesAnswerNo) {
    cKRAutoRef<TableObject> object(new TableObject(nullptr));
    EXPECT_FALSE(object->HasConnections());
    object->BroadcastMessage(nKRGraphic4::kMsgKeyEvent, 1, nullptr);
    EXPECT_FALSE(object->BroadcastQuery(nKRGraphic4::kMsgKeyEvent, 1, nullptr));
    EXPECT_FALSE(object->HandleQuery(nKRGraphic4::kMsgKeyEvent, 1, nullptr));
    // Identity without a reference; the interfaces with one.
    void* identity = nullptr;
    ASSERT_TRUE(object->QueryInterface(cIKRConnectable::kIdentityIID, &identity));
    EXPECT_EQ(object->GetRefCount(), 1u);
    void* connectable = nullptr;
    ASSERT_TRUE(object->QueryInterface(cIKRConnectable::kIID, &connectable));
    EXPECT_EQ(identity, connectable);
    // The interface query raised the count from 1 to 2, so this release answers 1 and leaves the
    // reference held by the smart pointer.
    EXPECT_EQ(object->Release(), 1u);
}

}  // namespace
