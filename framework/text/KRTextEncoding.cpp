/*
 * Converts text among ASCII, UTF-8, UTF-16 and code pages, and measures characters in each.
 * KRConvertText is the core: the string, buffer and single-character helpers call it whenever real
 * conversion is needed, and it goes through UTF-16 when UTF-8 meets a code page. Lengths count
 * 16-bit units for UTF-16 and bytes otherwise. A destination length goes in as capacity and comes
 * out as units written, while the converters return the source units consumed, so a smaller number
 * than given means an early stop. The ANSI code page is cached until KRSetCLocale drops it.
 */
#include "framework/text/KRTextEncoding.h"

#include "framework/com/KRMemory.h"
#include "platform/CodePage.h"

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstring>
#include <new>

namespace {

// -3 until first asked for.
std::atomic<int32_t> gAnsiCodePage{-3};

// Must run before an encoding is tested: IsCodePage would otherwise take the alias and the ANSI
// marker for code page numbers.
int32_t ResolveEncoding(int32_t encoding) {
    if (encoding == kKREncodingUTF8Alias) return kKREncodingUTF8;
    if (encoding == kKREncodingAnsi) return KRGetAnsiCodePage();
    return encoding;
}

// Anything that is not ASCII, UTF-8 or UTF-16 is a code page.
bool IsCodePage(int32_t encoding) {
    return encoding != kKREncodingASCII && encoding != kKREncodingUTF8 && encoding != kKREncodingUTF16;
}

// Code pages whose characters measure through lead bytes (every number of 100 or more).
bool IsMeasuredCodePage(int32_t encoding) { return encoding >= 100; }

// Tests eight bytes at a time for a set top bit. The mask is the same in every byte, so byte order
// does not matter, and memcpy lets bytes start at any alignment.
bool AllASCII(const unsigned char* bytes, uint32_t length) {
    uint32_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        if (word & 0x8080808080808080ull) return false;
    }
    for (; i < length; ++i)
        if (bytes[i] & 0x80) return false;
    return true;
}

// The length of the UTF-8 sequence at bytes (with available bytes), or 0 when it is
// invalid or incomplete.
uint32_t UTF8SequenceLength(const unsigned char* bytes, size_t available) {
    unsigned char lead = bytes[0];
    if (lead < 0x80) return 1;
    uint32_t length;
    // Raised for some leads to refuse overlong forms. E0 9F BF would decode to 0x7FF, which
    // already fits two bytes, so after E0 the second byte must be at least A0.
    unsigned char minimumSecond = 0x80;
    // Covers stray continuation bytes (80..BF) and also C0 and C1, which could only encode values
    // below 0x80.
    if (lead < 0xC2) return 0;
    if (lead < 0xE0) {
        length = 2;
    } else if (lead < 0xF0) {
        length = 3;
        if (lead == 0xE0) minimumSecond = 0xA0;
    } else if (lead < 0xF8) {
        // There is no upper limit on the code point: the five and six byte forms pass too, and so
        // do encoded surrogates such as ED A0 80, which EncodeUTF8 can produce.
        length = 4;
        if (lead == 0xF0) minimumSecond = 0x90;
    } else if (lead < 0xFC) {
        length = 5;
        if (lead == 0xF8) minimumSecond = 0x88;
    } else if (lead < 0xFE) {
        length = 6;
        if (lead == 0xFC) minimumSecond = 0x84;
    } else {
        return 0;
    }
    // Must come before the reads of the following bytes, which may lie past the end of the source.
    if (available < length) return 0;
    if (bytes[1] < minimumSecond) return 0;
    for (uint32_t i = 1; i < length; ++i)
        if (!KRIsUTF8Continuation(bytes[i])) return 0;
    return length;
}

uint32_t UnitSize(int32_t encoding) { return encoding == kKREncodingUTF16 ? 2 : 1; }

