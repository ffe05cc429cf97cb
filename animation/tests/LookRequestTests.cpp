/*
 * Checks how a cAnimResourcePlayerNode is saved, loaded and set up, with memory streams in place
 * of files. One helper turns a node into bytes, another feeds a chosen number of bytes back to
 * Read, and a third writes a record of a given version field by field. The bytes a node writes
 * also stand for its state: after a refused read they must equal those of a fresh node. What is
 * not persisted has to be checked through the getters.
 */
#include "animation/nodes/AnimPlayerNode.h"
#include "animation/nodes/AnimResourcePlayerNode.h"
#include "framework/files/KRMemoryStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

cKRAutoRef<cAnimResourcePlayerNode> LookRequest() {
    return cKRAutoRef<cAnimResourcePlayerNode>(
        static_cast<cAnimResourcePlayerNode*>(static_cast<cIAnimNode*>(cAnimResourcePlayerNode::Create())));
}

// The bytes are copied out because the stream goes away with the function. The check on Write is
// non-fatal, so a failed write marks the test and still returns what the stream holds.
std::vector<uint8_t> LookBytes(cIAnimNode* node) {
    cKRAutoRef<cKRMemoryStream> stream(new cKRMemoryStream);
    EXPECT_TRUE(node->Write(stream->GetOStream()));
    return std::vector<uint8_t>(stream->GetData(), stream->GetData() + stream->GetSize());
}

// Puts only the first length bytes into the stream, so a test can cut a record short anywhere; 0
// gives an empty stream, and length must not exceed bytes.size().
bool LookRead(cIAnimNode* node, const std::vector<uint8_t>& bytes, size_t length) {
    cKRAutoRef<cKRMemoryStream> stream(new cKRMemoryStream);
    stream->GetOStream()->WriteBytes(bytes.data(), uint32_t(length));
    return node->Read(stream->GetIStream());
}

// A record of the version by hand: the header, a player part, then the look's fields.
std::vector<uint8_t> LookRecord(uint32_t version, float lookSpeed, float returnSpeed, int32_t keep) {
    cKRAutoRef<cKRMemoryStream> stream(new cKRMemoryStream);
    cIKROStream* out = stream->GetOStream();
    // The class id fills the first four bytes, so the version starts at offset 4, where the
    // round-trip test checks and patches it.
    out->WriteUint32(cAnimResourcePlayerNode::kCLSID);
    out->WriteUint32(version);
    cKRAutoRef<cIAnimNode> player(static_cast<cIAnimNode*>(cAnimPlayerNode::Create()));
    player->SetPriority(6);
    player->Write(out);
    // The name is a length byte and then its characters, without a closing NUL.
    out->WriteUint8(5);
    out->WriteBytes("chair", 5);
    if (version == 2)
        for (float skipped : {7.0f, 8.0f, 9.0f}) out->WriteFloat(skipped);
    out->WriteFloat(lookSpeed);
    if (version >= 5) out->WriteFloat(returnSpeed);
    out->WriteInt32(250);
    out->WriteInt32(9902);
    out->WriteInt32(1500);
    if (version >= 4) out->WriteInt32(keep);
    return std::vector<uint8_t>(stream->GetData(), stream->GetData() + stream->GetSize());
}

// Versions 2 to 5: version 2 skips three floats, versions before 5 copy the look speed
// into the return speed, version 3 has no keep-looking flag (the flag stays as it was).
TEST(LookRequest, ReadsEveryVersion) {
    struct Case {
        uint32_t version;
        float returnSpeed;
        bool keep;
    };
    for (const Case& c : {Case{2, 1.5f, true}, Case{3, 1.5f, true}, Case{4, 1.5f, false}, Case{5, 0.75f, false}}) {
        SCOPED_TRACE(c.version);
        cKRAutoRef<cAnimResourcePlayerNode> node = LookRequest();
        // The flag starts true and the record carries 0, so false afterwards proves it was read;
        // that happens from version 4 on.
        node->SetKeepLooking(true);
        const std::vector<uint8_t> record = LookRecord(c.version, 1.5f, 0.75f, 0);
        ASSERT_TRUE(LookRead(node, record, record.size()));
        EXPECT_STREQ(node->GetLookTargetName(), "chair");
        EXPECT_EQ(node->GetLookSpeed(), 1.5f);
        EXPECT_EQ(node->GetReturnSpeed(), c.returnSpeed);
        EXPECT_EQ(node->GetReservedTime(), 250);
        EXPECT_EQ(node->GetLookState(), 9902);
        EXPECT_EQ(node->GetHoldTime(), 1500);
        EXPECT_EQ(node->GetKeepLooking(), c.keep);
        // The priority lies in the nested player part, so 6 shows that this part was read too.
        EXPECT_EQ(node->GetPriority(), 6);
    }
}

