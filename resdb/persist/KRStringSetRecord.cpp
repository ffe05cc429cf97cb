/*
 * Reads and writes the stored form of a string set. A record is split into its name and body, the
 * body's first word picks a layout reader, and that reader walks the entries with a bounds-checked
 * cursor, appending the wanted language's texts or comments to the caller's list. Texts pass
 * through a decoding that settles their encoding and applies the fixes, while comments are
 * appended as stored. Writing uses the per-language layout whatever layout was read before. Faults
 * are reported through the return value and a problem text.
 */
#include "resdb/persist/KRStringSetRecord.h"

#include "framework/text/KRTextEncoding.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr int32_t kCodePage1252 = 1252;

// Reads a body front to back; every read is checked against the bytes that remain and a
// failed one records which field ran past the end.
class BodyCursor {
public:
    BodyCursor(const uint8_t* bytes, size_t size, cKRString& problem, bool unterminatedEndsAtBody = false)
        : mBytes(bytes), mSize(size), mProblem(problem), mUnterminatedEndsAtBody(unterminatedEndsAtBody) {}

    // A refused read has not moved the position, so the message gives the offset at which the
    // refused bytes would start. The result is false so that callers can return it directly.
    bool Fail(const char* field, uint64_t wanted) {
        mProblem.Sprintf("string set: %s at offset %llu needs %llu bytes, %llu remain", field,
                         static_cast<unsigned long long>(mAt), static_cast<unsigned long long>(wanted),
                         static_cast<unsigned long long>(mSize - mAt));
        return false;
    }
    bool Bytes(const char* field, uint64_t count, const uint8_t*& at) {
        // The count is compared with what remains, not added to the position first, because a huge
        // count could wrap the sum and pass the check.
        if (count > mSize - mAt) return Fail(field, count);
        at = mBytes + mAt;
        mAt += static_cast<size_t>(count);
        return true;
    }
    bool U8(const char* field, uint8_t& value) {
        const uint8_t* at = nullptr;
        if (!Bytes(field, 1, at)) return false;
        value = at[0];
        return true;
    }
    bool U16LE(const char* field, uint16_t& value) {
        const uint8_t* at = nullptr;
        if (!Bytes(field, 2, at)) return false;
        // Low byte first: the bytes fd ff give 0xfffd.
        value = static_cast<uint16_t>(at[0] | (at[1] << 8));
        return true;
    }
    // A count stored as a signed 16-bit value: a negative one is damage.
    bool Count16LE(const char* field, uint32_t& count) {
        uint16_t raw = 0;
        if (!U16LE(field, raw)) return false;
        // The top bit is the sign: a stored 0x8001 is reported as -32767 and refused, so a count
        // that gets through is at most 32767.
        if (raw & 0x8000) {
            mProblem.Sprintf("string set: %s %d is negative", field, static_cast<int>(static_cast<int16_t>(raw)));
            return false;
        }
        count = raw;
        return true;
    }
    // Bytes up to a zero, which is consumed; a text without its zero is damage, or ends at
    // the body where the decoding says so (a text that starts at the very end is damage).
    bool ZeroText(const char* field, const uint8_t*& at, size_t& length) {
        const void* zero = std::memchr(mBytes + mAt, 0, mSize - mAt);
        if (!zero && mUnterminatedEndsAtBody && mAt < mSize) {
            at = mBytes + mAt;
            length = mSize - mAt;
            mAt = mSize;
            return true;
        }
        // At least one byte more than what remains would be needed to hold the zero: with three
        // bytes left and no zero among them, the message says 4 are needed and 3 remain.
        if (!zero) return Fail(field, mSize - mAt + 1);
        at = mBytes + mAt;
        length = static_cast<size_t>(static_cast<const uint8_t*>(zero) - at);
        // The length leaves out the zero, but the position steps over it to the next field.
        mAt += length + 1;
        return true;
    }
    // A 7-bit variable-length byte count, then the bytes.
    bool VarText(const char* field, const uint8_t*& at, size_t& length) {
        uint64_t count = 0;
        // Each byte carries 7 bits, lowest first, and its top bit says that another follows: 0x85
        // 0x01 is 5 + (1 << 7) = 133. Five bytes can carry 35 bits, hence the 64-bit count; a
        // sixth byte arrives with shift 35 and is refused.
        for (int shift = 0;; shift += 7) {
            uint8_t byte = 0;
            if (!U8(field, byte)) return false;
            if (shift > 28) {
                mProblem.Sprintf("string set: %s count has more than 5 bytes", field);
                return false;
            }
            count |= static_cast<uint64_t>(byte & 0x7f) << shift;
            if (!(byte & 0x80)) break;
        }
        length = static_cast<size_t>(count);
        return Bytes(field, count, at);
    }

private:
    const uint8_t* mBytes;
    size_t mSize;
    // Stays at or below mSize, which is what keeps mSize - mAt from wrapping in the checks above.
    size_t mAt = 0;
    cKRString& mProblem;
    bool mUnterminatedEndsAtBody;
};

