/*
 * Checks the message object and its streamable wrapper. A message holds a type, data fields and
 * object fields, with a presence bit for those that are set; the wrapper writes them to a memory
 * stream and reads them back into a fresh message. The stream tests compare exact bytes, make a
 * full round trip, and then feed in class ids, short streams and deep nesting that Read must
 * refuse. Helpers at the top create the objects and a probe that reports its own destruction.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "framework/com/KRAutoRef.h"
#include "framework/files/KRMemoryStream.h"
#include "framework/text/KRMessage2.h"
#include "framework/text/KRMessage2Ext.h"
#include "framework/text/KRString.h"

namespace {

// Create hands out an object whose count is still zero, as the last test shows, so the result goes
// straight into a reference holder.
cKRAutoRef<cIKRMessage2> NewMessage(uint32_t type = 0) {
    cKRAutoRef<cIKRMessage2> message(static_cast<cIKRMessage2*>(cKRMessage2::Create()));
    message->SetType(type);
    return message;
}

cKRAutoRef<cKRMessage2Ext> NewExt() {
    // The downcast from the plain interface pointer goes through cIKRMessage2Ext, which fixes the
    // base path it follows to the class.
    return cKRAutoRef<cKRMessage2Ext>(static_cast<cKRMessage2Ext*>(static_cast<cIKRMessage2Ext*>(cKRMessage2Ext::Create())));
}

// A counted object that notes its end.
struct Probe final : cIKRUnknown {
    // Starts at zero, so the message that stores the probe becomes its sole owner and destroys it
    // on letting go.
    std::atomic<int> refs{0};
    bool* gone;
    explicit Probe(bool* flag) : gone(flag) {}
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return uint32_t(++refs); }
    uint32_t Release() override {
        if (--refs == 0) {
            *gone = true;
            // The count is a member and is gone after this, so the return below uses a literal 0.
            delete this;
            return 0;
        }
        return uint32_t(refs.load());
    }
};

// Copies the content, so the result stays valid after the stream is destroyed.
std::vector<uint8_t> Bytes(cKRMemoryStream& stream) {
    return std::vector<uint8_t>(stream.GetData(), stream.GetData() + stream.GetSize());
}

TEST(KRMessage2, PresenceBitsFollowTheFields) {
    auto m = NewMessage();
    // Setting type 0 counts as having no type, so the presence bits stay empty.
    m->SetType(0);
    EXPECT_EQ(static_cast<cKRMessage2*>(m.Get())->GetPresenceBits(), 0);
    m->SetType(5);
    m->SetData2(-1);
    EXPECT_TRUE(m->HasData2());
    EXPECT_FALSE(m->HasData1());
    EXPECT_EQ(m->GetData2(), 0xFFFFFFFFu);

    bool gone = false;
    auto* probe = new Probe(&gone);
    m->SetObject1(probe);
    EXPECT_TRUE(m->HasObject1());
    EXPECT_EQ(probe->refs, 1);
    m->SetObject1(nullptr);
    EXPECT_FALSE(m->HasObject1());
    EXPECT_TRUE(gone);
}

TEST(KRMessage2, CreateSameTypeCopiesOnlyTheType) {
    auto m = NewMessage(5);
    m->SetData1(3u);
    m->SetData4(4u);
    cKRAutoRef<cIKRMessage2> copy;
    // Asks for the interface by id; an id the message does not know makes the call fail, as
    // checked further down.
    ASSERT_TRUE(m->CreateSameType(cIKRMessage2::kIID, copy.ReceiveVoid()));
    EXPECT_EQ(copy->GetType(), 5u);
    EXPECT_TRUE(copy->IsSameType(m));
    EXPECT_FALSE(copy->HasData1());
    EXPECT_FALSE(copy->HasData4());
    cKRAutoRef<cIKRUnknown> none;
    EXPECT_FALSE(m->CreateSameType(0x12345678, none.ReceiveVoid()));
    auto bigger = NewMessage(6);
    EXPECT_TRUE(m->IsTypeLess(bigger));
    EXPECT_FALSE(bigger->IsTypeLess(m));
}

TEST(KRMessage2Ext, StreamFormBytes) {
    struct Case {
        uint32_t type;
        std::vector<uint8_t> expected;
    };
    // The first byte holds the presence bits, 0x10 for data 4 and 0x01 for a type other than 0.
    // The type follows as four bytes, low byte first, and is written even when it is 0 and its bit
    // is clear. Data 4 comes last, so 0x11223344 appears as 44 33 22 11.
    for (const Case& c : {Case{5, {0x11, 5, 0, 0, 0, 0x44, 0x33, 0x22, 0x11}},
                          Case{0, {0x10, 0, 0, 0, 0, 0x44, 0x33, 0x22, 0x11}}}) {
        auto ext = NewExt();
        ext->GetMessage()->SetType(c.type);
        ext->GetMessage()->SetData4(0x11223344u);
        cKRMemoryStream stream;
        ASSERT_TRUE(ext->Write(&stream));
        EXPECT_EQ(Bytes(stream), c.expected) << c.type;
    }
}

TEST(KRMessage2Ext, RoundTripRestoresDataStringAndNestedMessageButNotObject2) {
    auto ext = NewExt();
    cIKRMessage2* m = ext->GetMessage();
    m->SetType(0x4000);
    m->SetData1(1u);
    m->SetData3(3u);
    m->SetData4(4u);
    cKRAutoRef<cKRString> text(new cKRString("héllo"));
    m->SetObject1(static_cast<cIKRString*>(text.Get()));
    bool probeGone = false;
    // The probe refuses every interface, yet Write below still succeeds: object 2 is left out of
    // the stream and does not make it fail.
    m->SetObject2(new Probe(&probeGone));
    auto inner = NewExt();
    inner->GetMessage()->SetType(77);
    inner->GetMessage()->SetData2(2u);
    m->SetObject3(static_cast<cIKRMessage2Ext*>(inner.Get()));

    cKRMemoryStream stream;
    ASSERT_TRUE(ext->Write(&stream));

    auto back = NewExt();
    ASSERT_TRUE(back->Read(&stream));
    cIKRMessage2* r = back->GetMessage();
    EXPECT_EQ(r->GetType(), 0x4000u);
    EXPECT_TRUE(r->HasData1());
    EXPECT_FALSE(r->HasData2());
    EXPECT_EQ(r->GetData3(), 3u);
    EXPECT_EQ(r->GetData4(), 4u);
    EXPECT_FALSE(r->HasObject2());
    cKRAutoRef<cIKRString> restored;
    ASSERT_TRUE(r->QueryObject1(cIKRString::kIID, restored.ReceiveVoid()));
    EXPECT_STREQ(restored->CStr(), "héllo");
    // Read builds a new string with equal text; it does not share the one that was written.
    EXPECT_NE(restored.Get(), static_cast<cIKRString*>(text.Get()));
    cKRAutoRef<cIKRMessage2> nested;
    ASSERT_TRUE(r->QueryObject3(cIKRMessage2::kIID, nested.ReceiveVoid()));
    EXPECT_EQ(nested->GetType(), 77u);
    EXPECT_EQ(nested->GetData2(), 2u);
    // The written message still holds its probe, so writing has not released object 2.
    EXPECT_FALSE(probeGone);
}

// Hand-made stream: presence bits with object 3, a type, and a class id.
void WriteHeaderWithObject3(cKRMemoryStream& stream, uint32_t classId) {
    stream.WriteUint8(kKRMessage2HasType | kKRMessage2HasObject3);
    stream.WriteUint32(9);
    stream.WriteUint32(classId);
}

TEST(KRMessage2Ext, ReadRefusesClassesNotRegisteredAsStreamable) {
    // The first id belongs to a real message class, which shows that having a class id is not
    // enough: Read creates only classes registered as streamable.
    for (uint32_t classId : {uint32_t(cKRMessage2::kCLSID), 0x04063236u, 0xdeadbeefu}) {
        cKRMemoryStream stream;
        WriteHeaderWithObject3(stream, classId);
        stream.WriteUint32(0);  // bytes an object might have read
        auto ext = NewExt();
        EXPECT_FALSE(ext->Read(&stream)) << std::hex << classId;
        EXPECT_FALSE(ext->GetMessage()->HasObject3());
    }
    EXPECT_FALSE(KRIsStreamableMessageClass(0xdeadbeef));
    EXPECT_TRUE(KRIsStreamableMessageClass(cKRMessage2Ext::kCLSID));
}

TEST(KRMessage2Ext, ReadFailsCleanlyOnShortAndDeeplyNestedStreams) {
    auto ext = NewExt();
    ext->GetMessage()->SetType(1);
    ext->GetMessage()->SetData1(1u);
    ext->GetMessage()->SetData4(4u);
    cKRMemoryStream full;
    ext->Write(&full);
    std::vector<uint8_t> bytes = Bytes(full);
    // Tries every length from empty to one byte short, so the stream ends once at each point
    // inside each field.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        cKRMemoryStream shortStream;
        shortStream.WriteBytes(bytes.data(), uint32_t(cut));
        auto back = NewExt();
        EXPECT_FALSE(back->Read(&shortStream)) << cut;
    }

    cKRMemoryStream deep;
    // Each header announces another message nested in the one before it, 1000 levels with no
    // innermost end. Read has to answer false and not run out of stack.
    for (int i = 0; i < 1000; ++i) WriteHeaderWithObject3(deep, cKRMessage2Ext::kCLSID);
    auto back = NewExt();
    EXPECT_FALSE(back->Read(&deep));
}

TEST(KRMessage2Ext, CountIsSharedByAllInterfaces) {
    cIKRUnknown* object = cKRMessage2Ext::Create();
    cIKRStreamable* streamable = nullptr;
    ASSERT_TRUE(KRQueryInterface(object, &streamable));
    cIKRMessage2* message = nullptr;
    ASSERT_TRUE(KRQueryInterface(object, &message));
    // The two queries took the only two references, and both interfaces share one count, so the
    // releases answer 1 and then 0. The pointer from Create carries no reference and is dangling
    // after the second.
    EXPECT_EQ(streamable->Release(), 1u);
    EXPECT_EQ(message->Release(), 0u);  // the whole object ends here
}

}  // namespace
