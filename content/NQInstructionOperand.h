#pragma once
#include <array>
#include <cstdint>
#include <memory>

class cIKRIStream;
class cIKROStream;

// How the operand blocks of one opcode changed between layout versions.
struct sNQOperandKind {
    uint8_t currentVersion;
    // Brings the data from an older version up to currentVersion; null for none.
    void (*upgrade)(std::array<uint8_t, 16>& data, uint8_t& version);
    // True when the upgrade runs after every read (legacy instruction layouts included);
    // false when it runs only inside the operand's own Read.
    bool afterEveryRead;
};

// The 16-byte operand block of an instruction, seen as eight little-endian 16-bit words or
// as bytes 0-15, with the layout version of the data as held.
class cNQInstructionOperand {
public:
    static constexpr uint32_t kWordCount = 8;
    static constexpr uint32_t kByteCount = 16;

    // The base class: no upgrades, current version 0.
    cNQInstructionOperand();
    explicit cNQInstructionOperand(const sNQOperandKind& kind) : mKind(&kind) {}
    virtual ~cNQInstructionOperand() = default;

    // Version byte (the class's current version), then the eight words.
    virtual bool Write(cIKROStream* stream);
    // The stored layout of record format f: version byte from -32763 up, words 4-7 from
    // -32765 up; then the class's upgrade.
    virtual bool Read(cIKRIStream* stream, int32_t format);
    // Runs the class's upgrade when it is one that runs after every read.
    virtual void Upgrade();
    // The class's current version, not the stored version byte.
    virtual uint8_t GetVersion() const { return mKind->currentVersion; }

    uint16_t GetWord(uint32_t i) const;
    void SetWord(uint32_t i, uint16_t value);
    std::array<uint8_t, kByteCount>& Bytes() { return mData; }
    const std::array<uint8_t, kByteCount>& Bytes() const { return mData; }
    uint8_t GetStoredVersion() const { return mVersion; }
    void SetStoredVersion(uint8_t version) { mVersion = version; }
    // Takes the 16 bytes and the version byte; the class stays.
    void CopyDataFrom(const cNQInstructionOperand& other) {
        mData = other.mData;
        mVersion = other.mVersion;
    }

private:
    void ApplyUpgrade();

    const sNQOperandKind* mKind;
    std::array<uint8_t, kByteCount> mData{};
    uint8_t mVersion = 0;
};

// A new operand of the class that the opcode word selects (a word with the marker bit,
// negative as a signed value, selects the base class): data zeroed, version byte set to
// the class's current version.
std::unique_ptr<cNQInstructionOperand> NQCreateOperand(int16_t opcodeWord);
