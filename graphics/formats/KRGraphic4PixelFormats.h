/*
 * Describes pixel formats as small objects that answer for their code, name, size and channel
 * bits. A shared template base handles interface queries, the default row size and the ordering,
 * and calls back into the concrete class for the layout comparison. The kind of a descriptor is
 * the id of the interface it implements, so ordering, filtering and casting all rest on that one
 * value. Nothing in a descriptor changes after construction, and temporary ones with code 0 serve
 * as search keys.
 */
#pragma once
#include "framework/com/KRUnknownOwned.h"
#include "framework/text/KRString.h"
#include "graphics/formats/KRGraphic4PixelFormat.h"

#include <array>
#include <cstdint>
#include <optional>

// The descriptor classes, one per kind. Each builds its name once, in its constructor.
namespace nKRGraphic4 {

// What every descriptor shares: the code, the name, the component queries and the order.
template <class tInterface>
class cPixelFormatBase : public cKRUnknownOwned<tInterface> {
public:
    // Stores a pointer of type tInterface whichever id was asked for, and leaves out untouched on
    // failure.
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == cIKRUnknown::kIID || iid == cIPixelFormat::kIID || iid == tInterface::kIID ||
            (iid == kBitLayoutIID && AnswersBitLayout())) {
            *out = static_cast<tInterface*>(this);
            return true;
        }
        return false;
    }

    uint32_t GetFormatCode() override { return mCode; }
    const char* GetName() override { return mName.CStr(); }
    // Formats known by code only have the id of the plain cIPixelFormat interface as their kind,
    // which makes them a kind of their own.
    uint32_t GetKind() override { return tInterface::kIID; }
    int32_t GetBlockHeight() override { return 1; }
    int32_t GetBlockWidth() override { return 1; }
    uint64_t GetPitch(uint32_t width) override {
        // Rounds a row up to whole bytes: 3 pixels of 24 bits give 9. The 64-bit product keeps
        // large widths from overflowing.
        return (uint64_t{width} * uint64_t(this->GetBitsPerPixel()) + 7) / 8;
    }
    // Orders by kind, then layout, then code. Sorted containers use this, so it must stay a strict
    // order: a descriptor is not less than itself, and two descriptors are not each less than the
    // other.
    bool IsLess(cIPixelFormat* other, bool ignoreCode) override {
        uint32_t kind = GetKind();
        uint32_t otherKind = other->GetKind();
        if (kind != otherKind) return kind < otherKind;
        void* same = nullptr;
        // The kinds are equal here, so the other descriptor answers the same interface and the
        // cast from void gets back the type that was stored.
        if (other->QueryInterface(tInterface::kIID, &same)) {
            if (std::optional<bool> decided = LessByLayout(static_cast<tInterface*>(same))) return *decided;
        }
        // Reached only when the layouts are equal. With ignoreCode neither side is less, which is
        // how a search descriptor with code 0 matches a registered one.
        return !ignoreCode && mCode < other->GetFormatCode();
    }

    ~cPixelFormatBase() override = default;

protected:
    // Leaves the name empty; the concrete constructor must call SetName once its layout is known.
    explicit cPixelFormatBase(uint32_t code) : mCode(code) {}
    void SetName(const std::string& name) { mName.AssignCString(name.c_str()); }
    // Orders two descriptors of this kind by their layout; empty when the layouts are
    // equal (the code decides then).
    virtual std::optional<bool> LessByLayout(tInterface* other) = 0;
    // Whether QueryInterface also answers kBitLayoutIID. The kinds that report alpha, red, green
    // and blue bits override it with true.
    virtual bool AnswersBitLayout() const { return false; }

    // The first differing key decides. For codes 23 and 24 the keys {16, 0, 5, 6, 5, 0} and {16,
    // 0, 5, 5, 5, 1} part at green, 6 against 5, so code 24 sorts first.
    template <size_t N>
    static std::optional<bool> LessByKeys(const std::array<int32_t, N>& mine, const std::array<int32_t, N>& theirs) {
        for (size_t i = 0; i < N; ++i)
            if (mine[i] != theirs[i]) return mine[i] < theirs[i];
        return std::nullopt;
    }