// UTF-8 -> 16-bit units, one unit per sequence (low 16 bits of the code point).
uint32_t DecodeUTF8(const unsigned char* source, uint32_t length, char16_t* destination, uint32_t& destinationLength) {
    uint32_t capacity = destinationLength;
    uint32_t read = 0;
    uint32_t written = 0;
    while (read < length && written < capacity) {
        unsigned char lead = source[read];
        if (lead < 0x80) {
            destination[written++] = lead;
            ++read;
            continue;
        }
        uint32_t sequence = UTF8SequenceLength(source + read, length - read);
        // An invalid or cut-off sequence ends the decoding; the caller sees it as fewer bytes
        // consumed than given, with the units before it kept.
        if (sequence == 0) break;
        // Indexed by sequence length, this keeps the payload bits of the lead byte. Entries 0 and
        // 1 are never used, as ASCII and invalid leads are dealt with above.
        static constexpr unsigned char kLeadMask[7] = {0, 0, 0x1F, 0x0F, 0x07, 0x03, 0x01};
        uint32_t codePoint = lead & kLeadMask[sequence];
        for (uint32_t i = 1; i < sequence; ++i) codePoint = (codePoint << 6) | (source[read + i] & 0x3F);
        // Code points above 0xFFFF lose their upper bits instead of becoming a surrogate pair: F0
        // 9F 98 80 is 0x1F600 and is stored as 0xF600.
        destination[written++] = static_cast<char16_t>(codePoint & 0xFFFF);
        read += sequence;
    }
    destinationLength = written;
    return read;
}

// 16-bit units -> UTF-8, each unit on its own (surrogates included).
uint32_t EncodeUTF8(const char16_t* source, uint32_t length, unsigned char* destination, uint32_t& destinationLength) {
    uint32_t capacity = destinationLength;
    uint32_t read = 0;
    uint32_t written = 0;
    for (; read < length; ++read) {
        char16_t unit = source[read];
        if (unit < 0x80) {
            if (written + 1 > capacity) break;
            destination[written++] = static_cast<unsigned char>(unit);
        } else if (unit < 0x800) {
            if (written + 2 > capacity) break;
            destination[written++] = static_cast<unsigned char>(0xC0 | (unit >> 6));
            destination[written++] = static_cast<unsigned char>(0x80 | (unit & 0x3F));
        } else {
            // Room is checked for the whole sequence, so a full destination never ends in a
            // partial one. For example 0x20AC needs three bytes, E2 82 AC; with two left the loop
            // stops and the unit counts as not consumed.
            if (written + 3 > capacity) break;
            destination[written++] = static_cast<unsigned char>(0xE0 | (unit >> 12));
            destination[written++] = static_cast<unsigned char>(0x80 | ((unit >> 6) & 0x3F));
            destination[written++] = static_cast<unsigned char>(0x80 | (unit & 0x3F));
        }
    }
    destinationLength = written;
    return read;
}

// Scratch memory on the stack for small sizes, from the framework heap above that.
template <size_t StackBytes>
class ScratchBuffer {
public:
    explicit ScratchBuffer(size_t bytes) {
        if (bytes <= StackBytes) {
            mData = mLocal;
        } else {
            mData = static_cast<unsigned char*>(KRMemoryAllocate(bytes));
            if (!mData) throw std::bad_alloc();
            mHeap = true;
        }
    }
    ~ScratchBuffer() {
        if (mHeap) KRMemoryFree(mData);
    }
    // A copy would point into the other object's mLocal, or free the same heap block a second
    // time.
    ScratchBuffer(const ScratchBuffer&) = delete;
    ScratchBuffer& operator=(const ScratchBuffer&) = delete;
    unsigned char* Data() { return mData; }

private:
    // Aligned because KRConvertViaUTF16 uses these bytes as char16_t units.
    alignas(8) unsigned char mLocal[StackBytes];
    unsigned char* mData = nullptr;
    bool mHeap = false;
};

// Converts into the bytes of out, at most bound bytes; returns the units consumed.
uint32_t ConvertIntoString(const void* source, uint32_t length, int32_t sourceEncoding, int32_t destinationEncoding,
                           uint64_t bound, cKRString& out) {
    // Keeps the bound within the 32-bit lengths used below; the sum is done in 64 bits by the
    // callers so that it cannot wrap first.
    if (bound > 0xFFFFFFF0ull) throw std::length_error("text conversion too long");
    // The result is built aside because source may point into out's own buffer, as when a string
    // is converted onto itself. An exception on the way also leaves out as it was.
    cKRString result;
    result.Resize(static_cast<uint32_t>(bound));
    uint32_t written = static_cast<uint32_t>(bound);
    uint32_t consumed = KRConvertText(source, length, sourceEncoding, result.Buffer(), written, destinationEncoding);
    // The bound is a worst case, so the string is cut back to what was really written. A
    // conversion that stopped early still replaces out with its partial or empty result.
    result.Resize(written);
    out = std::move(result);
    return consumed;
}

}  // namespace

