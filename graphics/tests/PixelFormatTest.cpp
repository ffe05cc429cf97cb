/*
 * Tests the pixel format descriptors, the registry that finds them and the cursor lists that
 * enumerate them. A table of expected rows is checked against the registry and the descriptor
 * list, then lookups by layout, sort order, row pitch and colour packing are checked with chosen
 * values. Descriptors are shared objects that are not reference counted, whereas lists are held by
 * smart pointers and return to a pool. Cursors cloned from one list share its elements, so
 * filtering through one changes what the others walk over.
 */
#include "framework/com/KRAutoRef.h"
#include "graphics/formats/KRGraphic4PixelFormatList.h"
#include "graphics/formats/KRGraphic4PixelFormatRegistry.h"
#include "graphics/formats/KRGraphic4PixelFormatTable.h"
#include "graphics/formats/KRGraphic4PixelFormats.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using namespace nKRGraphic4;

// The interface ids double as kind values and as enumeration filters. The plain cIPixelFormat id
// is the kind of the unimplemented descriptors.
constexpr uint32_t kRGB = cIRGBPixelFormat::kIID, kLum = cILuminancePixelFormat::kIID,
                   kFloat = cIFloatPixelFormat::kIID, kDXT = cICompressedPixelFormat::kIID,
                   kYUV = cIFourCCPixelFormat::kIID, kDepth = cIDepthStencilPixelFormat::kIID,
                   kNone = cIPixelFormat::kIID;

// The array of five takes four characters and the terminator. The first character becomes the low
// byte: MET1 gives 0x3154454d, which is the 827606349 in its expected name below.
constexpr uint32_t FourCC(const char (&t)[5]) { return MakeFourCC(t[0], t[1], t[2], t[3]); }

// Every listed descriptor: code, name, kind, bits per pixel and place in the list (1-based).
struct Row {
    uint32_t code;
    const char* name;
    uint32_t kind;
    int32_t bits;
    size_t listed;
};
// Rows are grouped by kind, not by place in the list, which is why each carries its own position.
// Unimplemented formats have their decimal code in the name and report 1 bit per pixel.
const Row kRows[] = {
    {20, "BPP24R8G8B8", kRGB, 24, 1},
    {21, "BPP32A8R8G8B8", kRGB, 32, 2},
    {22, "BPP32R8G8B8", kRGB, 32, 3},
    {23, "BPP16R5G6B5", kRGB, 16, 4},
    {24, "BPP16R5G5B5", kRGB, 16, 5},
    {25, "BPP16A1R5G5B5", kRGB, 16, 6},
    {26, "BPP16A4R4G4B4", kRGB, 16, 7},
    {27, "BPP8R3G3B2", kRGB, 8, 8},
    {28, "BPP8A8", kRGB, 8, 9},
    {29, "BPP16A8R3G3B2", kRGB, 16, 10},
    {30, "BPP16R4G4B4", kRGB, 16, 11},
    {35, "BPP32A2R10G10B10", kRGB, 32, 16},
    {50, "BPP8L8", kLum, 8, 20},
    {81, "BPP16L16", kLum, 16, 47},
    {51, "BPP16A8L8", kLum, 16, 21},
    {52, "BPP8A4L4", kLum, 8, 22},
    {111, "R16F", kFloat, 16, 50},
    {112, "G16R16F", kFloat, 32, 51},
    {113, "A16B16G16R16F", kFloat, 64, 52},
    {114, "R32F", kFloat, 32, 53},
    {115, "G32R32F", kFloat, 64, 54},
    {116, "A32B32G32R32F", kFloat, 128, 55},
    {FourCC("UYVY"), "UYVY", kYUV, 16, 29},
    {FourCC("YUY2"), "YUY2", kYUV, 16, 31},
    {FourCC("DXT1"), "DXT1", kDXT, 4, 33},
    {FourCC("DXT2"), "DXT2", kDXT, 8, 34},
    {FourCC("DXT3"), "DXT3", kDXT, 8, 35},
    {FourCC("DXT4"), "DXT4", kDXT, 8, 36},
    {FourCC("DXT5"), "DXT5", kDXT, 8, 37},
    {71, "D32", kDepth, 32, 39},
    {73, "D15S1", kDepth, 16, 40},
    {75, "D24S8", kDepth, 32, 41},
    {77, "D24X8", kDepth, 32, 42},
    {79, "D24S4X4", kDepth, 32, 43},
    {80, "D16", kDepth, 16, 44},
    {83, "D24FS8", kDepth, 32, 46},
    {40, "Unimplemented:40", kNone, 1, 18},
    {41, "Unimplemented:41", kNone, 1, 19},
    {70, "Unimplemented:70", kNone, 1, 38},
    {82, "Unimplemented:82", kNone, 1, 45},
    {FourCC("MET1"), "Unimplemented:827606349", kNone, 1, 49},
    {117, "Unimplemented:117", kNone, 1, 56},
    {31, "Unimplemented:31", kNone, 1, 12},
    {32, "Unimplemented:32", kNone, 1, 13},
    {33, "Unimplemented:33", kNone, 1, 14},
    {34, "Unimplemented:34", kNone, 1, 15},
    {36, "Unimplemented:36", kNone, 1, 17},
    {60, "Unimplemented:60", kNone, 1, 23},
    {61, "Unimplemented:61", kNone, 1, 24},
    {62, "Unimplemented:62", kNone, 1, 25},
    {63, "Unimplemented:63", kNone, 1, 26},
    {64, "Unimplemented:64", kNone, 1, 27},
    {67, "Unimplemented:67", kNone, 1, 28},
    {FourCC("RGBG"), "Unimplemented:1195525970", kNone, 1, 30},
    {FourCC("GRGB"), "Unimplemented:1111970375", kNone, 1, 32},
    {110, "Unimplemented:110", kNone, 1, 48},
};