private:
    // Not checked for uniqueness; it takes part in the order only as the last key.
    uint32_t mCode;
    cKRString mName;
};

// A format the layer knows by code only: one bit per pixel, one byte per pixel of a row.
class cUnimplementedPixelFormat final : public cPixelFormatBase<cIPixelFormat> {
public:
    explicit cUnimplementedPixelFormat(uint32_t code);
    int32_t GetBitsPerPixel() override { return 1; }
    // Replaces the default, which at one bit per pixel would give an eighth of this.
    uint64_t GetPitch(uint32_t width) override { return width; }

protected:
    // There is no layout to compare, so only the code orders these formats among themselves.
    std::optional<bool> LessByLayout(cIPixelFormat*) override { return std::nullopt; }
};

// The answer for every code the registry does not hold: code 0, no bits, no blocks.
class cUnknownPixelFormat final : public cPixelFormatBase<cIUnknownPixelFormat> {
public:
    cUnknownPixelFormat();
    int32_t GetBitsPerPixel() override { return 0; }
    int32_t GetBlockHeight() override { return 0; }
    int32_t GetBlockWidth() override { return 0; }
    uint64_t GetPitch(uint32_t) override { return 0; }

protected:
    std::optional<bool> LessByLayout(cIUnknownPixelFormat*) override { return std::nullopt; }
};

class cRGBPixelFormat final : public cPixelFormatBase<cIRGBPixelFormat> {
public:
    cRGBPixelFormat(uint32_t code, int32_t bits, int32_t alpha, int32_t red, int32_t green, int32_t blue);
    int32_t GetBitsPerPixel() override { return mBits; }
    int32_t GetAlphaBits() override { return mAlpha; }
    int32_t GetRedBits() override { return mRed; }
    int32_t GetGreenBits() override { return mGreen; }
    int32_t GetBlueBits() override { return mBlue; }
    // What the channels leave over: 16 - 5 - 5 - 5 = 1 for code 24. The constructor does not check
    // that the channels fit in the pixel size.
    int32_t GetXBits() override { return mBits - mAlpha - mRed - mGreen - mBlue; }
    uint32_t PackColor(const uint8_t* bgra) override;
    void UnpackColor(uint8_t* bgra, uint32_t pixel) override;

protected:
    std::optional<bool> LessByLayout(cIRGBPixelFormat* other) override;
    bool AnswersBitLayout() const override { return true; }

private:
    int32_t mBits, mAlpha, mRed, mGreen, mBlue;
};

class cLuminancePixelFormat final : public cPixelFormatBase<cILuminancePixelFormat> {
public:
    cLuminancePixelFormat(uint32_t code, int32_t bits, int32_t alpha, int32_t luminance);
    int32_t GetBitsPerPixel() override { return mBits; }
    int32_t GetAlphaBits() override { return mAlpha; }
    // One stored value answers for red, green and blue, so adding up the channel bits does not
    // give the pixel size.
    int32_t GetRedBits() override { return mLuminance; }
    int32_t GetGreenBits() override { return mLuminance; }
    int32_t GetBlueBits() override { return mLuminance; }
    int32_t GetLuminanceBits() override { return mLuminance; }

protected:
    std::optional<bool> LessByLayout(cILuminancePixelFormat* other) override;
    bool AnswersBitLayout() const override { return true; }

private:
    int32_t mBits, mAlpha, mLuminance;
};

