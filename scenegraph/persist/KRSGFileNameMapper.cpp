/*
 * Translates between file names in a resource folder and resource keys, using the type-extension
 * table of the folder's segment in both directions. Going from name to key is plain text work: the
 * extension picks the type and the stem is turned into the key. Going back needs the resource
 * itself, because the name is read from the loaded object.
 */
#include "scenegraph/persist/KRSGFileNameMapper.h"

#include "framework/com/KRAutoRef.h"
#include "framework/com/KRServiceRef.h"
#include "framework/text/KRString.h"
#include "resdb/managers/KRPersistDBSegment.h"
#include "resdb/managers/KRPersistResourceManager.h"
#include "resdb/managers/KRResTypeExtensionMap.h"
#include "resdb/persist/ISGResource.h"
#include "scenegraph/persist/SGResourceNames.h"

#include <string>

cIKRDBFileNameMapper* cKRSGFileNameMapper::Make() {
    cIKRDBFileNameMapper* mapper = new cKRSGFileNameMapper;
    mapper->AddRef();
    return mapper;
}

bool cKRSGFileNameMapper::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRUnknown::kIID || iid == cIKRDBFileNameMapper::kIID)
        return KRAnswerInterface<cIKRDBFileNameMapper>(this, out);
    *out = nullptr;
    return false;
}

bool cKRSGFileNameMapper::AcceptsPath(const cIKRString&, cIKRPersistDBSegment* segment) {
    return segment && segment->GetTypeExtensionMap();
}

bool cKRSGFileNameMapper::KeyFromFileName(const cIKRString& fileName, cKRResKey& key, cIKRPersistDBSegment* segment) {
    cIKRResTypeExtensionMap* types = segment ? segment->GetTypeExtensionMap() : nullptr;
    if (!types) return false;
    const std::string name(fileName.CStr());
    // The last dot splits the name: "a.b.ext" gives the stem "a.b" and the extension "ext". A name
    // without a dot gets no key.
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    uint32_t type = 0;
    if (!types->TypeOfExtension(cKRString(name.c_str() + dot + 1), type)) return false;
    return SGResourceNameToKey(&key, name.substr(0, dot).c_str(), type, nullptr);
}

bool cKRSGFileNameMapper::FileNameFromKey(const cKRResKey& key, cIKRString& name, cIKRString& extension,
                                          cIKRPersistDBSegment* segment) {
    cIKRResTypeExtensionMap* types = segment ? segment->GetTypeExtensionMap() : nullptr;
    // The extension is filled in before the resource is fetched, so a false answer from the steps
    // below can leave it set while name is untouched.
    if (!types || !types->ExtensionOfType(key.mType, extension)) return false;
    cKRServiceRef<cIKRPersistResourceManager> manager(cKRPersistResourceManager::kServiceID);
    cKRAutoRef<cISGResource> resource;
    if (!manager || !manager->GetResource(key, cISGResource::kIID, resource.ReceiveVoid(), 0, 0) || !resource)
        return false;
    name.AssignCString(resource->GetName());
    return true;
}
