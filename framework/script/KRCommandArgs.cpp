#include "framework/script/KRCommandArgs.h"

#include "framework/log/BQDebugMessage.h"
#include "framework/script/KRCommandError.h"
#include "platform/AsciiCase.h"

#include <algorithm>
#include <cstring>

using nKRCommandParser::cError;

namespace {

constexpr size_t kInsertionSortLimit = 16;
// Up to this many switches a look-up scans them, one comparison a record.
constexpr size_t kScannedSwitchLimit = 4;

constexpr bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int32_t CompareNoCase(const char* left, const char* right) {
    for (;; ++left, ++right) {
        int32_t a = static_cast<unsigned char>(platform::FoldAscii(*left));
        int32_t b = static_cast<unsigned char>(platform::FoldAscii(*right));
        if (a != b || a == 0) return a - b;
    }
}

// One token as it lies in the line: [begin, end) is its text (quotes and outer
// parentheses already dropped), next is where scanning goes on.
struct sRawToken {
    const char* begin;
    const char* end;
    const char* next;
};

// Scans the token that starts at start (not a blank, not the end). A double quote or an
// opening parenthesis inside a word ends the word, so name(values) is two tokens.
sRawToken ScanToken(const char* start) {
    int32_t depth = 0;
    for (const char* at = start;; ++at) {
        char c = *at;
        if (c == 0) {
            if (depth != 0) throw cError("missing ')'");
            return {start, at, at};
        }
        if (c == '"') {
            if (depth == 0 && at != start) return {start, at, at};
            const char* close = std::strchr(at + 1, '"');
            if (!close) throw cError("missing end quote");
            if (depth == 0) return {start + 1, close, close + 1};
            at = close;  // inside parentheses a quoted part passes whole
        } else if (c == '(') {
            if (at != start && depth == 0) return {start, at, at};
            ++depth;
        } else if (c == ')') {
            if (depth == 0) throw cError("unexpected ')'");
            if (depth == 1) return {start + 1, at, at + 1};
            --depth;
        } else if (depth == 0 && IsBlank(c)) {
            return {start, at, at};
        }
    }
}

}  // namespace

cKRCommandArgs::cKRCommandArgs(const cKRCommandArgs& other) { CopyFrom(other); }

cKRCommandArgs& cKRCommandArgs::operator=(const cKRCommandArgs& other) {
    if (this != &other) CopyFrom(other);
    return *this;
}

void cKRCommandArgs::CopyFrom(const cKRCommandArgs& other) {
    mText = other.mText;
    mPlainCount = other.mPlainCount;
    mHasName = other.mHasName;
    mCaseSensitive = other.mCaseSensitive;
    const char* base = other.mText.data();
    char* own = mText.data();
    mTokenStarts.clear();
    for (const char* start : other.mTokenStarts) mTokenStarts.push_back(own + (start - base));
    mSwitches = other.mSwitches;
    for (sSwitch& record : mSwitches) record.name = own + (record.name - base);
}

int32_t cKRCommandArgs::CompareNames(const char* left, const char* right) const {
    return mCaseSensitive ? std::strcmp(left, right) : CompareNoCase(left, right);
}

void cKRCommandArgs::Parse(const char* text, bool hasName, bool caseSensitive) {
    KR_ASSERT(text != nullptr);
    mHasName = hasName;
    mCaseSensitive = caseSensitive;
    mTokenStarts.clear();
    mTokenStarts.reserve(10);
    mSwitches.clear();
    mSwitches.reserve(10);
    mPlainCount = 0;
    // Every token consumes at least one byte of the line and adds one zero byte, so twice
    // the line's length always suffices and the buffer never moves while tokens point in.
    size_t length = std::strlen(text);
    if (length > kMaxLength)
        throw cError("Command line too long: %zu bytes, limit %u", length, static_cast<unsigned>(kMaxLength));
    if (mText.size() < 2 * length + 1) mText.resize(2 * length + 1);
    char* write = mText.data();

    const char* at = text;
    for (;;) {
        while (IsBlank(*at)) ++at;
        if (*at == 0) break;
        sRawToken token = ScanToken(at);
        const char* raw = at;
        at = token.next;
        if (token.next - raw == 1 && *raw == '-') throw cError("illegal switch string");

        mTokenStarts.push_back(write);
        if (raw[0] == '-' && platform::IsAsciiLetter(raw[1])) {
            mSwitches.push_back({write + 1, static_cast<int32_t>(mTokenStarts.size()), 0, false});
        } else if (mSwitches.empty()) {
            ++mPlainCount;
        } else {
            ++mSwitches.back().argCount;
        }
        size_t size = static_cast<size_t>(token.end - token.begin);
        std::memcpy(write, token.begin, size);
        write[size] = 0;
        write += size + 1;
    }
    mTokenStarts.push_back(write);

    SortSwitches();
    if (hasName && mPlainCount != 0) --mPlainCount;
}