// ---- code page and locale --------------------------------------------------------------

int32_t KRGetAnsiCodePage() {
    // Relaxed order is enough, since the number stands alone and guards no other data. Threads
    // that find -3 together each ask the platform and store their answer.
    int32_t cached = gAnsiCodePage.load(std::memory_order_relaxed);
    if (cached == -3) {
        cached = static_cast<int32_t>(platform::AnsiCodePage());
        gAnsiCodePage.store(cached, std::memory_order_relaxed);
    }
    return cached;
}

const char* KRSetCLocale(int category, const char* localeName) {
    // Makes the next KRGetAnsiCodePage ask the platform again. This happens for any category, and
    // even if the locale change then fails.
    gAnsiCodePage.store(-3, std::memory_order_relaxed);
    // Files and data are read and written with C-locale numbers whatever the language,
    // so the numeric category is only checked, and LC_ALL keeps it at "C".
    if (category == LC_NUMERIC) {
        if (!platform::RuntimeLocaleExists(LC_NUMERIC, localeName)) return nullptr;
        // A null locale name only queries, so the caller gets the name of the numeric locale in
        // force, not the one it asked for.
        return std::setlocale(LC_NUMERIC, nullptr);
    }
    const char* result = std::setlocale(category, localeName);
    // LC_ALL has just changed the numeric category too, so it is set back to "C". The name is then
    // asked for again, because the earlier one describes the state before that and later setlocale
    // calls may overwrite its storage.
    if (result && category == LC_ALL) {
        std::setlocale(LC_NUMERIC, "C");
        result = std::setlocale(LC_ALL, nullptr);
    }
    return result;
}

// ---- byte classes ----------------------------------------------------------------------

bool KRIsDBCSLeadByte(uint8_t byte, int32_t codePage) {
    // Code pages not listed have no lead bytes here, so the measuring functions count each of
    // their bytes as one character.
    switch (codePage) {
    // The gap between the two ranges matters: 0xA0..0xDF are not lead bytes in 932, where the
    // half-width katakana take one byte each.
    case 932: return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case 936: return byte >= 0xA1 && byte <= 0xFC;
    case 949: return byte >= 0xB0 && byte <= 0xC8;
    case 950: return byte >= 0x81 && byte <= 0xFE;
    default: return false;
    }
}

// Accepts just the sequences DecodeUTF8 can read, so text that passes converts to its end given
// enough room. Empty text is valid; a sequence cut off at the end is not.
bool KRValidateUTF8(const char* bytes, uint32_t length) {
    const unsigned char* text = reinterpret_cast<const unsigned char*>(bytes);
    uint32_t at = 0;
    while (at < length) {
        if (text[at] < 0x80) {
            ++at;
            continue;
        }
        uint32_t sequence = UTF8SequenceLength(text + at, length - at);
        if (sequence == 0) return false;
        at += sequence;
    }
    return true;
}

// A test by range alone: C0 and C1 count as leads here, while KRUTF8TrailCount answers 0 for them.
bool KRIsUTF8Lead(uint8_t byte) { return byte >= 0xC0 && byte <= 0xFD; }

bool KRIsUTF8Continuation(uint8_t byte) { return byte >= 0x80 && byte <= 0xBF; }

// Judges by the lead byte only; whether that many continuation bytes really follow is left to the
// caller. ASCII and continuation bytes give 0.
uint32_t KRUTF8TrailCount(uint8_t byte) {
    if (byte < 0xC2) return 0;
    if (byte < 0xE0) return 1;
    if (byte < 0xF0) return 2;
    if (byte < 0xF8) return 3;
    if (byte < 0xFC) return 4;
    if (byte < 0xFE) return 5;
    return 0;
}

bool KRIsLeadByte(uint8_t byte, int32_t encoding) {
    encoding = ResolveEncoding(encoding);
    if (encoding == kKREncodingUTF8) return KRIsUTF8Lead(byte);
    if (!IsMeasuredCodePage(encoding)) return false;
    return KRIsDBCSLeadByte(byte, encoding);
}