cKRString TextFromBytes(const uint8_t* at, size_t length, bool checkEncoding) {
    if (!checkEncoding || KRIsStrictUTF8(at, length)) return cKRString(reinterpret_cast<const char*>(at), uint32_t(length));
    cKRString converted;
    KRConvertBufferToUTF8String(at, static_cast<uint32_t>(length), kCodePage1252, converted);
    return converted;
}

void DecodeStored(const uint8_t* at, size_t length, eKRStringSetForm form, int language, cKRString& out) {
    // The encoding is settled before the fixes because the bullet search matches UTF-8 bytes. A
    // lone 0x95 in a per-language text is not valid UTF-8, so it is read as the code page 1252
    // bullet, becomes e2 80 a2, and can then be replaced for the bullet language.
    out = TextFromBytes(at, length, form == eKRStringSetForm::PerLanguage);
    const bool bulletForm = form == eKRStringSetForm::PerLanguage || form == eKRStringSetForm::Blocks;
    KRFixStringSetText(out, bulletForm && language == kKRStringSetBulletLanguage);
}

// Texts and comments as the reader hands them out.
struct sAppender {
    const sKRStringSetDecoding& decoding;
    // A reference, so the copies of this struct that the readers take by value still append to the
    // caller's list.
    std::vector<cKRString>& out;
    eKRStringSetForm form;
    int language;

    void Comment(const uint8_t* at, size_t length) {
        out.emplace_back(reinterpret_cast<const char*>(at), static_cast<uint32_t>(length));
    }
    void Text(const uint8_t* at, size_t length) {
        cKRString text;
        decoding.decode(at, length, form, language, text);
        out.push_back(std::move(text));
    }
};

eKRStringSetRead ReadPerLanguage(BodyCursor& in, int language, bool comments, sAppender out) {
    uint32_t count = 0;
    if (!in.Count16LE("entry count", count)) return eKRStringSetRead::Damaged;
    // Entries of all languages share one list and have no stored size, so the texts of an unwanted
    // entry must be walked too in order to find the next one. Damage in another language's entry
    // therefore ends the read as well.
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t code = 0;
        const uint8_t *text = nullptr, *comment = nullptr;
        size_t textLength = 0, commentLength = 0;
        if (!in.U8("language code", code) || !in.ZeroText("text", text, textLength) ||
            !in.ZeroText("comment", comment, commentLength)) {
            return eKRStringSetRead::Damaged;
        }
        // Codes are stored one above the language index: code 1 is language 0 and code 19 is
        // language 18.
        if (code != language + 1) continue;
        if (comments)
            out.Comment(comment, commentLength);
        else
            out.Text(text, textLength);
    }
    return eKRStringSetRead::Found;
}

