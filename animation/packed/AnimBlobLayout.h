#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Where every record, name and key array of a packed animation blob lies, found by one
// checked walk over its sections. The blob stays bytes: the views and the writer read
// the records at these offsets. A blob whose counts or lengths reach past its end, whose
// names lack their zero byte, or whose codes, class ids and indices are outside their
// tables is refused with the section, field and value in the log.
inline constexpr uint32_t kAnimBlobFiller = 0x11ba05f0;
inline constexpr uint32_t kAnimBlobHeaderBytes = 64;
inline constexpr uint32_t kAnimBlobTargetBytes = 28;
inline constexpr uint32_t kAnimBlobChannelBytes = 24;
inline constexpr uint32_t kAnimBlobOldChannelBytes = 60;
inline constexpr uint32_t kAnimBlobComponentBytes = 8;
inline constexpr uint32_t kAnimBlobChainBytes = 70;
inline constexpr uint32_t kAnimBlobIKTargetBytes = 43;
inline constexpr uint32_t kAnimBlobEventBytes = 14;
inline constexpr uint32_t kAnimBlobOldestVersion = 3;
inline constexpr uint32_t kAnimBlobVersion = 6;
inline constexpr uint32_t kAnimBlobVersionByte = 7;
inline constexpr uint32_t kAnimBlobNoLinkedChain = 15;
inline constexpr uint32_t kAnimBlobNamesPerOldChannel = 3;

struct sAnimBlobTarget {
    uint32_t record;
    uint32_t name;
    uint32_t firstChannel;
    uint32_t channelCount;
    uint32_t firstChain;
    uint32_t chainCount;
};

struct sAnimBlobChannel {
    uint32_t record;
    // Formats 3 to 5 keep three names (name, mirrored name, linked chain name); format 6 one.
    uint32_t names[kAnimBlobNamesPerOldChannel];
    uint32_t firstComponent;
    uint32_t componentCount;
};

struct sAnimBlobComponent {
    uint32_t entry;
    uint32_t keys;
    uint32_t keyCount;
    // Format 6: encoding x 4 + tangent mode; formats 4 and 5 the same from their word;
    // format 3 has none (16-byte keys).
    uint32_t componentType;
};

struct sAnimBlobChain {
    uint32_t record;
    uint32_t firstIKTarget;
    uint32_t ikTargetCount;
};

struct sAnimBlobEvent {
    uint32_t record;
    uint32_t text;
};

class cAnimBlobLayout {
public:
    // Walks a blob of size bytes read from a record of class version classVersion. A
    // version byte of 0 stands for the class version; any other must equal it.
    bool Parse(const uint8_t* blob, size_t size, uint32_t classVersion);

    uint32_t Version() const { return mVersion; }
    uint32_t Label() const { return kAnimBlobHeaderBytes; }
    uint32_t PropertyText() const { return mPropertyText; }
    // The bytes the walk covered; later bytes are no part of the animation.
    uint32_t UsedBytes() const { return mUsedBytes; }
    // The offsets of the padding runs, each with its length (0 to 3).
    struct sPadding {
        uint32_t at;
        uint32_t length;
    };
    const std::vector<sPadding>& Paddings() const { return mPaddings; }
    const std::vector<sAnimBlobTarget>& Targets() const { return mTargets; }
    const std::vector<sAnimBlobChannel>& Channels() const { return mChannels; }
    const std::vector<sAnimBlobComponent>& Components() const { return mComponents; }
    const std::vector<sAnimBlobChain>& Chains() const { return mChains; }
    const std::vector<uint32_t>& IKTargets() const { return mIKTargets; }
    const std::vector<sAnimBlobEvent>& Events() const { return mEvents; }
    // The bytes of the texts (each with its zero byte) and of the key arrays.
    struct sByteCounts {
        uint32_t headerTexts;
        uint32_t targetNames;
        uint32_t channelNames;
        uint32_t keys;
        uint32_t eventTexts;
    };
    const sByteCounts& ByteCounts() const { return mBytes; }

private:
    class cCursor;
    bool ParseHeader(cCursor& cursor);
    bool ParseTargets(cCursor& cursor);
    bool ParseChannels(cCursor& cursor);
    bool ParseChannelNames(cCursor& cursor);
    bool ParseComponents(cCursor& cursor);
    bool ParseKeys(cCursor& cursor);
    bool ParseChains(cCursor& cursor);
    bool ParseIKTargets(cCursor& cursor);
    bool ParseEvents(cCursor& cursor);
    bool CheckChannel(uint32_t record, uint32_t& components) const;
    bool TakePadding(cCursor& cursor, uint64_t sectionBytes);

    const uint8_t* mBlob = nullptr;
    uint32_t mVersion = 0;
    uint32_t mPropertyText = 0;
    uint32_t mUsedBytes = 0;
    uint32_t mTotalChains = 0;
    std::vector<sPadding> mPaddings;
    std::vector<sAnimBlobTarget> mTargets;
    std::vector<sAnimBlobChannel> mChannels;
    std::vector<sAnimBlobComponent> mComponents;
    std::vector<sAnimBlobChain> mChains;
    std::vector<uint32_t> mIKTargets;
    std::vector<sAnimBlobEvent> mEvents;
    sByteCounts mBytes{};
};