// Collects the codes from range.first up to the end, moving only a clone so that the same range
// can be walked again.
std::vector<uint32_t> Codes(cPixelFormatRange& range) {
    std::vector<uint32_t> codes;
    cKRAutoRef<cIPixelFormatList> at;
    at.Adopt(range.first->Clone());
    for (; !at->IsSamePosition(range.end); at->Next()) codes.push_back(at->GetCurrent()->GetFormatCode());
    return codes;
}

TEST(PixelFormats, EveryDescriptorHasItsNameKindBitsAndPlace) {
    const auto& list = GetPixelFormatDescriptorList();
    cIPixelFormatRegistry* registry = GetPixelFormatRegistry();
    ASSERT_EQ(std::size(kRows), list.size());
    // A set drops repeated pointers, so equal sizes prove that no descriptor is listed twice.
    // Together with the size check above, this means the rows can cover the list completely.
    std::set<cIPixelFormat*> distinct(list.begin(), list.end());
    EXPECT_EQ(distinct.size(), list.size());
    for (const Row& row : kRows) {
        cIPixelFormat* format = registry->GetPixelFormat(row.code);
        EXPECT_EQ(format->GetFormatCode(), row.code) << row.name;
        EXPECT_STREQ(format->GetName(), row.name);
        EXPECT_EQ(format->GetKind(), row.kind) << row.name;
        EXPECT_EQ(format->GetBitsPerPixel(), row.bits) << row.name;
        EXPECT_EQ(list[row.listed - 1], format) << row.name;
        void* out = nullptr;
        EXPECT_TRUE(format->QueryInterface(row.kind, &out)) << row.name;
        // Neither call moves the count from 1, so pointers obtained from the registry or by a
        // query need no release.
        EXPECT_EQ(format->AddRef(), 1u);
        EXPECT_EQ(format->Release(), 1u);
        // The bit layout interface exists for RGB, luminance, float and compressed formats.
        // FourCC, depth and unimplemented descriptors must refuse it.
        bool layout = row.kind == kRGB || row.kind == kLum || row.kind == kFloat || row.kind == kDXT;
        EXPECT_EQ(format->QueryInterface(kBitLayoutIID, &out), layout) << row.name;
    }
}