eKRStringSetRead ReadDefault(BodyCursor& in, bool withComments, bool comments, sAppender out) {
    uint32_t count = 0;
    if (!in.Count16LE("entry count", count)) return eKRStringSetRead::Damaged;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t *text = nullptr, *comment = nullptr;
        size_t textLength = 0, commentLength = 0;
        if (!in.ZeroText("text", text, textLength)) return eKRStringSetRead::Damaged;
        if (withComments && !in.ZeroText("comment", comment, commentLength)) return eKRStringSetRead::Damaged;
        // When comments are asked of the layout without them, the texts are still walked for
        // damage, nothing is appended, and the answer is Found with an empty list.
        if (!comments)
            out.Text(text, textLength);
        else if (withComments)
            out.Comment(comment, commentLength);
    }
    return eKRStringSetRead::Found;
}

eKRStringSetRead ReadBlocks(BodyCursor& in, int language, bool comments, sAppender out) {
    uint32_t blocks = 0;
    if (!in.Count16LE("block count", blocks)) return eKRStringSetRead::Damaged;
    for (uint32_t b = 0; b < blocks; ++b) {
        uint8_t blockLanguage = 0;
        uint32_t count = 0;
        if (!in.U8("block language", blockLanguage) || !in.Count16LE("block entry count", count))
            return eKRStringSetRead::Damaged;
        // Unlike the per-language codes, a block's language byte is the index itself: 18 means
        // language 18.
        const bool wanted = static_cast<int8_t>(blockLanguage) == language;
        for (uint32_t i = 0; i < count; ++i) {
            // Flag and kind are read only to step past them; they do not affect what is handed
            // out.
            uint8_t flag = 0, kind = 0;
            const uint8_t *text = nullptr, *comment = nullptr;
            size_t textLength = 0, commentLength = 0;
            if (!in.U8("entry flag", flag) || !in.U8("entry kind", kind) || !in.VarText("text", text, textLength) ||
                !in.VarText("comment", comment, commentLength)) {
                return eKRStringSetRead::Damaged;
            }
            if (!wanted) continue;
            if (comments)
                out.Comment(comment, commentLength);
            else
                out.Text(text, textLength);
        }
        // The first block of the language settles the answer, so later blocks are neither read nor
        // checked. If no block matches, the list stays empty and the result is still Found.
        if (wanted) break;
    }
    return eKRStringSetRead::Found;
}

eKRStringSetRead ReadLegacy(const uint8_t* body, size_t size, bool comments, sAppender out, cKRString& problem) {
    // This layout has no format word: the two bytes the caller took for one are the entry count,
    // so a fresh cursor starts again at the front of the body.
    BodyCursor in(body, size, problem);
    const uint8_t* head = nullptr;
    if (!in.Bytes("legacy count", 2, head)) return eKRStringSetRead::Damaged;
    // High byte first, unlike the other layouts: 00 03 means three entries. Each entry is a length
    // byte and then that many bytes, so a text holds at most 255 bytes and needs no zero at its
    // end.
    const uint32_t count = static_cast<uint32_t>(head[0] << 8 | head[1]);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t length = 0;
        const uint8_t* text = nullptr;
        if (!in.U8("legacy text length", length) || !in.Bytes("legacy text", length, text))
            return eKRStringSetRead::Damaged;
        if (!comments) out.Text(text, length);
    }
    return eKRStringSetRead::Found;
}

void PutText(std::vector<uint8_t>& out, const cKRString& text) {
    // A stored text ends at its first zero byte; anything after one could not be read back.
    const char* data = text.Data();
    const size_t length = strnlen(data, text.Length());
    out.insert(out.end(), data, data + length);
    out.push_back(0);
}

}  // namespace

