/*
 * Reads and writes a viewer's material list in a fixed order: the count, then for each entry a
 * bool and, if that is true, a name. Reader and writer have to stay in step, since nothing in the
 * stream marks where an entry begins. The reader turns names into handles, while the writer goes
 * back from handle to name through the material manager.
 */
#include "scenegraph/resources/ViewerMaterials.h"

#include "framework/log/BQDebugMessage.h"
#include "framework/text/KRString.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"
#include "scenegraph/api/SGMaterialsInterfaces.h"
#include "scenegraph/persist/SGResourceNames.h"

#include <cstring>

namespace {

// Each entry takes at least its "present" byte.
constexpr uint64_t kViewerMaterialMinBytes = 1;

// Skips to just after the first '!' of a name that starts with '*', so "*12!wood" gives "wood".
// The result points into the argument and lives no longer than it does.
const char* ViewerMaterialWrittenName(const char* name) {
    if (!name) return nullptr;
    if (name[0] == '*') {
        if (const char* bang = std::strchr(name, '!')) return bang + 1;
    }
    return name;
}

}  // namespace

bool SGReadViewerMaterials(cIKRPersistInputSerializer* serializer, std::vector<cSGMaterialHandle>* out,
                           const char* owner) {
    const uint32_t count = serializer->ReadUint32();
    const uint64_t left = serializer->GetBytesLeft();
    // Checked before the list is sized, so a damaged count cannot force a huge allocation; the
    // 64-bit product cannot wrap.
    if (uint64_t(count) * kViewerMaterialMinBytes > left) {
        cBQDebugMessage(8, __FILE__, __LINE__)
            .Log("KRPersist", 2, "%s: damaged record: material count %u, only %llu bytes left\n", owner, count,
                 static_cast<unsigned long long>(left));
        return false;
    }
    out->assign(count, cSGMaterialHandle());
    const uint32_t group = serializer->GetGroupValue();
    for (uint32_t i = 0; i < count; ++i) {
        if (!serializer->ReadBool()) continue;
        cKRString name;
        if (!serializer->ReadString(name)) return false;
        if (group != 0) {
            cKRString qualified;
            SGResourceKeyToName(&qualified, name.CStr(), group, nullptr);
            (*out)[i] = cSGMaterialHandle(qualified.CStr());
        } else {
            (*out)[i] = cSGMaterialHandle(name.CStr());
        }
    }
    return true;
}

bool SGWriteViewerMaterials(cIKRPersistOutputSerializer* serializer, const std::vector<cSGMaterialHandle>& materials) {
    if (!serializer->WriteUint32(uint32_t(materials.size()))) return false;
    cIKRSceneGraphMaterialManager* manager = GetSGMaterialManager();
    for (const cSGMaterialHandle& material : materials) {
        // Without a manager the count still goes out and each entry is marked absent, which keeps
        // the positions.
        const char* name = manager && !material.IsEmpty()
                               ? ViewerMaterialWrittenName(manager->GetMaterialName(material.GetIndex()))
                               : nullptr;
        if (!serializer->WriteBool(name != nullptr)) return false;
        if (name && !serializer->WriteCString(name)) return false;
    }
    return true;
}