uint32_t KRTrailByteCount(uint8_t byte, int32_t encoding) {
    encoding = ResolveEncoding(encoding);
    if (encoding == kKREncodingUTF8) return KRUTF8TrailCount(byte);
    if (!IsMeasuredCodePage(encoding)) return 0;
    return KRIsDBCSLeadByte(byte, encoding) ? 1 : 0;
}

// ---- measuring -------------------------------------------------------------------------

uint32_t KRCharByteLength(const void* text, uint32_t available, int32_t encoding) {
    // Zero comes back only here. Any other input gives at least 1, so a loop that steps by the
    // result always moves on, even through malformed text.
    if (available == 0) return 0;
    encoding = ResolveEncoding(encoding);
    if (encoding == kKREncodingASCII || encoding == kKREncodingUTF16) return 1;
    const unsigned char* bytes = static_cast<const unsigned char*>(text);
    if (encoding == kKREncodingUTF8) {
        unsigned char lead = bytes[0];
        // Malformed UTF-8 counts as a single byte. Only the second byte is looked at: E2 41 gives
        // 1, while E2 82 followed by any third byte gives 3.
        if (lead < 0xC0 || lead > 0xFD || available < 2 || !KRIsUTF8Continuation(bytes[1])) return 1;
        uint32_t length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : lead < 0xFC ? 5 : 6;
        // A character cut off by the end counts only the bytes present: E2 82 with two available
        // gives 2.
        return std::min(length, available);
    }
    return (available >= 2 && KRIsDBCSLeadByte(bytes[0], encoding)) ? 2 : 1;
}

// Here end points just past the character, and available counts the units before it that may be
// read.
uint32_t KRPrevCharByteLength(const void* end, uint32_t available, int32_t encoding) {
    if (available == 0) return 0;
    encoding = ResolveEncoding(encoding);
    if (encoding == kKREncodingASCII || encoding == kKREncodingUTF16) return 1;
    const unsigned char* last = static_cast<const unsigned char*>(end) - 1;
    if (encoding == kKREncodingUTF8) {
        uint32_t continuations = 0;
        while (continuations < available && KRIsUTF8Continuation(last[-static_cast<ptrdiff_t>(continuations)]))
            ++continuations;
        // The continuation bytes plus the byte before them: in 41 E2 82 AC two are counted, giving
        // 3. The limit matters when all available bytes are continuations and no lead is in reach.
        return std::min(continuations + 1, available);
    }
    // Lead and trail bytes only make sense read from the start.
    const unsigned char* begin = static_cast<const unsigned char*>(end) - available;
    // A trail byte can have the value of a lead byte, so the last byte tells nothing alone. In
    // 932, 41 83 83 splits as 41 and 83 83 and gives 2, but 83 83 83 leaves a lone last byte and
    // gives 1. The available bytes must therefore begin at a character boundary, and the cost
    // grows with their number.
    uint32_t at = 0;
    bool lastIsTrail = false;
    while (at < available) {
        if (at + 1 < available && KRIsDBCSLeadByte(begin[at], encoding)) {
            lastIsTrail = at + 1 == available - 1;
            at += 2;
        } else {
            lastIsTrail = false;
            at += 1;
        }
    }
    return lastIsTrail ? 2 : 1;
}

// UTF-8 is counted by its non-continuation bytes, so 61 E2 82 AC gives 2 and no sequence is
// validated.
uint32_t KRCountCharacters(const void* text, uint32_t length, int32_t encoding) {
    encoding = ResolveEncoding(encoding);
    if (encoding == kKREncodingASCII || encoding == kKREncodingUTF16) return length;
    const unsigned char* bytes = static_cast<const unsigned char*>(text);
    uint32_t count = 0;
    if (encoding == kKREncodingUTF8) {
        for (uint32_t i = 0; i < length; ++i)
            if (!KRIsUTF8Continuation(bytes[i])) ++count;
        return count;
    }
    // A lead byte in last place moves at past length, which ends the loop with that byte counted
    // as one character.
    for (uint32_t at = 0; at < length; ++count) at += KRIsDBCSLeadByte(bytes[at], encoding) ? 2 : 1;
    return count;
}