// Walks the bytes one character at a time: the lead byte gives the number of trailing bytes and
// the smallest value that form may carry, then the decoded value is checked. An empty buffer
// passes.
bool KRIsStrictUTF8(const uint8_t* bytes, size_t length) {
    size_t i = 0;
    while (i < length) {
        const uint8_t lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        size_t trail = 0;
        uint32_t value = 0, minimum = 0;
        if ((lead & 0xe0) == 0xc0) {
            trail = 1, value = lead & 0x1f, minimum = 0x80;
        } else if ((lead & 0xf0) == 0xe0) {
            trail = 2, value = lead & 0x0f, minimum = 0x800;
        } else if ((lead & 0xf8) == 0xf0) {
            trail = 3, value = lead & 0x07, minimum = 0x10000;
        } else {
            return false;
        }
        // Since i is below length the subtraction cannot wrap; a character cut off by the end of
        // the buffer fails here, before its missing bytes are touched.
        if (trail > length - i - 1) return false;
        for (size_t k = 1; k <= trail; ++k) {
            if ((bytes[i + k] & 0xc0) != 0x80) return false;
            value = value << 6 | (bytes[i + k] & 0x3f);
        }
        // The minimum catches overlong forms: c0 80 decodes to 0, below 0x80. Of the other
        // refusals, ed a0 80 gives the surrogate 0xd800 and f4 90 80 80 gives 0x110000. The bullet
        // e2 80 a2 gives 0x2022 and passes.
        if (value < minimum || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) return false;
        i += trail + 1;
    }
    return true;
}

void KRFixStringSetText(cKRString& text, bool bulletsToZeroWidth) {
    static constexpr char kBullet[] = "\xe2\x80\xa2";
    static constexpr char kZeroWidthSpace[] = "\xe2\x80\x8b";
    std::string fixed;
    fixed.reserve(text.Length());
    const char* data = text.Data();
    for (uint32_t i = 0; i < text.Length(); ++i) {
        // Dropping every line feed that follows a carriage return equals replacing "\r\n"
        // until none is left ("\r\n\n" -> "\r\n" -> "\r").
        if (data[i] == '\n' && !fixed.empty() && fixed.back() == '\r') continue;
        if (bulletsToZeroWidth && i + 3 <= text.Length() && std::memcmp(data + i, kBullet, 3) == 0) {
            fixed.append(kZeroWidthSpace, 3);
            // Together with the loop's own step this passes over all three bytes of the bullet.
            i += 2;
            continue;
        }
        fixed.push_back(data[i]);
    }
    // Both characters take three bytes, so a replaced bullet leaves the size as it was and the
    // bytes have to be compared too. The text is assigned only when something changed.
    if (fixed.size() != text.Length() || std::memcmp(fixed.data(), data, fixed.size()) != 0)
        text = std::string_view(fixed);
}

const sKRStringSetDecoding& KRStringSetStoredDecoding() {
    static const sKRStringSetDecoding decoding{DecodeStored, false};
    return decoding;
}

eKRStringSetRead KRReadStringSetTexts(const uint8_t* body, size_t size, int language, bool comments,
                                      std::vector<cKRString>& out, cKRString& problem) {
    return KRReadStringSetTexts(body, size, language, comments, out, problem, KRStringSetStoredDecoding());
}

eKRStringSetRead KRReadStringSetTexts(const uint8_t* body, size_t size, int language, bool comments,
                                      std::vector<cKRString>& out, cKRString& problem,
                                      const sKRStringSetDecoding& decoding) {
    BodyCursor in(body, size, problem, decoding.unterminatedEndsAtBody);
    uint16_t format = 0;
    if (!in.U16LE("format word", format)) return eKRStringSetRead::Damaged;
    switch (format) {
        case kKRStringSetPerLanguage:
            return ReadPerLanguage(in, language, comments, {decoding, out, eKRStringSetForm::PerLanguage, language});
        case kKRStringSetBlocks:
            return ReadBlocks(in, language, comments, {decoding, out, eKRStringSetForm::Blocks, language});
        case kKRStringSetDefaultWithComments:
        case kKRStringSetDefaultOnly: {
            // These layouts hold the default language alone. NoLanguage is kept apart from an
            // empty Found so that a caller can tell that the layout has no place for the language.
            if (language != 0) return eKRStringSetRead::NoLanguage;
            const bool withComments = format == kKRStringSetDefaultWithComments;
            const eKRStringSetForm form =
                withComments ? eKRStringSetForm::DefaultWithComments : eKRStringSetForm::DefaultOnly;
            return ReadDefault(in, withComments, comments, {decoding, out, form, language});
        }
        default:
            // A word that matches none of the named layouts is not an error in itself: the body is
            // read as the legacy form, and only a length that does not fit shows damage.
            if (language != 0) return eKRStringSetRead::NoLanguage;
            return ReadLegacy(body, size, comments, {decoding, out, eKRStringSetForm::Classic, language}, problem);
    }
}

