#pragma once
#include "framework/text/KRString.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

// The stored forms of a string set. A record is a 64-byte name field (the name's bytes,
// zero-padded) followed by the body; the body's first 16-bit little-endian word selects
// one of five layouts. Languages are 0-based indexes; 0 is the default language, the only
// one that carries comments in practice.

inline constexpr uint32_t kKRStringSetNameSize = 64;
inline constexpr uint16_t kKRStringSetPerLanguage = 0xfffd;
inline constexpr uint16_t kKRStringSetDefaultWithComments = 0xfffe;
inline constexpr uint16_t kKRStringSetDefaultOnly = 0xffff;
inline constexpr uint16_t kKRStringSetBlocks = 0xfff6;
// The language whose bullets are shown as zero-width spaces.
inline constexpr int kKRStringSetBulletLanguage = 18;
inline constexpr int kKRStringSetLanguageCount = 44;

using tKRStringSetTexts = std::map<int, std::vector<cKRString>>;

enum class eKRStringSetRead {
    Found,       // the layout has the language (its list may be empty)
    NoLanguage,  // a single-language layout asked for another language
    Damaged,     // a count or text runs past the end; problem says which
};

// The layouts, as the decoding of a text may depend on them.
enum class eKRStringSetForm { PerLanguage, DefaultWithComments, DefaultOnly, Blocks, Classic };

// How the texts of a body are handed out. Comments are always taken as stored.
struct sKRStringSetDecoding {
    // The text handed out for a text's stored bytes in a layout and language.
    void (*decode)(const uint8_t* bytes, size_t length, eKRStringSetForm form, int language, cKRString& out);
    // A zero-terminated text that runs to the end of the body is taken up to the end, not
    // counted as damage.
    bool unterminatedEndsAtBody;
};

// The resource database's own decoding: per-language texts that are not strict UTF-8 are
// read as code page 1252, then every text gets KRFixStringSetText (bullets only in the
// per-language and block layouts).
const sKRStringSetDecoding& KRStringSetStoredDecoding();

// The texts (or, with comments set, the comments) of one language of a body. Texts get
// their fixes; out holds what was read before a fault.
eKRStringSetRead KRReadStringSetTexts(const uint8_t* body, size_t size, int language, bool comments,
                                      std::vector<cKRString>& out, cKRString& problem);
eKRStringSetRead KRReadStringSetTexts(const uint8_t* body, size_t size, int language, bool comments,
                                      std::vector<cKRString>& out, cKRString& problem,
                                      const sKRStringSetDecoding& decoding);

// Splits a record into its name and body; false (with the problem) when it is shorter than
// the name field.
bool KRSplitStringSetRecord(const uint8_t* record, size_t size, cKRString& name, size_t& bodyOffset,
                            cKRString& problem);

// The per-language body of every language in ascending order; a language without comments
// of its own takes those of language 0. False when the entries do not fit the 16-bit count.
bool KRWriteStringSetBody(const tKRStringSetTexts& strings, const tKRStringSetTexts& comments,
                          std::vector<uint8_t>& out, cKRString& problem);
// The name field and the body.
bool KRWriteStringSetRecord(const cKRString& name, const tKRStringSetTexts& strings,
                            const tKRStringSetTexts& comments, std::vector<uint8_t>& out, cKRString& problem);

// "\r\n" becomes "\r" (as often as it occurs after the replacement too), and, for the
// bullet language in the per-language layouts, U+2022 becomes U+200B.
void KRFixStringSetText(cKRString& text, bool bulletsToZeroWidth);
// Strict UTF-8: no overlong forms, surrogates, stray continuation bytes or values past
// U+10FFFF.
bool KRIsStrictUTF8(const uint8_t* bytes, size_t length);
