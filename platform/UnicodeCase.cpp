#include "platform/UnicodeCase.h"
#include "platform/AsciiCase.h"

#include <locale.h>
#include <wctype.h>

namespace platform {
namespace {

// A character-type locale with Unicode tables; null when the system has none, and then
// only ASCII letters change case.
locale_t UnicodeCtype() {
    static const locale_t locale = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
        if (!l) l = newlocale(LC_CTYPE_MASK, "C.utf8", locale_t(0));
        return l;
    }();
    return locale;
}

}  // namespace

char32_t ToLowerCodePoint(char32_t c) {
    if (c < 0x80) return char32_t(FoldAscii(char(c)));
    locale_t locale = UnicodeCtype();
    return locale ? char32_t(towlower_l(wint_t(c), locale)) : c;
}

char32_t ToUpperCodePoint(char32_t c) {
    if (c < 0x80) return char32_t(UpperAscii(char(c)));
    locale_t locale = UnicodeCtype();
    return locale ? char32_t(towupper_l(wint_t(c), locale)) : c;
}

}  // namespace platform
