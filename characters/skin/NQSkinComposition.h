#pragma once
#include <cstdint>
#include <string>
#include <vector>

class cIMaterialDefinition;

// Skin materials composed from the materials of several parts: one material of type
// "ZumSkin" whose diffuse (DXT1), spec and bump textures are laid together from the
// layers' textures when the texture manager builds them.

// The composite's name: "_" and the names joined by "_".
std::string NQMakeCompositeName(const std::vector<std::string>& names);
// The base, spec mask and normal map texture names of a layer material (empty when absent).
void NQGetStdMatTextures(cIMaterialDefinition* material, std::string& base, std::string& spec, std::string& normal);
// The material handle of the composite of names (one name: that material's own), its name
// in outName; -1 when the list or its first name is empty or the first material has no
// definition. A refresh option whose low byte is 1 composes an existing composite again.
int32_t NQComposeSkinMaterial(const std::vector<std::string>& names, std::string& outName, int32_t refresh);
// Gives a composed skin material its textures again (composing them when the texture
// manager has lost them); layers whose texture is gone are skipped, the first replaced
// by the fallback texture. False when the material is not a composed skin.
bool NQEnsureSkinTextures(const char* materialName, const char* fallbackTexture);

// Layers read from a composite material's "numTexturesToComposite" are at most this many.
inline constexpr uint32_t kNQMaxCompositeLayers = 64;
