#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/text/KRString.h"

#include <cstdint>
#include <vector>

// Every folder and well-known file of the game has a 32-bit directory id. An id maps to a
// path relative to a parent id, per product: bit i of a product mask is product i (0 the
// base game, 1 the first expansion pack), so one id can name a folder spelled differently
// in different products. Paths use '/' separators.
using tNQPathList = std::vector<cKRString>;

inline constexpr uint32_t kNQAllProducts = 0xffffffffu;
inline constexpr uint32_t kNQBaseGameOnly = 1u;
inline constexpr uint32_t kNQFirstPackOnly = 2u;
inline constexpr uint32_t kNQAllButBaseGame = 0xfffffffeu;

// The application object answers this interface; everything else reaches it through the
// NQ... functions below.
class cINQDirectoryManager : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xebabd35c;

    // Appends {path, mask} to the id's record in the general or (override set) the override
    // map, unless the same text and mask are there; a new record takes the parent id. A null
    // path removes the id's record from that map.
    virtual void RegisterDirectory(uint32_t id, uint32_t parentId, const char* path, bool override,
                                   uint32_t productMask) = 0;
    // The id's path: its parent's path followed by its own text. The override map is asked
    // first unless generalOnly is set. False (out empty) when it does not resolve. The
    // pass-through flag travels down the recursion and changes nothing.
    virtual bool GetDirectoryPath(uint32_t id, cIKRString* out, bool passThrough, bool generalOnly,
                                  uint32_t productMask) = 0;
    // Every path of the id: one per matching registration and per path of its parent.
    virtual bool GetDirectoryPathList(uint32_t id, tNQPathList* out, bool passThrough, bool generalOnly,
                                      uint32_t productMask) = 0;
    virtual bool HasOverride(uint32_t id) = 0;
    // False when the path is a leading part of the path of an id of the override map.
    virtual bool IsPathOutsideOverrides(const cIKRString& path) = 0;
    // True when the id's general path does not resolve or lies outside the overrides.
    virtual bool IsDirectoryOutsideOverrides(uint32_t id) = 0;
    // Takes one argument and does nothing; kept so the operations keep their places.
    virtual void Reserved(uintptr_t argument) = 0;
    virtual ~cINQDirectoryManager() = default;
    virtual bool ResolvePath(uint32_t id, cIKRString& out, bool passThrough, bool generalOnly, uint32_t mask) = 0;
    virtual bool ResolvePathList(uint32_t id, tNQPathList& out, bool passThrough, bool generalOnly,
                                 uint32_t mask) = 0;
    // The owner registers its root ids; false aborts RegisterDefaultDirectories.
    virtual bool RegisterRoots() = 0;
    // The application's folder and the game data roots of the installed products.
    virtual bool RegisterGameRoots() = 0;
    // RegisterRoots, then the game's table of folders and files.
    virtual bool RegisterDefaultDirectories() = 0;
};

// The application's directory manager. The interface pointer is fetched from the
// application object and kept without a reference while that application stays the
// framework's; each function answers false (does nothing) when there is none.
void NQRegisterDirectory(uint32_t id, uint32_t parentId, const char* path, bool override, uint32_t productMask);
bool NQGetDirectoryPath(uint32_t id, cIKRString* out, bool passThrough = true, bool generalOnly = false,
                        uint32_t productMask = kNQAllProducts);
bool NQGetDirectoryPathList(uint32_t id, tNQPathList* out, bool passThrough = true, bool generalOnly = false,
                            uint32_t productMask = kNQAllProducts);
// Whether the id has an override. Callers that look for a folder in every product list the
// general paths first (general-only set) when it has, then all paths.
bool NQDirectoryExists(uint32_t id);