uint32_t KRCharsToBytes(const void* text, uint32_t count, int32_t encoding) {
    encoding = ResolveEncoding(encoding);
    const unsigned char* bytes = static_cast<const unsigned char*>(text);
    uint32_t unitSize = UnitSize(encoding);
    uint32_t total = 0;
    // The end of the text is not known here, so a large availability is passed and the caller must
    // be sure that text holds count characters. The running total is in units, hence the scaling
    // to a byte offset.
    for (uint32_t i = 0; i < count; ++i) total += KRCharByteLength(bytes + size_t(total) * unitSize, 0x3FFFFFFF, encoding);
    return total;
}

// ---- conversion ------------------------------------------------------------------------

uint32_t KRConvertText(const void* source, uint32_t sourceLength, int32_t sourceEncoding, void* destination,
                       uint32_t& destinationLength, int32_t destinationEncoding) {
    if (sourceLength == 0) {
        destinationLength = 0;
        return 0;
    }
    int32_t from = ResolveEncoding(sourceEncoding);
    int32_t to = ResolveEncoding(destinationEncoding);
    const unsigned char* sourceBytes = static_cast<const unsigned char*>(source);
    uint32_t capacity = destinationLength;

    // Pure ASCII text is the same in all the byte encodings, so it can take the plain copy below.
    // This is also how such text gets from one code page to another, a pair with no conversion of
    // its own.
    if (from != kKREncodingUTF16 && AllASCII(sourceBytes, sourceLength)) from = kKREncodingASCII;

    // Non-ASCII bytes bound for ASCII are copied unchanged, not replaced. UTF-16 is kept out
    // unless both sides use it, because its units are wider.
    bool plainCopy = from == to || (from == kKREncodingASCII && to != kKREncodingUTF16) ||
                     (from != kKREncodingUTF16 && to == kKREncodingASCII);
    if (plainCopy) {
        if (source == destination) {
            destinationLength = sourceLength;
            return sourceLength;
        }
        uint32_t count = std::min(capacity, sourceLength);
        // The two buffers may overlap, so memcpy would not do. The count is cut at the capacity
        // without regard to character boundaries.
        std::memmove(destination, source, size_t(count) * UnitSize(to));
        destinationLength = count;
        return count;
    }
    const char16_t* sourceUnits = static_cast<const char16_t*>(source);
    if (from == kKREncodingUTF16 && to == kKREncodingASCII) {
        // Each unit keeps its low byte.
        uint32_t count = std::min(capacity, sourceLength);
        unsigned char* out = static_cast<unsigned char*>(destination);
        // Works in place too, which is why it stands before the check below: byte i is written
        // after unit i is read, and never reaches a later unit.
        for (uint32_t i = 0; i < count; ++i) out[i] = static_cast<unsigned char>(sourceUnits[i] & 0xFF);
        destinationLength = count;
        return count;
    }
    // The remaining conversions can write ahead of what they have read, as when one ASCII byte
    // becomes a two-byte unit, so they refuse to work in place.
    if (source == destination) return 0;

    if (from == kKREncodingUTF8 && to == kKREncodingUTF16)
        return DecodeUTF8(sourceBytes, sourceLength, static_cast<char16_t*>(destination), destinationLength);
    if (from == kKREncodingUTF16 && to == kKREncodingUTF8)
        return EncodeUTF8(sourceUnits, sourceLength, static_cast<unsigned char*>(destination), destinationLength);
    // The indirect route calls back into this function, but with UTF-16 on one side each time, so
    // it does not come here again.
    if ((from == kKREncodingUTF8 && IsCodePage(to)) || (IsCodePage(from) && to == kKREncodingUTF8))
        return KRConvertViaUTF16(source, sourceLength, from, destination, destinationLength, to);
    if (from == kKREncodingASCII && to == kKREncodingUTF16) {
        uint32_t count = std::min(capacity, sourceLength);
        char16_t* out = static_cast<char16_t*>(destination);
        for (uint32_t i = 0; i < count; ++i) out[i] = sourceBytes[i];
        destinationLength = count;
        return count;
    }
    if (IsCodePage(from) && to == kKREncodingUTF16) {
        int32_t written = platform::CodePageToUTF16(static_cast<uint32_t>(from), reinterpret_cast<const char*>(source),
                                                    sourceLength, static_cast<char16_t*>(destination), capacity);
        // A negative count means failure and is reported as nothing consumed and nothing written.
        // Code page conversions thus consume all or nothing, unlike the UTF-8 ones, which can stop
        // part way.
        if (written < 0) {
            destinationLength = 0;
            return 0;
        }
        destinationLength = static_cast<uint32_t>(written);
        return sourceLength;
    }
    if (from == kKREncodingUTF16 && IsCodePage(to)) {
        int32_t written = platform::UTF16ToCodePage(static_cast<uint32_t>(to), sourceUnits, sourceLength,
                                                    static_cast<char*>(destination), capacity, ' ');
        if (written < 0) {
            destinationLength = 0;
            return 0;
        }
        destinationLength = static_cast<uint32_t>(written);
        return sourceLength;
    }
    // Code page to code page is not supported.
    destinationLength = 0;
    return 0;
}