TEST(PixelFormats, UnlistedCodesAnswerTheUnknownDescriptor) {
    cIPixelFormatRegistry* registry = GetPixelFormatRegistry();
    cIPixelFormat* unknown = registry->GetUnknownPixelFormat();
    EXPECT_STREQ(unknown->GetName(), "UNKNOWN");
    EXPECT_EQ(unknown->GetFormatCode(), 0u);
    EXPECT_EQ(unknown->GetKind(), cIUnknownPixelFormat::kIID);
    EXPECT_EQ(unknown->GetBitsPerPixel(), 0);
    EXPECT_EQ(unknown->GetBlockWidth(), 0);
    EXPECT_EQ(unknown->GetBlockHeight(), 0);
    EXPECT_EQ(unknown->GetPitch(640), 0u);
    // Codes without a descriptor give the same unknown object rather than null, so callers can use
    // the result without a null check. Unimplemented codes such as 40 differ: they have
    // descriptors of their own.
    for (uint32_t code : {0u, 100u, 101u, 102u, 12345u}) EXPECT_EQ(registry->GetPixelFormat(code), unknown) << code;
}

TEST(PixelFormats, FindersReturnTheExactLayoutOrNull) {
    cIPixelFormatRegistry* registry = GetPixelFormatRegistry();
    // Turns a missing format into 0, so a failed lookup shows up as a wrong code instead of a null
    // dereference.
    auto code = [](cIPixelFormat* format) { return format ? format->GetFormatCode() : 0u; };
    // The arguments are the pixel size, then alpha, red, green and blue bits. The 8 unused bits of
    // format 22 are not passed, yet they set it apart from format 21 through the alpha count of 0.
    EXPECT_EQ(code(registry->FindRGBPixelFormat(32, 0, 8, 8, 8)), 22u);
    EXPECT_EQ(code(registry->FindRGBPixelFormat(32, 8, 8, 8, 8)), 21u);
    EXPECT_EQ(code(registry->FindRGBPixelFormat(8, 8, 0, 0, 0)), 28u);
    // The channels add up to 24 bits, but the one 24-bit format has no alpha and 8 blue bits. Each
    // channel has to match, not just the sum.
    EXPECT_EQ(registry->FindRGBPixelFormat(24, 8, 8, 8, 0), nullptr);
    EXPECT_EQ(code(registry->FindLuminancePixelFormat(16, 8, 8)), 51u);
    // The 16-bit luminance formats hold either 8 alpha and 8 luminance bits or 16 luminance bits,
    // so 8 luminance bits without alpha match neither.
    EXPECT_EQ(registry->FindLuminancePixelFormat(16, 0, 8), nullptr);
    // Channels go alpha, blue, green, red here, unlike the RGB finder, where red comes before
    // blue.
    EXPECT_EQ(code(registry->FindFloatPixelFormat(0, 0, 16, 16)), 112u);
    EXPECT_EQ(code(registry->FindFourCCPixelFormat('Y', 'U', 'Y', '2')), FourCC("YUY2"));
    EXPECT_EQ(registry->FindFourCCPixelFormat('N', 'V', '1', '2'), nullptr);
    EXPECT_EQ(code(registry->FindCompressedPixelFormat(3)), FourCC("DXT3"));
    EXPECT_EQ(registry->FindCompressedPixelFormat(6), nullptr);
    // The last argument asks for floating-point depth and is all that separates format 83 from
    // format 75, as both have 24 depth and 8 stencil bits.
    EXPECT_EQ(code(registry->FindDepthStencilPixelFormat(32, 24, 8, true)), 83u);
    EXPECT_EQ(code(registry->FindDepthStencilPixelFormat(32, 24, 8, false)), 75u);
    // The first argument is the size of the whole pixel. The listed depth formats take 16 or 32
    // bits, so a 24-bit one is not found.
    EXPECT_EQ(registry->FindDepthStencilPixelFormat(24, 24, 0, false), nullptr);
}

