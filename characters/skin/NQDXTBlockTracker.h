#pragma once
#include <cstdint>
#include <vector>

class cIImageData;

// One mip level's bytes as the tracker reads or writes them: size is what the buffer
// really holds, which every read is checked against.
struct sNQTrackerLevel {
    uint8_t* data = nullptr;
    uint64_t size = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t pitch = 0;
    uint32_t format = 0;
};

// The level of an image as a tracker level; false when the image has no such level.
bool NQTrackerLevelOf(cIImageData* image, uint32_t level, sNQTrackerLevel& out);

// A DXT1 image kept block by block while layers are laid over it: a block that still
// equals compressed bytes taken unchanged from an input is clean and stays compressed; a
// blended block is dirty and exists as decoded texels until Write encodes it again. So
// fully covered blocks are copied without loss and only blended ones pay for encoding.
//
// Levels come from files: a level whose bytes do not cover its width, height and format
// is not taken, and sides that are not a multiple of 4 replicate their edge texels.
class cNQDXTBlockTracker {
public:
    struct sBlock {
        uint16_t colour0 = 0;
        uint16_t colour1 = 0;
        uint32_t indices = 0;  // texel 0 in the lowest two bits, rows top to bottom
    };
    static constexpr uint32_t kBlockTexels = 16;
    static constexpr uint32_t kBlockBytes = 8;

    // Sizes the tracker from the level and takes its content (32- and 24-bit texels as
    // dirty blocks, DXT colour blocks as clean ones). False, with the tracker empty, for a
    // level it cannot take.
    bool Init(cIImageData* image, uint32_t level);
    bool Init(const sNQTrackerLevel& level);
    // Lays the layer over the content; a layer of other block dimensions or of a format
    // other than 32-bit, DXT1, DXT3 or DXT5 changes nothing.
    void Overlay(cIImageData* layer, uint32_t level);
    void Overlay(const sNQTrackerLevel& layer);
    // Encodes the dirty blocks and copies every block into the level, which must be a DXT1
    // level of exactly the tracker's size in texels.
    bool Write(cIImageData* output, uint32_t level);
    bool Write(const sNQTrackerLevel& output);
    void Free();

    uint32_t GetBlocksAcross() const { return mAcross; }
    uint32_t GetBlocksDown() const { return mDown; }
    uint32_t GetBlockCount() const { return mCount; }
    uint32_t GetDirtyCount() const { return mDirtyCount; }
    bool IsDirty(uint32_t block) const { return (mDirty[block >> 5] >> (block & 31)) & 1; }
    const sBlock& GetCompressedBlock(uint32_t block) const { return mCompressed[block]; }
    // Sixteen 0xAARRGGBB texels, row by row (the content only while the block is dirty).
    const uint32_t* GetDecodedBlock(uint32_t block) const { return mDecoded[block].texels; }

    // The weight of a texel blended by a 32-bit layer of that alpha (0 to 256).
    static uint32_t AlphaWeight(uint32_t alpha) { return alpha + (alpha >> 7); }
    // The texel blended towards the layer texel by weight (0 to 256), every channel.
    static uint32_t Blend(uint32_t base, uint32_t layer, uint32_t weight);
    // The weights of a DXT5 alpha block's eight indices.
    static void DXT5Weights(uint8_t a0, uint8_t a1, uint32_t out[8]);
    // The colour half of a DXT3 or DXT5 block as a DXT1 block of four opaque colours.
    static sBlock NormaliseColourHalf(const uint8_t* colour);
    // The four colours of a colour half (three and transparent black for a DXT1 block
    // with colour0 <= colour1 when threeColour is set).
    static void DecodeColourHalf(const uint8_t* colour, bool threeColour, uint32_t out[kBlockTexels]);

private:
    struct sDecoded {
        uint32_t texels[kBlockTexels];
    };

    bool Resize(uint32_t width, uint32_t height);
    void MarkDirty(uint32_t block);
    void MarkClean(uint32_t block);
    // Blocks begin to end (exclusive) clean, a word of dirty bits at a time.
    void MarkRangeClean(uint32_t begin, uint32_t end);
    void SetDirtyBit(uint32_t block);
    // The block's sixteen texels of a 32- or 24-bit level, edges replicated.
    void GatherTexels(const sNQTrackerLevel& level, uint32_t bytesPerTexel, uint32_t block,
                      uint32_t out[kBlockTexels]) const;
    void OverlayDXT1(const uint8_t* layer, uint32_t block);
    // count DXT1 layer blocks laid over blocks first on: runs of four-colour blocks (the
    // common opaque layer) are copied in groups, the others go block by block.
    void OverlayDXT1Run(const uint8_t* blocks, uint32_t first, uint32_t count);
    void OverlayDXT3(const uint8_t* layer, uint32_t block);
    void OverlayDXT5(const uint8_t* layer, uint32_t block);
    void OverlayTexels(const uint32_t* layer, uint32_t block);
    void BlendWeights(const uint8_t* colour, const uint32_t* weights, uint32_t block);
    // Encodes each run of dirty blocks of every row; false when the encoder fails.
    bool EncodeDirty();

    uint32_t mAcross = 0;
    uint32_t mDown = 0;
    uint32_t mCount = 0;
    uint32_t mDirtyCount = 0;
    std::vector<sBlock> mCompressed;
    std::vector<sDecoded> mDecoded;
    std::vector<uint32_t> mDirty;
};