// All or nothing: if either step stops early, both the result and destinationLength are 0, though
// the destination bytes may already have been overwritten.
uint32_t KRConvertViaUTF16(const void* source, uint32_t sourceLength, int32_t sourceEncoding, void* destination,
                           uint32_t& destinationLength, int32_t destinationEncoding) {
    // One unit per source byte always fits.
    size_t scratchUnits = size_t(sourceLength) + 2;
    // Two bytes per unit, so sources of up to 510 bytes stay on the stack: (510 + 2) * 2 = 1024.
    ScratchBuffer<1024> scratch(scratchUnits * 2);
    char16_t* units = reinterpret_cast<char16_t*>(scratch.Data());
    uint32_t unitCount = static_cast<uint32_t>(scratchUnits);
    uint32_t consumed = KRConvertText(source, sourceLength, sourceEncoding, units, unitCount, kKREncodingUTF16);
    if (consumed == sourceLength) {
        // A separate variable keeps the capacity and the partial count of a failed second step out
        // of destinationLength.
        uint32_t written = destinationLength;
        if (KRConvertText(units, unitCount, kKREncodingUTF16, destination, written, destinationEncoding) == unitCount) {
            destinationLength = written;
            return sourceLength;
        }
    }
    destinationLength = 0;
    return 0;
}

// Text that is already UTF-8 is copied as it stands, without validation. Otherwise a result below
// length tells the caller that not everything was converted.
uint32_t KRConvertBufferToUTF8String(const void* text, uint32_t length, int32_t encoding, cKRString& out) {
    if (encoding == kKREncodingUTF8 || encoding == kKREncodingUTF8Alias) {
        out.AssignChars(static_cast<const char*>(text), length);
        return length;
    }
    // Each source unit gives at most one 16-bit unit, which takes at most 3 bytes.
    return ConvertIntoString(text, length, encoding, kKREncodingUTF8, uint64_t(length) * 3, out);
}

uint32_t KRConvertStringToBuffer(const cKRString& text, void* destination, uint32_t& destinationLength,
                                 int32_t encoding) {
    if (encoding == kKREncodingUTF8 || encoding == kKREncodingUTF8Alias) {
        // The copy is cut at the buffer's size even inside a multi-byte sequence, and no zero byte
        // is added.
        uint32_t count = std::min(destinationLength, text.Length());
        std::memmove(destination, text.Data(), count);
        destinationLength = count;
        return count;
    }
    return KRConvertText(text.Data(), text.Length(), kKREncodingUTF8, destination, destinationLength, encoding);
}

// True means that the whole source was converted. On a failed conversion target has still been
// replaced, while the refusal of UTF-16 leaves it alone. Source and target may be the same string.
bool KRConvertStringToUTF8(const cKRString& source, int32_t encoding, cKRString& target) {
    if (encoding == kKREncodingUTF8 || encoding == kKREncodingUTF8Alias) {
        if (&source != &target) target = source;
        return true;
    }
    // A cKRString counts bytes, whereas KRConvertText would take the length as a number of 16-bit
    // units.
    if (encoding == kKREncodingUTF16) return false;
    uint32_t length = source.Length();
    return ConvertIntoString(source.Data(), length, encoding, kKREncodingUTF8, uint64_t(length) * 3, target) == length;
}