// Stable, so repeated switches keep their line order. A line usually has a few switches:
// they take an insertion sort, which allocates nothing; many take the library's sort.
void cKRCommandArgs::SortSwitches() {
    auto less = [this](const sSwitch& a, const sSwitch& b) { return CompareNames(a.name, b.name) < 0; };
    if (mSwitches.size() > kInsertionSortLimit) {
        std::stable_sort(mSwitches.begin(), mSwitches.end(), less);
        return;
    }
    for (size_t i = 1; i < mSwitches.size(); ++i) {
        sSwitch record = mSwitches[i];
        size_t j = i;
        for (; j > 0 && less(record, mSwitches[j - 1]); --j) mSwitches[j] = mSwitches[j - 1];
        mSwitches[j] = record;
    }
}

// Halving search in which a handled record sorts before an unhandled one of the same name;
// commands take a name's records in line order, so the handled ones are always in front.
int32_t cKRCommandArgs::FindUnhandled(const char* name) const {
    // The scan meets the same record: the first unhandled one of the name.
    if (mSwitches.size() <= kScannedSwitchLimit) {
        for (size_t i = 0; i < mSwitches.size(); ++i)
            if (!mSwitches[i].handled && CompareNames(mSwitches[i].name, name) == 0) return static_cast<int32_t>(i);
        return -1;
    }
    auto found = std::lower_bound(mSwitches.begin(), mSwitches.end(), name,
                                  [this](const sSwitch& record, const char* key) {
                                      int32_t order = CompareNames(record.name, key);
                                      return order < 0 || (order == 0 && record.handled);
                                  });
    if (found == mSwitches.end() || found->handled || CompareNames(found->name, name) != 0) return -1;
    return static_cast<int32_t>(found - mSwitches.begin());
}

bool cKRCommandArgs::TakeSwitch(const char* name) {
    int32_t index = FindUnhandled(name);
    if (index < 0) return false;
    sSwitch& record = mSwitches[static_cast<size_t>(index)];
    if (record.argCount != 0) throw cError("Not expecting any arguments for switch '%s'", name);
    record.handled = true;
    return true;
}

const char** cKRCommandArgs::GetSwitchArgs(const char* name, uint32_t* count, uint32_t min, uint32_t max) {
    int32_t index = FindUnhandled(name);
    if (index < 0) return nullptr;
    sSwitch& record = mSwitches[static_cast<size_t>(index)];
    uint32_t have = static_cast<uint32_t>(record.argCount);
    if (have < min) throw cError("Expecting at least %d arguments for switch '%s'", static_cast<int>(min), name);
    if (have > max) throw cError("Expecting at most %d arguments for switch '%s'", static_cast<int>(max), name);
    record.handled = true;
    if (count) *count = have;
    return mTokenStarts.data() + record.firstArgIndex;
}

const char* cKRCommandArgs::GetToken(uint32_t index) const {
    KR_ASSERT(static_cast<int32_t>(index) < GetTokenCount());
    return mTokenStarts[index];
}

void cKRCommandArgs::GetTokens(int32_t* count, const char*** tokens) {
    if (count) *count = GetTokenCount();
    if (tokens) *tokens = mTokenStarts.data();
}

int32_t cKRCommandArgs::GetTokenLength(uint32_t index) const {
    KR_ASSERT(static_cast<int32_t>(index) < GetTokenCount());
    return static_cast<int32_t>(mTokenStarts[index + 1] - mTokenStarts[index] - 1);
}

int32_t cKRCommandArgs::GetTokenCount() const {
    return mTokenStarts.empty() ? 0 : static_cast<int32_t>(mTokenStarts.size() - 1);
}

const char** cKRCommandArgs::GetArgs(uint32_t* count, uint32_t min, uint32_t max) {
    uint32_t have = static_cast<uint32_t>(mPlainCount);
    if (have < min) throw cError("Expecting at least %d arguments", static_cast<int>(min));
    if (have > max) throw cError("Expecting at most %d arguments", static_cast<int>(max));
    if (count) *count = have;
    if (have == 0) return nullptr;
    return mTokenStarts.data() + (mHasName ? 1 : 0);
}

bool cKRCommandArgs::HasSwitch(const char* name) { return FindUnhandled(name) >= 0; }

int32_t cKRCommandArgs::GetUnhandledSwitchCount() const {
    return static_cast<int32_t>(
        std::count_if(mSwitches.begin(), mSwitches.end(), [](const sSwitch& s) { return !s.handled; }));
}

void cKRCommandArgs::GetUnhandledSwitches(std::vector<const char*>& names) const {
    names.clear();
    for (const sSwitch& record : mSwitches)
        if (!record.handled) names.push_back(record.name);
}

int32_t cKRCommandArgs::CheckUnhandledSwitches() const {
    if (GetUnhandledSwitchCount() == 0) return 0;  // the usual case allocates nothing
    std::vector<const char*> names;
    GetUnhandledSwitches(names);
    if (names.empty()) return 0;
    cKRString list;
    for (const char* name : names) {
        list += ' ';
        list += name;
    }
    throw cError("Unhandled switches: %s", list.CStr());
}
