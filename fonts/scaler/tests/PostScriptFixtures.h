#pragma once
// Type 1 and CFF fonts built in the tests: charstring encoding, the Type 1 encryption,
// .pfb segments, a small CFF writer, and a font opened through the scaler's public
// operations.
#include "fonts/scaler/ScalerRecord.h"

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace pstest {

using Bytes = std::vector<uint8_t>;

inline Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void Append(Bytes& to, const Bytes& from) { to.insert(to.end(), from.begin(), from.end()); }
inline void Append(Bytes& to, const std::string& from) { to.insert(to.end(), from.begin(), from.end()); }

// Charstring bytes: numbers in the shared Type 1 / Type 2 encoding, operators, escapes.
struct Charstring {
    Bytes bytes;
    Charstring& N(int32_t v) {
        if (v >= -107 && v <= 107) {
            bytes.push_back(uint8_t(v + 139));
        } else if (v >= 108 && v <= 1131) {
            bytes.push_back(uint8_t((v - 108) / 256 + 247));
            bytes.push_back(uint8_t((v - 108) % 256));
        } else if (v >= -1131 && v <= -108) {
            bytes.push_back(uint8_t((-v - 108) / 256 + 251));
            bytes.push_back(uint8_t((-v - 108) % 256));
        } else {
            bytes.push_back(255);
            for (int s = 24; s >= 0; s -= 8) bytes.push_back(uint8_t(uint32_t(v) >> s));
        }
        return *this;
    }
    Charstring& Ns(std::initializer_list<int32_t> values) {
        for (int32_t v : values) N(v);
        return *this;
    }
    Charstring& Op(uint8_t op) {
        bytes.push_back(op);
        return *this;
    }
    Charstring& Esc(uint8_t op) {
        bytes.push_back(12);
        bytes.push_back(op);
        return *this;
    }
};

inline Bytes Encrypt(const Bytes& plain, uint16_t state) {
    Bytes out;
    for (uint8_t p : plain) {
        const uint8_t c = uint8_t(p ^ (state >> 8));
        state = uint16_t((c + state) * 52845u + 22719u);
        out.push_back(c);
    }
    return out;
}

inline Bytes EncryptCharstring(const Bytes& plain) {
    Bytes withPrefix(4, 0);
    Append(withPrefix, plain);
    return Encrypt(withPrefix, 4330);
}

// A Type 1 font in the binary eexec form (no segment headers).
struct Type1Builder {
    std::string encoding = "StandardEncoding";  // or the text of an encoding array
    std::string privateValues;  // extra "/Key value def" lines
    std::string fontValues;     // extra lines of the clear part
    std::vector<Bytes> subrs;
    // Name and charstring, or name and the charstring's already encrypted bytes.
    std::vector<std::pair<std::string, Bytes>> glyphs;
    std::vector<std::pair<std::string, Bytes>> rawGlyphs;

    Bytes Build() const {
        std::string clear = "%!PS-AdobeFont-1.0: KRTest 001\n/FontName /KRTest def\n/FontInfo 3 dict dup begin\n"
                            "/FullName (KR Test Regular) readonly def\nend readonly def\n"
                            "/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n" +
                            fontValues + "/Encoding " + encoding + " def\ncurrentfile eexec\n";
        Bytes priv;
        Append(priv, std::string("dup /Private 8 dict dup begin\n/lenIV 4 def\n") + privateValues);
        Append(priv, "/Subrs " + std::to_string(subrs.size()) + " array\n");
        for (size_t i = 0; i < subrs.size(); ++i) {
            const Bytes e = EncryptCharstring(subrs[i]);
            Append(priv, "dup " + std::to_string(i) + " " + std::to_string(e.size()) + " RD ");
            Append(priv, e);
            Append(priv, std::string(" NP\n"));
        }
        Append(priv, "ND\n2 index /CharStrings " + std::to_string(glyphs.size() + rawGlyphs.size()) +
                         " dict dup begin\n");
        auto glyph = [&](const std::string& name, const Bytes& e) {
            Append(priv, "/" + name + " " + std::to_string(e.size()) + " RD ");
            Append(priv, e);
            Append(priv, std::string(" ND\n"));
        };
        for (const auto& [name, cs] : glyphs) glyph(name, EncryptCharstring(cs));
        for (const auto& [name, e] : rawGlyphs) glyph(name, e);
        Append(priv, std::string("end\nend\nreadonly put\nput\nmark currentfile closefile\n"));
        // Random bytes whose first cipher byte is no hex digit, so the section reads as binary.
        Bytes section;
        for (uint8_t seed = 0;; ++seed) {
            Bytes plain(4, seed);
            Append(plain, priv);
            section = Encrypt(plain, 55665);
            const uint8_t b = section[0];
            if (!((b >= '0' && b <= '9') || (b >= 'A' && b <= 'F') || (b >= 'a' && b <= 'f'))) break;
        }
        Bytes font(clear.begin(), clear.end());
        Append(font, section);
        return font;
    }
};

// The .pfb form: a text segment, a binary segment and the end segment.
inline Bytes PfbSegment(uint8_t type, const Bytes& payload) {
    Bytes out = {0x80, type};
    const uint32_t n = uint32_t(payload.size());
    for (int s = 0; s < 32; s += 8) out.push_back(uint8_t(n >> s));
    Append(out, payload);
    return out;
}

// Splits a binary-eexec Type 1 font after "eexec" and its line end into .pfb segments.
inline Bytes ToPfb(const Bytes& font) {
    const std::string text(font.begin(), font.end());
    size_t split = text.find("eexec") + 5;
    while (split < text.size() && (text[split] == '\r' || text[split] == '\n')) ++split;
    Bytes out = PfbSegment(1, Bytes(font.begin(), font.begin() + long(split)));
    Append(out, PfbSegment(2, Bytes(font.begin() + long(split), font.end())));
    Append(out, Bytes{0x80, 3});
    return out;
}

// A font opened through the public operations with one scaler. Pfb data is taken as is
// (the caller removes segment headers where needed).
struct Font {
    Font(Bytes bytes, int32_t format) : data(std::move(bytes)) {
        using namespace nKRScaler;
        handler = CreateMemoryHandler(&error);
        stream = OpenMemoryStream(handler, data.data(), int64_t(data.size()), &error);
        font = OpenScalerFont(handler, format, 0, stream, &error);
        if (error) {
            handler = nullptr;
            return;
        }
        scaler = CreateScaler(handler, font, &error);
        if (error) handler = nullptr;
    }
    ~Font() {
        using namespace nKRScaler;
        if (!handler) return;
        int32_t e = 0;
        DestroyScaler(scaler, &e);
        if (!e) CloseScalerFont(font, &e);
        if (!e) CloseStream(stream);
        if (!e) DestroyMemoryHandler(handler);
    }
    bool SetSize(int32_t ppem) {
        const int32_t m[4] = {ppem << 16, 0, 0, ppem << 16};
        nKRScaler::SetScalerTransform(scaler, false, 72, 72, m, false, &error);
        if (error) handler = nullptr;
        return !error;
    }
    bool Render(uint32_t code, int32_t kind, uint32_t flags) {
        nKRScaler::ScalerRenderGlyph(scaler, code, 0, 0, kind, flags, &error);
        if (error) handler = nullptr;
        return !error;
    }
    Bytes data;
    int32_t error = 0;
    nKRScaler::MemoryHandler* handler = nullptr;
    nKRScaler::InputStream* stream = nullptr;
    nKRScaler::ScalerFontRecord* font = nullptr;
    nKRScaler::ScalerRecord* scaler = nullptr;
};

// --- CFF ---

inline Bytes CffIndexBytes(const std::vector<Bytes>& items) {
    Bytes out;
    out.push_back(uint8_t(items.size() >> 8));
    out.push_back(uint8_t(items.size()));
    if (items.empty()) return out;
    out.push_back(4);
    uint32_t offset = 1;
    auto put = [&](uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) out.push_back(uint8_t(v >> s));
    };
    put(offset);
    for (const Bytes& item : items) put(offset += uint32_t(item.size()));
    for (const Bytes& item : items) Append(out, item);
    return out;
}

