// Image data's chains remade in place: the lower levels rescaled from the top one, the
// largest levels dropped, and every face converted to another pixel format (a height map
// into a normal map). The scaling, the format conversion and the normal maps are the
// graphics layer's surface converter's, run over memory surfaces wrapped around the
// levels' own pixels.
#include "scenegraph/resources/ImageData.h"

#include "framework/log/BQDebugMessage.h"
#include "graphics/resources/KRGraphic4MemorySurface.h"
#include "graphics/resources/KRGraphic4MemoryTexture.h"
#include "graphics/resources/KRGraphic4SurfaceConverter.h"
#include "scenegraph/resources/SGImageFormats.h"

#include <algorithm>
#include <utility>

namespace {

constexpr char kLogGroup[] = "KRPersist";
constexpr int32_t kLogLevelError = 2;
// More levels than any chain within the largest texture has.
constexpr uint32_t kMaxChainLevels = 32;

bool IsHeightMap(uint32_t format) { return format == kSGImageLuminance8 || format == kSGImageLuminance16; }

// Codes from which any of 1 to 8 can be made.
bool IsPlainFormat(uint32_t format) {
    return format >= kSGImageARGB32 && format <= kSGImageDXT5 && !IsHeightMap(format);
}

// A level whose buffer holds all its bytes (a level without pixels has nothing to give).
bool IsWhole(cILevelInfo* level) { return level->GetPixelCount() != 0 && level->GetPixelCount() >= level->GetByteSize(); }

cKRAutoRef<nKRGraphic4::cMemorySurface> SurfaceOf(cILevelInfo* level, nKRGraphic4::cIPixelFormat* format) {
    cKRAutoRef<nKRGraphic4::cMemorySurface> surface(new nKRGraphic4::cMemorySurface);
    surface->Attach(level->GetPixels(), format, level->GetWidth(), level->GetHeight(), int32_t(level->GetPitch()));
    return surface;
}

cKRAutoRef<nKRGraphic4::cMemoryTexture> TextureOf(const sSGImageFace& face, nKRGraphic4::cIPixelFormat* format) {
    cKRAutoRef<nKRGraphic4::cMemoryTexture> texture(new nKRGraphic4::cMemoryTexture);
    for (size_t i = 0; i < face.levels.size(); ++i) {
        cILevelInfo* level = face.levels[i].Get();
        if (i == 0)
            texture->Attach(level->GetPixels(), format, level->GetWidth(), level->GetHeight(),
                            int32_t(level->GetPitch()));
        else
            texture->AddLevel(level->GetPixels(), level->GetWidth(), level->GetHeight(), int32_t(level->GetPitch()));
    }
    return texture;
}

}  // namespace

bool cImageData::CanConvert(uint32_t from, uint32_t to) {
    if (IsHeightMap(from)) return to == kSGImageNormalMap24;
    return IsPlainFormat(from) && to >= kSGImageARGB32 && to <= kSGImageDXT5;
}

void cImageData::DropTopLevels(uint32_t count) {
    sSGImageFace* face = CurrentFace();
    if (!face || face->levels.empty()) return;
    const size_t dropped = std::min<size_t>(count, face->levels.size() - 1);
    face->levels.erase(face->levels.begin(), face->levels.begin() + std::ptrdiff_t(dropped));
}

