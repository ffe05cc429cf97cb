/*
 * Builds the descriptors of all known pixel formats as members of one static object and hands out
 * pointers to them. The first call to either accessor constructs the whole set, and later calls
 * return the same objects, so the pointers can be compared and kept. The array gives the order in
 * which the registry reads the descriptors; the unknown descriptor is built with the others but
 * reached only through its own accessor.
 */
#include "graphics/formats/KRGraphic4PixelFormatTable.h"

#include "graphics/formats/KRGraphic4PixelFormats.h"

namespace nKRGraphic4 {

namespace {

// The array length of 5 admits only literals of four characters plus the terminating zero; another
// length does not compile.
constexpr uint32_t FourCC(const char (&text)[5]) { return MakeFourCC(text[0], text[1], text[2], text[3]); }

// Every descriptor, built in this order; destroyed in the reverse order.
struct sDescriptors {
    cUnknownPixelFormat unknown;
    // The arguments are code, bits per pixel, then alpha, red, green and blue bits. Bits left over
    // count as X bits: code 22 has 32 - 24 = 8 of them.
    cRGBPixelFormat r8g8b8{20, 24, 0, 8, 8, 8};
    cRGBPixelFormat a8r8g8b8{21, 32, 8, 8, 8, 8};
    cRGBPixelFormat x8r8g8b8{22, 32, 0, 8, 8, 8};
    cRGBPixelFormat r5g6b5{23, 16, 0, 5, 6, 5};
    cRGBPixelFormat x1r5g5b5{24, 16, 0, 5, 5, 5};
    cRGBPixelFormat a1r5g5b5{25, 16, 1, 5, 5, 5};
    cRGBPixelFormat a4r4g4b4{26, 16, 4, 4, 4, 4};
    cRGBPixelFormat r3g3b2{27, 8, 0, 3, 3, 2};
    cRGBPixelFormat a8{28, 8, 8, 0, 0, 0};
    cRGBPixelFormat a8r3g3b2{29, 16, 8, 3, 3, 2};
    cRGBPixelFormat x4r4g4b4{30, 16, 0, 4, 4, 4};
    cRGBPixelFormat a2r10g10b10{35, 32, 2, 10, 10, 10};
    cLuminancePixelFormat l8{50, 8, 0, 8};
    cLuminancePixelFormat l16{81, 16, 0, 16};
    cLuminancePixelFormat a8l8{51, 16, 8, 8};
    cLuminancePixelFormat a4l4{52, 8, 4, 4};
    // Here the channels run alpha, blue, green, red, the reverse of the RGB rows' colour order,
    // and the pixel size is their sum: code 112 has 16 + 16 = 32 bits.
    cFloatPixelFormat r16f{111, 0, 0, 0, 16};
    cFloatPixelFormat g16r16f{112, 0, 0, 16, 16};
    cFloatPixelFormat a16b16g16r16f{113, 16, 16, 16, 16};
    cFloatPixelFormat r32f{114, 0, 0, 0, 32};
    cFloatPixelFormat g32r32f{115, 0, 0, 32, 32};
    cFloatPixelFormat a32b32g32r32f{116, 32, 32, 32, 32};
    // The code and the four letters are separate arguments and must agree, since the layout search
    // compares only the letters.
    cYUVPixelFormat uyvy{FourCC("UYVY"), 'U', 'Y', 'V', 'Y'};
    cYUVPixelFormat yuy2{FourCC("YUY2"), 'Y', 'U', 'Y', '2'};
    cCompressedPixelFormat dxt1{FourCC("DXT1"), 1};
    cCompressedPixelFormat dxt2{FourCC("DXT2"), 2};
    cCompressedPixelFormat dxt3{FourCC("DXT3"), 3};
    cCompressedPixelFormat dxt4{FourCC("DXT4"), 4};
    cCompressedPixelFormat dxt5{FourCC("DXT5"), 5};
    cDepthStencilPixelFormat d32{71, 32, 32, 0, false};
    cDepthStencilPixelFormat d15s1{73, 16, 15, 1, false};
    cDepthStencilPixelFormat d24s8{75, 32, 24, 8, false};
    cDepthStencilPixelFormat d24x8{77, 32, 24, 0, false};
    cDepthStencilPixelFormat d24x4s4{79, 32, 24, 4, false};
    cDepthStencilPixelFormat d16{80, 16, 16, 0, false};
    // Differs from code 75 only in the float flag, which is part of the layout, so a search tells
    // the two apart.
    cDepthStencilPixelFormat d24fs8{83, 32, 24, 8, true};
    // From here on only the code is known. These can be found by code, but the layout searches do
    // not return them, because their kind differs from that of any search descriptor.
    cUnimplementedPixelFormat a8p8{40};
    cUnimplementedPixelFormat p8{41};
    cUnimplementedPixelFormat d16Lockable{70};
    cUnimplementedPixelFormat d32fLockable{82};
    cUnimplementedPixelFormat multi2Argb8{FourCC("MET1")};
    cUnimplementedPixelFormat cxv8u8{117};
    cUnimplementedPixelFormat a2b10g10r10{31};
    cUnimplementedPixelFormat a8b8g8r8{32};
    cUnimplementedPixelFormat x8b8g8r8{33};
    cUnimplementedPixelFormat g16r16{34};
    cUnimplementedPixelFormat a16b16g16r16{36};
    cUnimplementedPixelFormat v8u8{60};
    cUnimplementedPixelFormat l6v5u5{61};
    cUnimplementedPixelFormat x8l8v8u8{62};
    cUnimplementedPixelFormat q8w8v8u8{63};
    cUnimplementedPixelFormat v16u16{64};
    cUnimplementedPixelFormat a2w10v10u10{67};
    cUnimplementedPixelFormat r8g8B8g8{FourCC("RGBG")};
    cUnimplementedPixelFormat g8r8G8b8{FourCC("GRGB")};
    cUnimplementedPixelFormat q16w16v16u16{110};