// DICT operand: always the 5-byte integer form, so that offsets have a fixed size.
inline void DictInt(Bytes& d, int32_t v) {
    d.push_back(29);
    for (int s = 24; s >= 0; s -= 8) d.push_back(uint8_t(uint32_t(v) >> s));
}

inline void DictOp(Bytes& d, int op) {
    if (op >= 1200) {
        d.push_back(12);
        d.push_back(uint8_t(op - 1200));
    } else {
        d.push_back(uint8_t(op));
    }
}

// A bare CFF font: the glyphs' charstrings, a custom charset of SIDs, optional
// subroutines and extra Top DICT bytes.
struct CffBuilder {
    std::vector<Bytes> charstrings;
    std::vector<uint16_t> charsetSids;  // for glyphs 1..n-1; empty: ISOAdobe
    std::vector<Bytes> globalSubrs, localSubrs;
    std::vector<std::string> strings;
    Bytes topExtra;  // complete operand/operator bytes
    int32_t defaultWidth = 0, nominalWidth = 0;

    Bytes Build() const {
        const Bytes header = {1, 0, 4, 4};
        const Bytes names = CffIndexBytes({Bytes{'K', 'R', 'T', 'e', 's', 't'}});
        std::vector<Bytes> stringItems;
        for (const std::string& s : strings) stringItems.push_back(Bytes(s.begin(), s.end()));
        const Bytes stringIndex = CffIndexBytes(stringItems);
        const Bytes globals = CffIndexBytes(globalSubrs);
        // The Top DICT has a fixed size: compute it with placeholder offsets first.
        auto top = [&](int32_t charset, int32_t charStrings, int32_t privateSize, int32_t privateOffset) {
            Bytes d = topExtra;
            DictInt(d, charset);
            DictOp(d, 15);
            DictInt(d, charStrings);
            DictOp(d, 17);
            DictInt(d, privateSize);
            DictInt(d, privateOffset);
            DictOp(d, 18);
            return d;
        };
        const size_t topSize = CffIndexBytes({top(0, 0, 0, 0)}).size();
        const size_t charsetOffset = header.size() + names.size() + topSize + stringIndex.size() + globals.size();
        Bytes charset;
        if (!charsetSids.empty()) {
            charset.push_back(0);
            for (uint16_t sid : charsetSids) {
                charset.push_back(uint8_t(sid >> 8));
                charset.push_back(uint8_t(sid));
            }
        }
        const size_t charStringsOffset = charsetOffset + charset.size();
        const Bytes charStringIndex = CffIndexBytes(charstrings);
        const size_t privateOffset = charStringsOffset + charStringIndex.size();
        Bytes priv;
        DictInt(priv, defaultWidth);
        DictOp(priv, 20);
        DictInt(priv, nominalWidth);
        DictOp(priv, 21);
        if (!localSubrs.empty()) {
            DictInt(priv, 0);  // patched below
            DictOp(priv, 19);
        }
        if (!localSubrs.empty()) {
            const int32_t subrsAt = int32_t(priv.size());
            priv[priv.size() - 5] = uint8_t(subrsAt >> 24);
            priv[priv.size() - 4] = uint8_t(subrsAt >> 16);
            priv[priv.size() - 3] = uint8_t(subrsAt >> 8);
            priv[priv.size() - 2] = uint8_t(subrsAt);
        }
        Bytes out = header;
        Append(out, names);
        Append(out, CffIndexBytes({top(charset.empty() ? 0 : int32_t(charsetOffset), int32_t(charStringsOffset),
                                       int32_t(priv.size()), int32_t(privateOffset))}));
        Append(out, stringIndex);
        Append(out, globals);
        Append(out, charset);
        Append(out, charStringIndex);
        Append(out, priv);
        if (!localSubrs.empty()) Append(out, CffIndexBytes(localSubrs));
        return out;
    }
};

}  // namespace pstest