bool KRSplitStringSetRecord(const uint8_t* record, size_t size, cKRString& name, size_t& bodyOffset,
                            cKRString& problem) {
    if (size < kKRStringSetNameSize) {
        problem.Sprintf("string set: record of %llu bytes is shorter than its %u-byte name field",
                        static_cast<unsigned long long>(size), kKRStringSetNameSize);
        return false;
    }
    const char* field = reinterpret_cast<const char*>(record);
    // A name that fills all 64 bytes has no closing zero, so the search for one is limited to the
    // field.
    name.AssignChars(field, static_cast<uint32_t>(strnlen(field, kKRStringSetNameSize)));
    bodyOffset = kKRStringSetNameSize;
    return true;
}

bool KRWriteStringSetBody(const tKRStringSetTexts& strings, const tKRStringSetTexts& comments,
                          std::vector<uint8_t>& out, cKRString& problem) {
    uint64_t total = 0;
    for (const auto& [language, texts] : strings) total += texts.size();
    // The reader takes the count as signed, so 32768 (0x8000) would come back as negative. The
    // check runs before anything is appended, so out is unchanged on this failure.
    if (total > 0x7fff) {
        problem.Sprintf("string set: %llu entries do not fit the entry count (limit 32767)",
                        static_cast<unsigned long long>(total));
        return false;
    }
    // The body is appended to whatever out holds, which lets KRWriteStringSetRecord put the name
    // field in front. One default entry "Yes" without a comment gives fd ff 01 00, then 01 59 65
    // 73 00 00.
    out.push_back(static_cast<uint8_t>(kKRStringSetPerLanguage & 0xff));
    out.push_back(static_cast<uint8_t>(kKRStringSetPerLanguage >> 8));
    out.push_back(static_cast<uint8_t>(total & 0xff));
    out.push_back(static_cast<uint8_t>(total >> 8));
    const std::vector<cKRString>* defaultComments = nullptr;
    if (auto found = comments.find(0); found != comments.end()) defaultComments = &found->second;
    for (const auto& [language, texts] : strings) {
        const std::vector<cKRString>* own = defaultComments;
        if (auto found = comments.find(language); found != comments.end() && !found->second.empty())
            own = &found->second;
        // The texts decide how many entries there are: a text without a comment gets an empty one,
        // and comments beyond the last text are not written.
        for (size_t i = 0; i < texts.size(); ++i) {
            out.push_back(static_cast<uint8_t>(language + 1));
            PutText(out, texts[i]);
            if (own && i < own->size())
                PutText(out, (*own)[i]);
            else
                out.push_back(0);
        }
    }
    return true;
}

bool KRWriteStringSetRecord(const cKRString& name, const tKRStringSetTexts& strings,
                            const tKRStringSetTexts& comments, std::vector<uint8_t>& out, cKRString& problem) {
    // The fill replaces the old content of out and supplies the zero padding; a name longer than
    // 64 bytes is cut. If the body is then refused, out holds the name field alone, so it must not
    // be used after a false result.
    out.assign(kKRStringSetNameSize, 0);
    std::memcpy(out.data(), name.Data(), std::min<size_t>(name.Length(), kKRStringSetNameSize));
    return KRWriteStringSetBody(strings, comments, out, problem);
}
