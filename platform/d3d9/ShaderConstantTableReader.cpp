/*
 * Finds the tagged comment behind the version token and copies its constant records into
 * descriptors. KRReadShaderConstantTable walks the leading comments and, at the first one tagged
 * CTAB, hands the bytes behind the tag to cTableBytes. Offsets inside the table count from the
 * first of those bytes, and Has must accept a range before U32 or U16 reads from it.
 */
#include "platform/d3d9/ShaderConstantTableReader.h"

#include "platform/d3d9/ShaderTokens.h"

#include <cstring>

namespace {

constexpr uint32_t kTableTag = 0x42415443;  // "CTAB"
constexpr uint64_t kHeaderSize = 28;
constexpr uint64_t kConstantInfoSize = 20;
constexpr uint64_t kTypeInfoSize = 16;

// The table's bytes; every read is checked against them.
class cTableBytes {
public:
    cTableBytes(const uint8_t* bytes, uint64_t size) : mBytes(bytes), mSize(size) {}
    // Testing offset first keeps mSize - offset from wrapping. With 40 bytes, offset 36 and length
    // 8, the second test is 8 <= 4 and fails.
    bool Has(uint64_t offset, uint64_t length) const { return offset <= mSize && length <= mSize - offset; }
    uint32_t U32(uint64_t offset) const {
        uint32_t value;
        // Offsets come from the data and may be unaligned, so the value is copied out rather than
        // read through a cast pointer.
        std::memcpy(&value, mBytes + offset, sizeof value);
        return value;
    }
    uint32_t U16(uint64_t offset) const {
        uint16_t value;
        std::memcpy(&value, mBytes + offset, sizeof value);
        return value;
    }
    // A zero-terminated text wholly inside the table.
    bool Text(uint64_t offset, std::string* out) const {
        if (offset >= mSize) return false;
        const void* zero = std::memchr(mBytes + offset, 0, mSize - offset);
        if (!zero) return false;
        out->assign(reinterpret_cast<const char*>(mBytes + offset), static_cast<const uint8_t*>(zero) - (mBytes + offset));
        return true;
    }

private:
    const uint8_t* mBytes;
    uint64_t mSize;
};

bool Fail(std::string* error, const std::string& reason) {
    if (error) *error = "constant table: " + reason;
    return false;
}

}  // namespace

// After a failure out may still hold the constants read before the bad one.
bool KRReadShaderConstantTable(const uint32_t* tokens, size_t count, std::vector<sKRShaderConstantDesc>* out,
                               std::string* error) {
    out->clear();
    if (!tokens || count == 0) return Fail(error, "no tokens");
    // The table sits among the comments right after the version token.
    for (size_t at = 1; at < count && (tokens[at] & 0xFFFF) == nKRShaderTokens::kOpComment;) {
        const uint64_t length = tokens[at] >> 16 & nKRShaderTokens::kMaxCommentTokens;
        if (length > count - at - 1) return Fail(error, "comment of " + std::to_string(length) + " tokens runs past the end");
        if (length >= 1 && tokens[at + 1] == kTableTag) {
            // length counts the tag token, so a comment of 10 tokens leaves (10 - 1) * 4 = 36
            // bytes of table.
            const cTableBytes table(reinterpret_cast<const uint8_t*>(&tokens[at + 2]), (length - 1) * 4);
            if (!table.Has(0, kHeaderSize) || table.U32(0) != kHeaderSize) return Fail(error, "bad header");
            const uint64_t constants = table.U32(12), infoOffset = table.U32(16);
            // A 32-bit count times 20 fits in 64 bits, so the product cannot overflow. This one
            // check covers the fixed-size records read in the loop; names and types lie elsewhere
            // and are checked one by one.
            if (!table.Has(infoOffset, constants * kConstantInfoSize))
                return Fail(error, std::to_string(constants) + " constants at " + std::to_string(infoOffset) + " run past the table");
            for (uint64_t i = 0; i < constants; ++i) {
                const uint64_t info = infoOffset + i * kConstantInfoSize;
                sKRShaderConstantDesc desc;
                if (!table.Text(table.U32(info), &desc.name)) return Fail(error, "name of constant " + std::to_string(i) + " outside the table");
                desc.registerSet = table.U16(info + 4);
                desc.registerIndex = table.U16(info + 6);
                desc.registerCount = table.U16(info + 8);
                const uint64_t type = table.U32(info + 12);
                if (!table.Has(type, kTypeInfoSize)) return Fail(error, "type of constant " + std::to_string(i) + " outside the table");
                desc.parameterClass = table.U16(type);
                desc.parameterType = table.U16(type + 2);
                desc.rows = table.U16(type + 4);
                desc.columns = table.U16(type + 6);
                desc.elements = table.U16(type + 8);
                desc.structMembers = table.U16(type + 10);
                out->push_back(std::move(desc));
            }
            return true;
        }
        // Steps over the comment token and its payload; the length check above keeps at from
        // passing count.
        at += 1 + length;
    }
    return true;
}
