/*
 * Converts text between Windows code pages and UTF-16, and probes for installed locales. Page 1252
 * takes a short path through the table, one unit per byte; another page is turned into an iconv
 * name, opened as a converter for the one call and run through RunIconv, which works in bytes and
 * substitutes what it cannot convert. Both directions return a count, or -1 on failure, and add no
 * terminator. After a -1 from the iconv path the output buffer may already hold part of the
 * result.
 */
#include "platform/CodePage.h"

#include <bit>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <iconv.h>
#include <locale.h>

static_assert(std::endian::native == std::endian::little, "UTF-16LE units are written straight into char16_t");

namespace platform {
namespace {

// Windows code page 1252 for 0x80-0x9F; the five holes map to the C1 control of the same
// value, as Windows does. The rest of the page is Latin-1.
constexpr char16_t kCP1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char16_t CP1252ToUnit(unsigned char byte) {
    // 0x80 gives 0x20AC from the table, while 0xE9 lies outside it and stays 0x00E9.
    return (byte >= 0x80 && byte <= 0x9F) ? kCP1252High[byte - 0x80] : char16_t(byte);
}

// The byte for a unit, or -1 when code page 1252 has none.
int UnitToCP1252(char16_t unit) {
    // Units 0x80 to 0x9F are kept out of this shortcut because those bytes mean other characters:
    // 0x0081 is found in the table as a hole, but 0x0080 is not there and gives -1.
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return unit;
    for (int i = 0; i < 32; ++i)
        if (kCP1252High[i] == unit) return 0x80 + i;
    // A hit is turned back into its byte by position: 0x2122 sits at index 25 and gives 0x99.
    return -1;
}

// The iconv name of a Windows code page.
void IconvName(uint32_t codePage, char* name, size_t size) {
    switch (codePage) {
    case 20127: std::snprintf(name, size, "ASCII"); return;
    case 65001: std::snprintf(name, size, "UTF-8"); return;
    // The byte order is part of the name, because plain "UTF-16" would bring a byte order mark
    // into the output.
    case 1200: std::snprintf(name, size, "UTF-16LE"); return;
    case 1201: std::snprintf(name, size, "UTF-16BE"); return;
    case 10000: std::snprintf(name, size, "MACINTOSH"); return;
    case 20866: std::snprintf(name, size, "KOI8-R"); return;
    case 21866: std::snprintf(name, size, "KOI8-U"); return;
    case 51932: std::snprintf(name, size, "EUC-JP"); return;
    case 51949: std::snprintf(name, size, "EUC-KR"); return;
    case 50220: std::snprintf(name, size, "ISO-2022-JP"); return;
    case 54936: std::snprintf(name, size, "GB18030"); return;
    case 1361: std::snprintf(name, size, "JOHAB"); return;
    default: break;
    }
    if (codePage >= 28591 && codePage <= 28606) {
        // 28591 becomes ISO-8859-1 and 28605 becomes ISO-8859-15.
        std::snprintf(name, size, "ISO-8859-%u", codePage - 28590);
        return;
    }
    // 1251 becomes "CP1251". A number iconv does not know is not caught here; opening the
    // converter fails and the caller returns -1.
    std::snprintf(name, size, "CP%u", codePage);
}

// An open converter, closed on scope exit.
class IconvHandle {
public:
    IconvHandle(const char* to, const char* from) : mHandle(iconv_open(to, from)) {}
    ~IconvHandle() {
        if (Valid()) iconv_close(mHandle);
    }
    // A copy would close the same descriptor twice.
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;
    // iconv_open reports failure as -1 cast to the handle type, not as null.
    bool Valid() const { return mHandle != reinterpret_cast<iconv_t>(-1); }
    iconv_t Get() const { return mHandle; }

private:
    iconv_t mHandle;
};

// Runs iconv over the input; an input step it cannot convert is skipped (inputStep
// bytes) and replaced by the replacement bytes. Returns the bytes written or -1.
int64_t RunIconv(iconv_t handle, const char* input, size_t inputLength, char* output, size_t capacity,
                 size_t inputStep, const char* replacement, size_t replacementLength) {
    char* in = const_cast<char*>(input);
    size_t inLeft = inputLength;
    char* out = output;
    size_t outLeft = capacity;
    while (inLeft > 0) {
        // iconv moves both pointers and both counts itself, so after an error the part before the
        // bad input is already written and in points at the bad input.
        size_t done = iconv(handle, &in, &inLeft, &out, &outLeft);
        if (done != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) return -1;
        // EILSEQ covers invalid input and also characters the target page lacks; EINVAL is a
        // sequence cut off at the end of the input. Other errors end the conversion.
        if (errno != EILSEQ && errno != EINVAL) return -1;
        // An invalid or incomplete sequence: substitute and move on.
        if (outLeft < replacementLength) return -1;
        for (size_t i = 0; i < replacementLength; ++i) *out++ = replacement[i];
        outLeft -= replacementLength;
        // The step is 1 for code page bytes and 2 for UTF-16, which keeps the input on a unit
        // boundary. A surrogate pair the target lacks is therefore skipped in two halves and gives
        // two replacements.
        size_t skip = inLeft < inputStep ? inLeft : inputStep;
        in += skip;
        inLeft -= skip;
        // Returns the converter to its initial shift state, so the input after the skip is not
        // read in a state left by the bad part.
        iconv(handle, nullptr, nullptr, nullptr, nullptr);
    }
    // Flush any shift state (stateful code pages).
    if (iconv(handle, nullptr, nullptr, &out, &outLeft) == static_cast<size_t>(-1)) return -1;
    return out - output;
}

}  // namespace

uint32_t AnsiCodePage() { return 1252; }

int32_t CodePageToUTF16(uint32_t codePage, const char* bytes, size_t length, char16_t* out, size_t capacity) {
    // The count comes back as int32_t, so longer input is refused before anything is written.
    if (length > 0x7FFFFFFF) return -1;
    if (codePage == 1252) {
        if (length > capacity) return -1;
        for (size_t i = 0; i < length; ++i) out[i] = CP1252ToUnit(static_cast<unsigned char>(bytes[i]));
        return static_cast<int32_t>(length);
    }
    char name[32];
    IconvName(codePage, name, sizeof name);
    IconvHandle handle("UTF-16LE", name);
    if (!handle.Valid()) return -1;
    static const char kReplacement[2] = {static_cast<char>(0xFD), static_cast<char>(0xFF)};  // U+FFFD
    // Capacity is doubled because RunIconv counts bytes; the result is halved again below.
    int64_t written = RunIconv(handle.Get(), bytes, length, reinterpret_cast<char*>(out), capacity * 2, 1,
                               kReplacement, 2);
    if (written < 0) return -1;
    return static_cast<int32_t>(written / 2);
}

int32_t UTF16ToCodePage(uint32_t codePage, const char16_t* units, size_t length, char* out, size_t capacity,
                        char defaultChar) {
    if (length > 0x7FFFFFFF) return -1;
    if (codePage == 1252) {
        if (length > capacity) return -1;
        for (size_t i = 0; i < length; ++i) {
            int byte = UnitToCP1252(units[i]);
            out[i] = byte < 0 ? defaultChar : static_cast<char>(byte);
        }
        return static_cast<int32_t>(length);
    }
    char name[32];
    IconvName(codePage, name, sizeof name);
    IconvHandle handle(name, "UTF-16LE");
    if (!handle.Valid()) return -1;
    int64_t written = RunIconv(handle.Get(), reinterpret_cast<const char*>(units), length * 2, out, capacity, 2,
                               &defaultChar, 1);
    return written < 0 ? -1 : static_cast<int32_t>(written);
}

bool RuntimeLocaleExists(int category, const char* name) {
    if (!name) return false;
    int mask;
    switch (category) {
    case LC_COLLATE: mask = LC_COLLATE_MASK; break;
    case LC_CTYPE: mask = LC_CTYPE_MASK; break;
    case LC_MONETARY: mask = LC_MONETARY_MASK; break;
    case LC_NUMERIC: mask = LC_NUMERIC_MASK; break;
    case LC_TIME: mask = LC_TIME_MASK; break;
    case LC_MESSAGES: mask = LC_MESSAGES_MASK; break;
    // LC_ALL and unlisted values ask for the name in all categories together.
    default: mask = LC_ALL_MASK; break;
    }
    // This builds a separate locale object, so setlocale is not needed for the test; the object is
    // freed at once.
    locale_t locale = newlocale(mask, name, static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0)) return false;
    freelocale(locale);
    return true;
}

}  // namespace platform