// The counterpart of KRConvertStringToUTF8, with the same rules. Invalid UTF-8 bound for a code
// page gives false and an empty target, because the route through UTF-16 keeps no partial result.
bool KRConvertStringFromUTF8(const cKRString& source, cKRString& target, int32_t encoding) {
    if (encoding == kKREncodingUTF8 || encoding == kKREncodingUTF8Alias) {
        if (&source != &target) target = source;
        return true;
    }
    if (encoding == kKREncodingUTF16) return false;
    uint32_t length = source.Length();
    // A code page takes at most 4 bytes for a character of one UTF-8 byte or more.
    return ConvertIntoString(source.Data(), length, kKREncodingUTF8, encoding, uint64_t(length) * 4 + 4, target) ==
           length;
}

// ---- decoding one character ------------------------------------------------------------

char16_t KRDecodeChar(const void* text, uint32_t& length, int32_t encoding) {
    // On entry length is the number of units available, on return the number the character took. A
    // zero character gives 0 with length 1, while a failed conversion gives 0 with length 0, so a
    // caller stepping by length must handle that case.
    if (length == 0) return 0;
    int32_t resolved = ResolveEncoding(encoding);
    const unsigned char* bytes = static_cast<const unsigned char*>(text);
    if (resolved != kKREncodingUTF16 && bytes[0] < 0x7F) {
        length = 1;
        return bytes[0];
    }
    // A code page converts whole runs: give it just the first character.
    uint32_t available = IsMeasuredCodePage(resolved) ? KRCharByteLength(text, length, resolved) : length;
    char16_t unit = 0;
    uint32_t written = 1;
    // Room for one unit makes the UTF-8 decoder stop after the first character: E2 82 AC 41 gives
    // 0x20AC and length 3.
    length = KRConvertText(text, available, resolved, &unit, written, kKREncodingUTF16);
    return written ? unit : 0;
}

// Uses length as KRDecodeChar does, but counting back from end. For code pages with lead bytes the
// range must begin at a character boundary, as KRPrevCharByteLength reads it from the start.
char16_t KRDecodePrevChar(const void* end, uint32_t& length, int32_t encoding) {
    if (length == 0) return 0;
    int32_t resolved = ResolveEncoding(encoding);
    const unsigned char* endBytes = static_cast<const unsigned char*>(end);
    if (resolved != kKREncodingUTF16 && endBytes[-1] < 0x7F) {
        length = 1;
        return endBytes[-1];
    }
    uint32_t characterLength = KRPrevCharByteLength(end, length, resolved);
    // The character length is in units, so for UTF-16 it is doubled to step back in bytes.
    const unsigned char* start = endBytes - size_t(characterLength) * UnitSize(resolved);
    char16_t unit = 0;
    uint32_t written = 1;
    length = KRConvertText(start, characterLength, resolved, &unit, written, kKREncodingUTF16);
    return written ? unit : 0;
}

// ---- conveniences ----------------------------------------------------------------------

std::u16string KRUTF8ToUTF16(std::string_view text) {
    if (text.size() > 0xFFFFFFF0u) throw std::length_error("text conversion too long");
    // One unit per byte is the most that can come out, reached by pure ASCII; the surplus is cut
    // off below.
    std::u16string result(text.size(), u'\0');
    uint32_t written = static_cast<uint32_t>(result.size());
    // The consumed count is not looked at: invalid UTF-8 gives the text before the first bad
    // sequence, with no sign of the stop.
    KRConvertText(text.data(), static_cast<uint32_t>(text.size()), kKREncodingUTF8, result.data(), written,
                  kKREncodingUTF16);
    result.resize(written);
    return result;
}

cKRString KRUTF16ToUTF8(std::u16string_view text) {
    // At three bytes a unit this limit gives 0xF0000000, which stays under the bound that
    // ConvertIntoString checks.
    if (text.size() > 0x50000000u) throw std::length_error("text conversion too long");
    cKRString result;
    // The count returned is not needed, since any unit can be encoded and the room is enough for
    // all of them. Surrogates are encoded one by one, so a pair takes six bytes.
    ConvertIntoString(text.data(), static_cast<uint32_t>(text.size()), kKREncodingUTF16, kKREncodingUTF8,
                      uint64_t(text.size()) * 3, result);
    return result;
}
