#pragma once
#include <cstdint>

class cIKRTextureInit;

// Handles of shared names, textures and materials: an index into a manager's registry
// that owns one reference on its entry (-1 is the empty handle). Copies add a reference;
// assignment adds the new one before it drops the old, so self-assignment is safe.

class cSGNameHandle {
public:
    static constexpr int32_t kEmpty = -1;

    cSGNameHandle() = default;
    // Finds or adds text (lower-cased unless keepCase); a null text gives the empty handle.
    cSGNameHandle(const char* text, bool keepCase);
    // Adds a reference to a raw index.
    explicit cSGNameHandle(int32_t index);
    cSGNameHandle(const cSGNameHandle& other);
    cSGNameHandle& operator=(const cSGNameHandle& other);
    ~cSGNameHandle() { Release(); }

    static void FromName(cSGNameHandle* out, const char* text);
    static void FromNameLowerCase(cSGNameHandle* out, const char* text);
    // The handle of the text folded to lower case; the empty handle for null or "".
    static cSGNameHandle& FromNameOrEmpty(cSGNameHandle* out, const char* text);

    void Release();
    bool IsEmpty() const { return mIndex == kEmpty; }
    int32_t GetIndex() const { return mIndex; }
    // "" / 0 for the empty handle.
    const char* GetString() const;
    uint32_t GetLength() const;

    bool operator==(const cSGNameHandle& other) const { return mIndex == other.mIndex; }

private:
    int32_t mIndex = kEmpty;
};

class cSGTextureHandle {
public:
    static constexpr int32_t kEmpty = -1;

    cSGTextureHandle() = default;
    // The texture manager finds or loads the texture; empty without a manager.
    explicit cSGTextureHandle(const char* name);
    cSGTextureHandle(const cSGTextureHandle& other);
    cSGTextureHandle& operator=(const cSGTextureHandle& other);
    ~cSGTextureHandle() { Release(); }

    void Attach(int32_t index);
    void Release();
    bool IsEmpty() const { return mIndex == kEmpty; }
    int32_t GetIndex() const { return mIndex; }
    // Without a reference; null for the empty handle.
    cIKRTextureInit* GetTexture() const;

private:
    int32_t mIndex = kEmpty;
};

class cSGMaterialHandle {
public:
    static constexpr int32_t kEmpty = -1;

    cSGMaterialHandle() = default;
    explicit cSGMaterialHandle(const char* name);
    cSGMaterialHandle(const cSGMaterialHandle& other);
    cSGMaterialHandle& operator=(const cSGMaterialHandle& other);
    ~cSGMaterialHandle() { Release(); }

    void Attach(int32_t index);
    void Release();
    bool IsEmpty() const { return mIndex == kEmpty; }
    int32_t GetIndex() const { return mIndex; }

private:
    int32_t mIndex = kEmpty;
};
