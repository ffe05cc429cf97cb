#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRSystemService.h"
#include "framework/types/KRResKey.h"
#include "framework/text/KRString.h"

#include <cstdint>
#include <functional>

class cIKRDBSegment;
class cIKRPersistResource;
class cIKRPersistResourceManager;

// Start-up priority of every catalog service: the last band.
inline constexpr int32_t kNQCatalogServicePriority = -3000000;

// Issues instance ids for new catalog items: true with a fresh id in out.
using tNQCatalogIdSource = std::function<bool(uint32_t* out)>;
// Tells whether a file may be written.
using tNQWritableCheck = std::function<bool(const cKRString& path)>;

// The component system's id generator (fresh ids, at most one per second).
bool NQNewComponentId(uint32_t* out);

// What SaveItem shares between the catalogs: the item's key is completed (instance 0: a
// new id; group 0: the catalog's group; the type as the item's kind gives it, or the
// key's own when the kind names none, failing when that is 0) and the target segment is
// chosen: the given one, else the one that holds the key, else the catalog's default.
// False when no id, type or segment is to be had.
bool NQCompleteCatalogKey(cKRResKey& key, uint32_t defaultGroup, uint32_t kindType, const tNQCatalogIdSource& ids);
bool NQChooseSaveSegment(cIKRPersistResourceManager& manager, const cKRResKey& key, cIKRDBSegment* given,
                         cIKRDBSegment* fallback, cKRAutoRef<cIKRDBSegment>& out);