void cImageData::RebuildMipChain() {
    sSGImageFace* face = CurrentFace();
    if (!face || face->levels.empty()) return;
    // The top level stays as it is (pixels and all); only the levels below are made anew.
    cKRAutoRef<cILevelInfo> top = face->levels.front();
    const uint32_t width = top->GetWidth(), height = top->GetHeight();
    face->levels.clear();
    if (SGIsPowerOfTwo(width) && SGIsPowerOfTwo(height) && (width > 1 || height > 1))
        BuildChain(*face, std::max(width >> 1, 1u), std::max(height >> 1, 1u), kMaxChainLevels - 1, mFormat);
    face->levels.push_front(top);
    if (face->levels.size() == 1 || !IsWhole(top.Get())) return;
    nKRGraphic4::cIPixelFormat* format = GetPixelFormat();
    cKRAutoRef<nKRGraphic4::cMemorySurface> source = SurfaceOf(top.Get(), format);
    for (size_t i = 1; i < face->levels.size(); ++i) {
        cKRAutoRef<nKRGraphic4::cMemorySurface> level = SurfaceOf(face->levels[i].Get(), format);
        if (nKRGraphic4::GetSurfaceConverter()->Copy(source.Get(), level.Get())) continue;
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log(kLogGroup, kLogLevelError, "image data %s: level 0 (%u x %u, format %u) not scaled into level %zu\n",
                 GetName(), width, height, mFormat, i);
        return;
    }
}

bool cImageData::ConvertFormat(uint32_t format) {
    if (format == mFormat) return true;
    if (!CanConvert(mFormat, format)) {
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log(kLogGroup, kLogLevelError, "image data %s: format %u cannot be converted to format %u\n", GetName(),
                 mFormat, format);
        return false;
    }
    // The old chains (their levels shared, not copied) come back if any level fails.
    std::vector<sSGImageFace> old = mFaces;
    for (size_t i = 0; i < mFaces.size(); ++i) {
        sSGImageFace& face = mFaces[i];
        if (face.levels.empty()) continue;
        cILevelInfo* top = old[i].levels.front().Get();
        BuildChain(face, top->GetWidth(), top->GetHeight(), uint32_t(old[i].levels.size()), format);
        const bool converted = IsHeightMap(mFormat) ? MakeNormalMapLevels(old[i], face, mFormat, format)
                                                    : ConvertLevels(old[i], face, mFormat, format);
        if (!converted) {
            cBQDebugMessage(8, __FILE__, __LINE__)
                .Log(kLogGroup, kLogLevelError, "image data %s: face %zu not converted from format %u to %u\n",
                     GetName(), i, mFormat, format);
            mFaces = std::move(old);
            return false;
        }
    }
    mFormat = format;
    return true;
}

bool cImageData::ConvertLevels(const sSGImageFace& old, sSGImageFace& face, uint32_t from, uint32_t to) {
    nKRGraphic4::cIPixelFormat* fromFormat = SGImagePixelFormat(from);
    nKRGraphic4::cIPixelFormat* toFormat = SGImagePixelFormat(to);
    if (old.levels.size() != face.levels.size()) return false;
    for (size_t i = 0; i < face.levels.size(); ++i) {
        cILevelInfo* source = old.levels[i].Get();
        cILevelInfo* target = face.levels[i].Get();
        if (!IsWhole(source) || !IsWhole(target)) return false;
        cKRAutoRef<nKRGraphic4::cMemorySurface> a = SurfaceOf(source, fromFormat);
        cKRAutoRef<nKRGraphic4::cMemorySurface> b = SurfaceOf(target, toFormat);
        if (!nKRGraphic4::GetSurfaceConverter()->Copy(a.Get(), b.Get())) return false;
    }
    return true;
}

bool cImageData::MakeNormalMapLevels(const sSGImageFace& old, sSGImageFace& face, uint32_t from, uint32_t to) {
    if (old.levels.size() != face.levels.size()) return false;
    for (size_t i = 0; i < face.levels.size(); ++i)
        if (!IsWhole(old.levels[i].Get()) || !IsWhole(face.levels[i].Get())) return false;
    cKRAutoRef<nKRGraphic4::cMemoryTexture> heights = TextureOf(old, SGImagePixelFormat(from));
    cKRAutoRef<nKRGraphic4::cMemoryTexture> normals = TextureOf(face, SGImagePixelFormat(to));
    return nKRGraphic4::GetSurfaceConverter()->MakeNormalMap(heights.Get(), normals.Get(), face.normalMapAmplitude, 0);
}