// Written as version 5 and read back the same; a stream that ends early, or of a version
// outside 2 to 5, changes nothing.
TEST(LookRequest, RoundTripsAndDamagedStreamsChangeNothing) {
    cKRAutoRef<cAnimResourcePlayerNode> node = LookRequest();
    node->SetLookTargetName("lamp");
    node->SetLookSpeed(1.25f);
    node->SetReturnSpeed(0.5f);
    node->SetKeepLooking(true);
    node->SetHoldTime(kAnimTimeMax);
    node->SetPriority(3);
    node->SetBodyTwist(true);
    const std::vector<uint8_t> bytes = LookBytes(node);
    // Low byte of the little-endian version.
    EXPECT_EQ(bytes[4], 5);
    cKRAutoRef<cAnimResourcePlayerNode> copy = LookRequest();
    ASSERT_TRUE(LookRead(copy, bytes, bytes.size()));
    EXPECT_EQ(LookBytes(copy), bytes);
    EXPECT_FALSE(copy->GetBodyTwist()) << "not persisted";
    // The state every refused read must leave behind. The loop below tries each length from 0 to
    // one byte short of the whole record.
    const std::vector<uint8_t> fresh = LookBytes(LookRequest());
    for (size_t length = 0; length < bytes.size(); ++length) {
        cKRAutoRef<cAnimResourcePlayerNode> target = LookRequest();
        EXPECT_FALSE(LookRead(target, bytes, length)) << length;
        EXPECT_EQ(LookBytes(target), fresh) << length;
    }
    for (uint32_t version : {1u, 6u}) {
        std::vector<uint8_t> other = bytes;
        std::memcpy(other.data() + 4, &version, 4);
        cKRAutoRef<cAnimResourcePlayerNode> target = LookRequest();
        EXPECT_FALSE(LookRead(target, other, other.size())) << version;
        EXPECT_EQ(LookBytes(target), fresh) << version;
    }
}

// A look request neither loops nor changes rate; a null name is empty; defaults.
TEST(LookRequest, KeepsOneLoopAndRateOne) {
    cKRAutoRef<cAnimResourcePlayerNode> node = LookRequest();
    node->SetLoopCount(5);
    node->SetRate(-2.0f);
    EXPECT_EQ(node->GetLoopCount(), 1u);
    EXPECT_EQ(node->GetRate(), 1.0f);
    // A name is set first, so the empty string below can only come from the null call clearing it.
    node->SetLookTargetName("x");
    node->SetLookTargetName(nullptr);
    EXPECT_STREQ(node->GetLookTargetName(), "");
    EXPECT_EQ(node->GetKind(), 4);
    EXPECT_EQ(node->GetLookSpeed(), 2.3561945f);
    EXPECT_EQ(node->GetHoldTime(), 1000);
    EXPECT_EQ(node->GetLookState(), 9900);
    cKRAutoRef<cIAnimResourcePlayerNode> look;
    EXPECT_TRUE(node->QueryInterface(cIAnimResourcePlayerNode::kIID, look.ReceiveVoid()));
    EXPECT_EQ(node->RemainingTime(false), kAnimTimeMax) << "not started";
    EXPECT_EQ(node->TimeForAmount(0.0f), 0);
}

}  // namespace
