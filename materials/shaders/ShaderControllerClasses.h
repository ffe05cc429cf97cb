#pragma once
#include <cstdint>

// The shader controller classes: class id and parameter interface id (the own-class id
// that IsEqual tests is the parameter interface id plus one). The material language
// creates them by class id; each is registered with the scene-graph director once its
// class exists.
struct sShaderControllerClass {
    const char* name;
    uint32_t classId;
    uint32_t parameterIID;
};

inline constexpr uint32_t kShaderControllerClassCount = 18;

inline constexpr sShaderControllerClass kShaderControllerClasses[kShaderControllerClassCount] = {
    {"cShaderControllerContextPredicate", 0x2d2f66ad, 0x2d2f66a8},
    {"cShaderControllerBindConstants", 0xaa60fff1, 0x8a60ffeb},
    {"cShaderControllerRenderTarget", 0xec181829, 0xec181823},
    {"cShaderControllerFFTextureMatrix", 0x8aa6d94b, 0x8aa6d940},
    {"cShaderControllerTextureMatrixAnimation", 0x1c992c0e, 0xbc992c0a},
    {"cShaderControllerTextureTileAnimation", 0x7ca91c19, 0xfca91c0c},
    {"cShaderControllerFFLighting", 0xec0819ae, 0x4a0b687a},
    {"cShaderControllerFFMatCoef", 0x89ff754b, 0x69ff7545},
    {"cShaderControllerFFScaleModelTransform", 0xab94424b, 0x8b94423f},
    {"cShaderControllerFixedFunctionPass", 0xca0ca1d9, 0xca0ca1d4},
    {"cShaderControllerFFDepthOffset", 0xcd30a7c0, 0xad30a7b6},
    {"cShaderControllerTextureLightColor", 0x2a8b1e9b, 0x2a8b1e97},
    {"cShaderControllerLightRadiance", 0x0ba655e3, 0x0ba655de},
    {"cShaderControllerAnimAlpha", 0x9cb89ab9, 0xfcb89ab2},
    {"cShaderControllerNonStandardLight", 0x4c168c03, 0x4c168bfe},
    {"cShaderControllerForceDepthTestFail", 0xad081810, 0x4d0817c1},
    {"cShaderControllerReflectionStencil", 0x6df17b6f, 0x6df17b79},
    {"cShaderControllerSendNotifyString", 0x2c4cc940, 0x2c4cc946},
};

// The class's entry, or null for another class id.
inline const sShaderControllerClass* FindShaderControllerClass(uint32_t classId) {
    for (const sShaderControllerClass& entry : kShaderControllerClasses)
        if (entry.classId == classId) return &entry;
    return nullptr;
}