TEST(PixelFormats, EnumerationsFollowTheOrder) {
    cIPixelFormatRegistry* registry = GetPixelFormatRegistry();
    // Among the 16-bit formats without alpha, 30 comes first with 4 red bits, then 24 and 23 with
    // 5 red bits and 5 or 6 green bits. Formats 25, 26 and 29 follow with 1, 4 and 8 alpha bits.
    cPixelFormatRange rgb = registry->EnumeratePixelFormats(kRGB);
    // Smaller layouts first; equal bits: less alpha first; then red, green, blue, X bits.
    EXPECT_EQ(Codes(rgb), (std::vector<uint32_t>{27, 28, 30, 24, 23, 25, 26, 29, 20, 22, 35, 21}));

    // A filter of 0 lets every kind through, so the count equals the whole descriptor list.
    cPixelFormatRange all = registry->EnumeratePixelFormats(0);
    std::vector<uint32_t> codes = Codes(all);
    ASSERT_EQ(codes.size(), 56u);
    std::vector<uint32_t> kinds;
    for (uint32_t c : codes) kinds.push_back(registry->GetPixelFormat(c)->GetKind());
    // Kinds are ordered by the numeric value of their ids, which makes float the lowest and
    // compressed the highest.
    EXPECT_TRUE(std::is_sorted(kinds.begin(), kinds.end()));
    EXPECT_EQ(kinds.front(), kFloat);
    EXPECT_EQ(kinds.back(), kDXT);
    // Unimplemented descriptors sit together, ordered by code.
    std::vector<uint32_t> unimplemented;
    for (size_t i = 0; i < codes.size(); ++i)
        if (kinds[i] == kNone) unimplemented.push_back(codes[i]);
    EXPECT_EQ(unimplemented.size(), 20u);
    EXPECT_TRUE(std::is_sorted(unimplemented.begin(), unimplemented.end()));
    // The 16-bit formats lead with 15 and then 16 depth bits. Next come the 24-bit depths with 0,
    // 4 and 8 stencil bits, then the 32-bit depth, and last the float depth, although its bit
    // counts equal those of format 75.
    cPixelFormatRange depth = registry->EnumeratePixelFormats(kDepth);
    EXPECT_EQ(Codes(depth), (std::vector<uint32_t>{73, 80, 77, 79, 75, 71, 83}));
}

TEST(PixelFormats, PitchesOfPlainBlockAndPairedFormats) {
    cIPixelFormatRegistry* registry = GetPixelFormatRegistry();
    struct Case {
        uint32_t code, width;
        uint64_t pitch;
    };
    // Widths round up to whole blocks: 5 pixels of DXT1 need two blocks of 8 bytes, so 16, and 3
    // pixels of YUY2 need two pairs of 4 bytes, so 8. Rows are not padded further, as 3 pixels of
    // format 27 stay at 3 bytes. An unimplemented format counts one byte per pixel despite
    // reporting 1 bit. The widest case, 4 x 0xffffffff, does not fit in 32 bits and so requires
    // the 64-bit result.
    const Case cases[] = {
        {FourCC("DXT1"), 5, 16}, {FourCC("DXT5"), 5, 32}, {FourCC("DXT1"), 4, 8}, {FourCC("YUY2"), 3, 8},
        {FourCC("YUY2"), 4, 8},  {21, 3, 12},             {27, 3, 3},            {23, 1, 2},
        {116, 2, 32},            {75, 2, 8},              {41, 7, 7},            {0, 7, 0},
        {21, 0xffffffffu, 0x3fffffffcull},
    };
    for (const Case& c : cases)
        EXPECT_EQ(registry->GetPixelFormat(c.code)->GetPitch(c.width), c.pitch) << c.code << " @ " << c.width;
    cIPixelFormat* dxt = registry->GetPixelFormat(FourCC("DXT1"));
    EXPECT_EQ(dxt->GetBlockWidth(), 4);
    EXPECT_EQ(dxt->GetBlockHeight(), 4);
    EXPECT_EQ(registry->GetPixelFormat(FourCC("UYVY"))->GetBlockWidth(), 2);
}

