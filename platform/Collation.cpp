#include "platform/Collation.h"

#include <unicode/ucol.h>

#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <map>
#include <memory>
#include <mutex>

namespace platform {
namespace {

struct CollatorClose {
    void operator()(UCollator* collator) const { ucol_close(collator); }
};
using tCollator = std::unique_ptr<UCollator, CollatorClose>;

// One collator per locale and case rule, opened on first use; the lock also covers the
// comparisons, so no collator is used by two threads at once.
struct CollatorCache {
    std::mutex lock;
    std::map<std::pair<std::string, bool>, tCollator> collators;
};

CollatorCache& Cache() {
    static CollatorCache cache;
    return cache;
}

// Null when the collation library cannot make one for the locale.
UCollator* OpenCollator(const std::string& locale, bool caseSensitive) {
    UErrorCode status = U_ZERO_ERROR;
    tCollator collator(ucol_open(locale.c_str(), &status));
    if (U_FAILURE(status)) return nullptr;
    // Secondary strength tells accents apart but not case; tertiary adds case, lower first.
    ucol_setAttribute(collator.get(), UCOL_STRENGTH, caseSensitive ? UCOL_TERTIARY : UCOL_SECONDARY, &status);
    if (caseSensitive) ucol_setAttribute(collator.get(), UCOL_CASE_FIRST, UCOL_LOWER_FIRST, &status);
    if (U_FAILURE(status)) return nullptr;
    return collator.release();
}

const char* FirstSet(std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const char* value = std::getenv(name);
        if (value && *value) return value;
    }
    return nullptr;
}

}  // namespace

std::string UserCollationLocale() {
    const char* value = FirstSet({"LC_ALL", "LC_COLLATE", "LANG"});
    if (!value) return {};
    std::string name(value);
    name = name.substr(0, name.find_first_of(".@"));
    if (name == "C" || name == "POSIX") return {};
    return name;
}

int32_t CollateForUser(std::string_view a, std::string_view b, bool caseSensitive) {
    // The collation library takes 32-bit lengths.
    constexpr size_t kMaxLength = size_t(std::numeric_limits<int32_t>::max());
    if (a.size() > kMaxLength || b.size() > kMaxLength) return 0;
    const std::string locale = UserCollationLocale();
    CollatorCache& cache = Cache();
    std::lock_guard<std::mutex> hold(cache.lock);
    tCollator& collator = cache.collators[{locale, caseSensitive}];
    if (!collator) collator.reset(OpenCollator(locale, caseSensitive));
    if (!collator) return 0;
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result = ucol_strcollUTF8(collator.get(), a.data(), int32_t(a.size()), b.data(),
                                                     int32_t(b.size()), &status);
    if (U_FAILURE(status)) return 0;
    return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
}

}  // namespace platform
