/*
 * Turns a downloaded or saved checksum list into entries of a checksum set, then marks the items
 * whose checksum is in it. KPReadChecksumListFile loads a file and passes its bytes to
 * KPReadChecksumList, which checks the size, converts UTF-16 to UTF-8 and leaves the parsing to
 * ReadLines. The set is touched only after the first line has been accepted, so a refused list
 * leaves it as it was. KPMarkListedItems is meant to run on a set filled beforehand.
 */
#include "app/ui/KPChecksumList.h"

#include "app/items/KPItemLabels.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/log/KRLog.h"
#include "framework/text/KRTextEncoding.h"
#include "platform/FileIO.h"

#include <cstdarg>
#include <optional>
#include <utility>

namespace {

constexpr const char* kLogGroup = "KPUIMainMenu";
constexpr int32_t kTraceLevel = 5;

__attribute__((format(printf, 1, 2))) void LogRefusal(const char* format, ...) {
    va_list values;
    va_start(values, format);
    cBQDebugMessage(kTraceLevel, __FILE__, __LINE__).LogV(kLogGroup, kKRLogWarning, format, values);
    va_end(values);
}

// The text of a UTF-16 body (after its mark) as UTF-8; an odd last byte is dropped.
std::string UTF16Body(std::string_view bytes, bool bigEndian) {
    std::u16string units(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) {
        const auto a = uint8_t(bytes[2 * i]), b = uint8_t(bytes[2 * i + 1]);
        // For the bytes 41 00 in little-endian order, a is 0x41 and b is 0, giving 0x0041;
        // big-endian text has the same unit as 00 41.
        units[i] = char16_t(bigEndian ? (a << 8) | b : (b << 8) | a);
    }
    return KRUTF16ToUTF8(units).ToStdString();
}

// Calls take(line) for every line of text; a line break at the very end opens no line.
template <typename Take>
void ForEachLine(std::string_view text, Take take) {
    // "a\r\nb\n" gives "a" and "b", while "a\n\nb" also gives the empty line between them. The
    // walk stops early when take returns false.
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        if (!take(text.substr(start, end - start))) return;
        start = end + 1;
        // Steps over the "\n" of a "\r\n" pair, which would otherwise be passed on as an extra
        // empty line.
        if (end < text.size() && text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
    }
}

// About one line per checksum text and its line break, for reserving.
constexpr size_t kBytesPerListLine = sKPChecksum::kTextLength + 1;

uint32_t ReadLines(std::string_view text, cKPChecksumSet& set, uint64_t* refusedLines) {
    bool first = true;
    bool isList = false;
    uint64_t refused = 0;
    std::vector<sKPChecksum> values;
    // Only an estimate to save reallocations; lines of other lengths make it too high or too low
    // without harm.
    values.reserve(text.size() / kBytesPerListLine);
    ForEachLine(text, [&](std::string_view line) {
        if (first) {
            first = false;
            // Returning false on a mismatch ends the walk, so no later line is parsed.
            isList = line == kKPChecksumListFirstLine;
            return isList;
        }
        if (const std::optional<sKPChecksum> value = sKPChecksum::Parse(line))
            values.push_back(*value);
        else
            ++refused;
        return true;
    });
    // Also reached with isList still false when the text is empty, as with a body that holds
    // nothing but the UTF-16 mark.
    if (!isList) {
        LogRefusal("the checksum list's first line is not \"%s\"\n", kKPChecksumListFirstLine.data());
        return kKPWebCheckNotAList;
    }
    // Once for the whole list: a hostile list must not flood the log either.
    if (refused)
        LogRefusal("the checksum list has %llu lines that are not %zu hexadecimal digits; they are skipped\n",
                   static_cast<unsigned long long>(refused), sKPChecksum::kTextLength);
    if (refusedLines) *refusedLines = refused;
    set.InsertAll(std::move(values));
    return kKPWebCheckSuccess;
}

}  // namespace