    // In the order of the format declarations.
    std::array<cIPixelFormat*, kListedPixelFormatCount> list{
        &r8g8b8,   &a8r8g8b8,    &x8r8g8b8,    &r5g6b5,        &x1r5g5b5,     &a1r5g5b5,     &a4r4g4b4,
        &r3g3b2,   &a8,          &a8r3g3b2,    &x4r4g4b4,      &a2b10g10r10,  &a8b8g8r8,     &x8b8g8r8,
        &g16r16,   &a2r10g10b10, &a16b16g16r16, &a8p8,         &p8,           &l8,           &a8l8,
        &a4l4,     &v8u8,        &l6v5u5,      &x8l8v8u8,      &q8w8v8u8,     &v16u16,       &a2w10v10u10,
        &uyvy,     &r8g8B8g8,    &yuy2,        &g8r8G8b8,      &dxt1,         &dxt2,         &dxt3,
        &dxt4,     &dxt5,        &d16Lockable, &d32,           &d15s1,        &d24s8,        &d24x8,
        &d24x4s4,  &d16,         &d32fLockable, &d24fs8,       &l16,          &q16w16v16u16, &multi2Argb8,
        &r16f,     &g16r16f,     &a16b16g16r16f, &r32f,        &g32r32f,      &a32b32g32r32f, &cxv8u8,
    };
};

sDescriptors& Descriptors() {
    static sDescriptors sAll;
    return sAll;
}

}  // namespace

// A new descriptor needs both a member and an entry in the array, with the count raised to match.
// Too many entries do not compile; too few leave null pointers at the end, which the registry
// constructor would call through.
const std::array<cIPixelFormat*, kListedPixelFormatCount>& GetPixelFormatDescriptorList() {
    return Descriptors().list;
}

cIPixelFormat* GetUnknownPixelFormatDescriptor() { return &Descriptors().unknown; }

}  // namespace nKRGraphic4
