#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// One registry hive held in memory, and its text form: the format a Windows prefix keeps
// in "system.reg" and "user.reg" ("WINE REGISTRY Version 2", "[key path]" sections,
// "name"=data lines). Names are UTF-16 and compare without case (ASCII letters only);
// value data is kept as the system stores it (strings as UTF-16LE with their zero).
namespace platform {

// Value types, numbered as the Windows ones.
enum : uint32_t {
    kRegTypeNone = 0,
    kRegTypeString = 1,
    kRegTypeExpandString = 2,
    kRegTypeBinary = 3,
    kRegTypeDword = 4,
    kRegTypeMultiString = 7,
    kRegTypeQword = 11,
};

// The largest registry file read, and the largest value it may hold.
inline constexpr uint64_t kMaxRegistryFileBytes = 256ull << 20;
inline constexpr uint64_t kMaxRegistryValueBytes = 16ull << 20;

struct RegistryValue {
    std::u16string name;  // empty for the key's default value ("@")
    uint32_t type = kRegTypeNone;
    std::vector<uint8_t> data;
};

struct RegistryKeyRecord {
    std::u16string path;  // as written, components joined by '\'
    std::vector<RegistryValue> values;  // in file order

    const RegistryValue* FindValue(std::u16string_view name) const;
    // Replaces the value of the same name (without case) or appends it.
    void SetValue(RegistryValue value);
};

class RegistryHive {
public:
    // "#arch=win64": the prefix is 64-bit, so 32-bit programs see Wow6432Node.
    bool IsWin64() const { return win64_; }
    void SetWin64(bool win64) { win64_ = win64; }

    // The key of that path (without case), or null.
    const RegistryKeyRecord* FindKey(std::u16string_view path) const;
    // The key of that path, made with its missing parents.
    RegistryKeyRecord& CreateKey(std::u16string_view path);
    // Every key, ordered by folded path.
    const std::map<std::u16string, RegistryKeyRecord>& Keys() const { return keys_; }

private:
    bool win64_ = false;
    std::map<std::u16string, RegistryKeyRecord> keys_;
};

// The path with empty components dropped ("\a\\b\" -> "a\b").
std::u16string NormalizeRegistryPath(std::u16string_view path);
// The path folded to lower case (ASCII letters only), the form keys are found by.
std::u16string FoldRegistryName(std::u16string_view name);

// Reads the text form into the hive. A file that does not begin with the format's first
// line fails with the reason in error. A line that cannot be read is skipped, as the
// prefix's own server does, and described in skipped ("line N: ...") when given.
bool ParseRegistryText(std::string_view text, RegistryHive& hive, std::string& error,
                       std::vector<std::string>* skipped = nullptr);

// The text form of the hive; relativeTo names the hive's root in the header comment
// ("\\Machine" or "\\User\\...").
std::string FormatRegistryText(const RegistryHive& hive, std::string_view relativeTo);

// Reads a host file into the hive. A missing file is an empty hive and succeeds.
bool LoadRegistryFile(const std::string& hostPath, RegistryHive& hive, std::string& error,
                      std::vector<std::string>* skipped = nullptr);
// Writes the text form to a new file beside hostPath and renames it over the old one, so
// the old file stays whole until the new one is safe.
bool SaveRegistryFile(const std::string& hostPath, const RegistryHive& hive, std::string_view relativeTo,
                      std::string& error);

}  // namespace platform
