/*
 * Looks up the images and strings that layout scripts name, and records keys on windows as byte
 * arrays. A lookup first asks the resource source set on the script reader; the resource manager
 * is used only when there is no such source. Both services are fetched on each call, so nothing is
 * cached here and a service that does not run simply makes the lookup fail.
 */
#include "windows/layout/KRWinScriptResources.h"

#include "buffers2d/ITovBuffer.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRFrameWork.h"
#include "framework/text/KRVariant.h"
#include "imagecodecs/KRTovImageResource.h"
#include "resdb/managers/KRPersistResourceManagerInterface.h"
#include "resdb/managers/KRPersistResourceManager.h"
#include "windows/IKRWin.h"
#include "windows/layout/IKRWinScript.h"
#include "windows/layout/KRWinScriptValues.h"


namespace {

// Looked up afresh each time: the reader's source may change between calls.
cKRAutoRef<cIKRWinScriptResourceSource> ResourceSource() {
    cKRAutoRef<cIKRWinScriptResourceSource> source;
    cIKRFrameWork* framework = KRGetFrameWork();
    cKRAutoRef<cIKRWinScriptReader> reader;
    // A missing framework or reader gives an empty reference, which callers treat as "no source
    // set" and go on to the resource manager.
    if (!framework ||
        !framework->GetSystemService(cIKRWinScriptReader::kServiceID, cIKRWinScriptReader::kIID, reader.ReceiveVoid()))
        return source;
    // The reader hands out a bare pointer; the reference returned to the caller is the one taken
    // by QueryInterface.
    if (cIKRUnknown* object = reader->GetResourceSource())
        object->QueryInterface(cIKRWinScriptResourceSource::kIID, source.ReceiveVoid());
    return source;
}

bool RecordBytes(cIKRWin* window, uint32_t property, const void* bytes, uint32_t count) {
    if (!window) return false;
    cKRAutoRef<cKRVariant> value(new cKRVariant);
    value->SetBytes(bytes, count);
    return window->SetProperty(property, value.Get());
}

}  // namespace

cKRAutoRef<cIKRPersistResourceManager> KRWinScriptResourceManager() {
    cKRAutoRef<cIKRPersistResourceManager> manager;
    if (cIKRFrameWork* framework = KRGetFrameWork())
        framework->GetSystemService(cKRPersistResourceManager::kServiceID, cIKRPersistResourceManager::kIID,
                                    manager.ReceiveVoid());
    return manager;
}

cITovBuffer* KRWinScriptGetImage(uint32_t type, uint32_t group, uint32_t instance) {
    const cKRResKey key(type, group, instance);
    // A source that is present has the last word: when it lacks the image the answer is null, and
    // the resource manager is not tried.
    if (auto source = ResourceSource()) {
        cITovBuffer* image = nullptr;
        return source->GetImage(key, &image) ? image : nullptr;
    }
    auto manager = KRWinScriptResourceManager();
    cKRAutoRef<cIKRTovImageResource> resource;
    if (!manager || !manager->GetResource(key, cIKRTovImageResource::kIID, resource.ReceiveVoid(), 0, 0))
        return nullptr;
    return resource->GetBuffer();
}

cITovBuffer* KRWinScriptGetUIImage(uint32_t group, uint32_t instance) {
    return KRWinScriptGetImage(kKRWinScriptImageType, group, instance);
}

bool KRWinScriptGetString(uint32_t group, uint32_t instance, cKRString& out) {
    const cKRResKey key(kKRWinScriptStringType, group, instance);
    // As with images, a miss in the source is final.
    if (auto source = ResourceSource()) return source->GetString(key, out);
    auto manager = KRWinScriptResourceManager();
    cKRAutoRef<cIKRString> text;
    if (!manager || !manager->GetResource(key, cIKRString::kIID, text.ReceiveVoid(), 0, 0)) return false;
    // Filled by length while text still holds the string resource, which is let go on return.
    out.AssignChars(text->Data(), text->Length());
    return true;
}

bool KRWinScriptRecordKey(cIKRWin* window, uint32_t property, const cKRResKey& key) {
    // KeyFromBytes in KRWinScriptRecords.cpp reads these words back in this order.
    const uint32_t words[4] = {key.mType, key.mGroup, key.mInstance, key.mHighInstance};
    return RecordBytes(window, property, words, sizeof(words));
}

bool KRWinScriptRecordPair(cIKRWin* window, uint32_t property, uint32_t group, uint32_t instance) {
    const uint32_t words[2] = {group, instance};
    return RecordBytes(window, property, words, sizeof(words));
}

// Only group and instance are kept, without the type. Image n has its own property, the first one
// plus n, so n = 2 lands two numbers above it.
bool KRWinScriptRecordImageKey(cIKRWin* window, uint32_t group, uint32_t instance, uint32_t n) {
    return KRWinScriptRecordPair(window, kKRWinScriptPropFirstImageKey + n, group, instance);
}