class cFloatPixelFormat final : public cPixelFormatBase<cIFloatPixelFormat> {
public:
    cFloatPixelFormat(uint32_t code, int32_t alpha, int32_t blue, int32_t green, int32_t red);
    // There is no stored size and so no room for unused bits.
    int32_t GetBitsPerPixel() override { return mAlpha + mBlue + mGreen + mRed; }
    int32_t GetAlphaBits() override { return mAlpha; }
    int32_t GetRedBits() override { return mRed; }
    int32_t GetGreenBits() override { return mGreen; }
    int32_t GetBlueBits() override { return mBlue; }
    // Joining with OR yields the channel size only while all channels present have the same one:
    // 16 | 16 | 0 | 0 is 16. A format with mixed sizes would need another rule.
    int32_t GetChannelSize() override { return mAlpha | mBlue | mGreen | mRed; }

protected:
    std::optional<bool> LessByLayout(cIFloatPixelFormat* other) override;
    bool AnswersBitLayout() const override { return true; }

private:
    int32_t mAlpha, mBlue, mGreen, mRed;
};

// Block-compressed formats; bits per pixel and alpha bits follow from the DXT number.
class cCompressedPixelFormat final : public cPixelFormatBase<cICompressedPixelFormat> {
public:
    cCompressedPixelFormat(uint32_t code, int32_t dxtNumber);
    int32_t GetBitsPerPixel() override { return mBits; }
    int32_t GetBlockHeight() override { return 4; }
    int32_t GetBlockWidth() override { return 4; }
    uint64_t GetPitch(uint32_t width) override;
    int32_t GetAlphaBits() override { return mAlpha; }
    // The colour channels report 8 bits whatever the DXT number; only alpha varies with it.
    int32_t GetRedBits() override { return 8; }
    int32_t GetGreenBits() override { return 8; }
    int32_t GetBlueBits() override { return 8; }
    int32_t GetDXTNumber() override { return mDXT; }
    // A block has 16 pixels, so 16 * bits / 8 is bits * 2: 8 bytes for DXT1 and 16 for DXT2 to
    // DXT5.
    int32_t GetBlockBytes() override { return mBits * 2; }

protected:
    std::optional<bool> LessByLayout(cICompressedPixelFormat* other) override;
    bool AnswersBitLayout() const override { return true; }

private:
    int32_t mBits, mAlpha, mDXT;
};

// Packed YUV formats named by their four-character code; pixels come in pairs.
class cFourCCPixelFormat final : public cPixelFormatBase<cIFourCCPixelFormat> {
public:
    explicit cFourCCPixelFormat(uint32_t fourCC);
    // The code and the four characters the four-character code is rebuilt from.
    cFourCCPixelFormat(uint32_t code, char c0, char c1, char c2, char c3);
    int32_t GetBitsPerPixel() override { return mBits; }
    int32_t GetBlockWidth() override { return 2; }
    uint64_t GetPitch(uint32_t width) override;
    // The key for ordering and searching; it is held apart from the format code, which is 0 in a
    // search descriptor.
    uint32_t GetFourCC() override { return mFourCC; }

protected:
    std::optional<bool> LessByLayout(cIFourCCPixelFormat* other) override;

private:
    uint32_t mFourCC;
    int32_t mBits;
};
using cYUVPixelFormat = cFourCCPixelFormat;

// Has no colour channels, so it does not answer the bit layout query.
class cDepthStencilPixelFormat final : public cPixelFormatBase<cIDepthStencilPixelFormat> {
public:
    cDepthStencilPixelFormat(uint32_t code, int32_t bits, int32_t depth, int32_t stencil, bool floatDepth);
    int32_t GetBitsPerPixel() override { return mBits; }
    int32_t GetDepthBits() override { return mDepth; }
    bool IsFloatDepth() override { return mFloatDepth; }
    int32_t GetStencilBits() override { return mStencil; }

protected:
    std::optional<bool> LessByLayout(cIDepthStencilPixelFormat* other) override;

private:
    int32_t mBits, mDepth, mStencil;
    bool mFloatDepth;
};

}  // namespace nKRGraphic4