TEST(PixelFormats, ColoursPackRescaledAndUnpackRaw) {
    cIPixelFormatRegistry* registry = GetPixelFormatRegistry();
    struct Case {
        uint32_t code;
        uint8_t bgra[4];
        uint32_t pixel;
        uint8_t raw[4];
    };
    // Packing scales bytes down to the field: 255 becomes 31 in 5 bits, and with 1 alpha bit 128
    // gives 1 but 127 gives 0. Unpacking does not scale back, so 31 stays 31. Bits without a
    // channel are packed as 0, as the top byte of format 22 shows. The 10-bit fields of format 35
    // hold 1023, which a byte cannot carry, and are expected as 0xff.
    const Case cases[] = {
        {23, {255, 255, 255, 255}, 0xffff, {31, 63, 31, 0}},
        {21, {1, 2, 3, 4}, 0x04030201, {1, 2, 3, 4}},
        {22, {1, 2, 3, 4}, 0x00030201, {1, 2, 3, 0}},
        {25, {0, 0, 0, 128}, 0x8000, {0, 0, 0, 1}},
        {25, {0, 0, 0, 127}, 0x0000, {0, 0, 0, 0}},
        {26, {128, 0, 0, 255}, 0xf008, {8, 0, 0, 15}},
        {35, {255, 255, 255, 255}, 0xffffffff, {0xff, 0xff, 0xff, 3}},
        {28, {9, 9, 9, 255}, 0xff, {0, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        cIRGBPixelFormat* rgb = nullptr;
        ASSERT_TRUE(KRQueryInterface(registry->GetPixelFormat(c.code), &rgb)) << c.code;
        EXPECT_EQ(rgb->PackColor(c.bgra), c.pixel) << c.code;
        // No expected raw value is 9, so a channel that was not written is noticed.
        uint8_t raw[4] = {9, 9, 9, 9};
        rgb->UnpackColor(raw, c.pixel);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(raw[i], c.raw[i]) << c.code << " byte " << i;
    }
}

TEST(PixelFormats, KindOperationsAndDerivedFields) {
    // Built directly, because the registry lists no such format. A number outside the known DXT
    // types still gives a name, but 1 bit per pixel and no alpha.
    cCompressedPixelFormat odd(FourCC("DXT9"), 9);
    EXPECT_EQ(odd.GetBitsPerPixel(), 1);
    EXPECT_EQ(odd.GetAlphaBits(), 0);
    EXPECT_STREQ(odd.GetName(), "DXT9");
    cYUVPixelFormat other(FourCC("NV12"), 'N', 'V', '1', '2');
    EXPECT_EQ(other.GetBitsPerPixel(), 1);
    EXPECT_EQ(other.GetFourCC(), FourCC("NV12"));

    cIPixelFormatRegistry* registry = GetPixelFormatRegistry();
    cIRGBPixelFormat* x1 = registry->FindRGBPixelFormat(16, 0, 5, 5, 5);
    ASSERT_NE(x1, nullptr);
    // The unused bits are what the channels leave over: 16 - 5 - 5 - 5 = 1.
    EXPECT_EQ(x1->GetXBits(), 1);
    cIFloatPixelFormat* g16r16 = registry->FindFloatPixelFormat(0, 0, 16, 16);
    EXPECT_EQ(g16r16->GetChannelSize(), 16);
    cICompressedPixelFormat* dxt5 = registry->FindCompressedPixelFormat(5);
    // A block covers 4 x 4 pixels at 8 bits each, which makes 16 bytes.
    EXPECT_EQ(dxt5->GetBlockBytes(), 16);
    EXPECT_EQ(dxt5->GetRedBits(), 8);
    cILuminancePixelFormat* l8 = registry->FindLuminancePixelFormat(8, 0, 8);
    // Luminance formats report their luminance bits as the green bits too.
    EXPECT_EQ(l8->GetGreenBits(), 8);
    cIDepthStencilPixelFormat* d24fs8 = registry->FindDepthStencilPixelFormat(32, 24, 8, true);
    EXPECT_TRUE(d24fs8->IsFloatDepth());
    EXPECT_EQ(d24fs8->GetStencilBits(), 8);
    // Equal layouts are ordered by code unless the code is ignored.
    cRGBPixelFormat twin(99, 32, 0, 8, 8, 8);
    cIPixelFormat* x8 = registry->GetPixelFormat(22);
    // Code 22 is below 99, which decides the order of these equal layouts. With the code ignored
    // neither is less than the other, so they count as equivalent.
    EXPECT_TRUE(x8->IsLess(&twin, false));
    EXPECT_FALSE(x8->IsLess(&twin, true));
    EXPECT_FALSE(twin.IsLess(x8, true));
}

TEST(PixelFormatList, AFilterThroughOneCopyIsSeenByAll) {
    cIPixelFormatRegistry* registry = GetPixelFormatRegistry();
    cPixelFormatRange all = registry->EnumeratePixelFormats(0);
    cKRAutoRef<cIPixelFormatList> copy;
    copy.Adopt(all.list->Clone());
    // A cursor standing on a descriptor that the filter removes moves on in order.
    cKRAutoRef<cIPixelFormatList> standing;
    standing.Adopt(all.list->Clone());
    standing->MoveToFirst();
    ASSERT_EQ(standing->GetCurrent()->GetKind(), kFloat);

    // The removal reaches all cursors, but the filter value belongs to the cursor it was set on:
    // all.list still answers 0 while its range now holds depth formats only.
    copy->SetKindFilter(kDepth);
    EXPECT_EQ(copy->GetKindFilter(), kDepth);
    EXPECT_EQ(all.list->GetKindFilter(), 0u);
    EXPECT_EQ(Codes(all), (std::vector<uint32_t>{73, 80, 77, 79, 75, 71, 83}));
    // The float descriptor it stood on is gone, so the cursor now stands on 73, the first of the
    // remaining depth formats.
    EXPECT_EQ(standing->GetCurrent()->GetFormatCode(), 73u);

    // Adding through a filtered copy: other kinds are ignored, a present one is not doubled.
    copy->Add(registry->GetPixelFormat(21));
    copy->Add(registry->GetPixelFormat(75));
    // The view below starts where all.list stands, so the cursor has to be moved to the first
    // element before the count.
    all.list->MoveToFirst();
    cPixelFormatRange view{all.list, all.list, all.end};
    // Still the seven depth formats: 21 is an RGB format and 75 was already present.
    EXPECT_EQ(Codes(view).size(), 7u);

    // Next and Previous walk both ways; Previous stays on the first.
    copy->MoveToEnd();
    // The end lies one step past the last element, so a single step back reaches 83.
    copy->Previous();
    EXPECT_EQ(copy->GetCurrent()->GetFormatCode(), 83u);
    copy->MoveToFirst();
    copy->Previous();
    EXPECT_EQ(copy->GetCurrent()->GetFormatCode(), 73u);
    copy->Next();
    EXPECT_EQ(copy->GetCurrent()->GetFormatCode(), 80u);
}

TEST(PixelFormatList, ListsComeFromThePoolLastInFirstOut) {
    auto make = [] {
        cKRAutoRef<cIPixelFormatList> list;
        EXPECT_TRUE(cPixelFormatList::Create()->QueryInterface(cIPixelFormatList::kIID, list.ReceiveVoid()));
        return list;
    };
    cKRAutoRef<cIPixelFormatList> first = make();
    void* address = first.Get();
    // A new list has no elements, and its current descriptor is null rather than the unknown one.
    EXPECT_EQ(first->GetCurrent(), nullptr);
    // The first list has to go back to the pool before the second is made; while it was still
    // held, its address could not be handed out again.
    first.Reset();
    cKRAutoRef<cIPixelFormatList> second = make();
    EXPECT_EQ(static_cast<void*>(second.Get()), address);
}

}  // namespace