uint32_t KPReadChecksumList(std::string_view body, cKPChecksumSet& set, uint64_t* refusedLines) {
    // Zeroed before any check so that the early returns leave a defined count.
    if (refusedLines) *refusedLines = 0;
    if (body.empty()) return kKPWebCheckNoBody;
    if (body.size() > kKPChecksumListMaxBytes) {
        LogRefusal("the checksum list has %llu bytes, more than the %llu a list may have\n",
                   static_cast<unsigned long long>(body.size()), static_cast<unsigned long long>(kKPChecksumListMaxBytes));
        return kKPWebCheckNotAList;
    }
    if (body.size() >= 2) {
        const auto b0 = uint8_t(body[0]), b1 = uint8_t(body[1]);
        // FF FE marks little-endian and FE FF big-endian text; a body with neither is read as it
        // stands.
        if ((b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF))
            return ReadLines(UTF16Body(body.substr(2), b0 == 0xFE), set, refusedLines);
    }
    return ReadLines(body, set, refusedLines);
}

uint32_t KPReadChecksumListFile(const std::string& path, cKPChecksumSet& set) {
    platform::FileHandle file;
    uint32_t error = 0;
    if (!file.Open(path, platform::kAccessRead, platform::kShareRead, platform::kOpenExisting, error)) {
        LogRefusal("Failed to open crc file '%s' (error %u)\n", path.c_str(), unsigned(error));
        return kKPWebCheckNoBody;
    }
    const int64_t size = file.Size();
    if (size < 0 || uint64_t(size) > kKPChecksumListMaxBytes) {
        LogRefusal("the checksum list '%s' has %lld bytes, more than the %llu a list may have\n", path.c_str(),
                   static_cast<long long>(size), static_cast<unsigned long long>(kKPChecksumListMaxBytes));
        return kKPWebCheckNotAList;
    }
    // One byte more than announced shows a file that grew meanwhile.
    std::string body(size_t(size) + 1, '\0');
    size_t got = 0;
    // A read may deliver less than asked, so it repeats until the buffer is full or a read returns
    // 0 or less. LastError then tells a failure from the end of the file.
    for (int64_t n; got < body.size() && (n = file.Read(body.data() + got, body.size() - got)) > 0;) got += size_t(n);
    if (file.LastError() != 0) {
        LogRefusal("Failed to read crc file '%s' (error %u)\n", path.c_str(), unsigned(file.LastError()));
        return kKPWebCheckNoBody;
    }
    // With an announced size of 100 the buffer holds 101 bytes, so got reaches 101 only if the
    // file has grown.
    if (got > size_t(size)) {
        LogRefusal("the checksum list '%s' grew while it was read\n", path.c_str());
        return kKPWebCheckNotAList;
    }
    // Cuts off the spare byte, and more if the file shrank; an empty file thus ends as
    // kKPWebCheckNoBody.
    body.resize(got);
    return KPReadChecksumList(body, set);
}

std::vector<size_t> KPMarkListedItems(const std::vector<sKPItemRecord*>& items, const cKPChecksumSet& set,
                                      cIKPItemLabels& labels) {
    const std::string listed = labels.Label(kKPWebStatusTable, kKPWebStatusListed);
    const std::string notListed = labels.Label(kKPWebStatusTable, kKPWebStatusNotListed);
    std::vector<size_t> listedItems;
    for (size_t i = 0; i < items.size(); ++i) {
        if (!items[i]) continue;
        sKPItemRecord& item = *items[i];
        // An item without checksum text is not looked up and counts as not listed. Both fields are
        // rewritten on each run, so earlier results do not linger.
        item.listedOnWeb = !item.checksumText.empty() && set.Contains(item.checksumText);
        item.webStatus = item.listedOnWeb ? listed : notListed;
        // The position in items, with null entries counted: for A, null, B with both listed the
        // result is 0 and 2. Removing entries from items afterwards makes these positions stale.
        if (item.listedOnWeb) listedItems.push_back(i);
    }
    return listedItems;
}
