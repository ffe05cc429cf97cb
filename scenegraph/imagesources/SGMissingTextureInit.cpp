/*
 * Keeps an upper-cased copy of a texture name and paints it into level 0 of the texture passed to
 * Initialize.
 */
#include "scenegraph/imagesources/SGMissingTextureInit.h"

#include "graphics/resources/KRGraphic4ITexture.h"
#include "scenegraph/resources/SGMissingTextureImage.h"

namespace {

constexpr char kEmptyNameText[] = "(empty)";

std::string UpperCased(const char* name) {
    // A null name counts as empty, because a std::string must not be built from a null pointer.
    std::string text = name ? name : "";
    // Only ASCII letters change, whatever the locale, so the bytes of UTF-8 sequences stay intact.
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return text;
}

}  // namespace

cSGMissingTextureInit::cSGMissingTextureInit(const char* name) : mText(UpperCased(name)) {
    if (mText.empty()) mText = kEmptyNameText;
}

bool cSGMissingTextureInit::QueryInterface(uint32_t iid, void** out) {
    if (!out || iid != cIKRUnknown::kIID) return false;
    return KRAnswerInterface<cIKRUnknown>(this, out);
}

void cSGMissingTextureInit::Initialize(nKRGraphic4::cITexture* texture) {
    if (texture) SGDrawMissingTextureImage(texture->GetLockableLevelSurface(0), mText.c_str());
}
