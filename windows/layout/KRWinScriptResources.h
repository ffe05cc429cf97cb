#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/text/KRString.h"
#include "framework/types/KRResKey.h"

#include <cstdint>

class cIKRWin;
class cITovBuffer;
class cIKRPersistResourceManager;

// Resources named by layout scripts and what property applications record on windows, so
// that a window can be written back as the element it was read from.

// Properties recorded on windows built from scripts.
enum : uint32_t {
    kKRWinScriptPropClassId = 0xe85eebde,
    kKRWinScriptPropInterfaceId = 0x08d6e462,
    kKRWinScriptPropCaptionKey = 0x3aca6906,      // 8 bytes {group, instance}
    kKRWinScriptPropCaptionResKey = 0x0b31771a,   // 16-byte resource key
    kKRWinScriptPropComments = 0xbaca6879,        // the eight comment texts
    kKRWinScriptPropFirstFont = 0xfaa3be85,       // + n
    kKRWinScriptPropFirstImageKey = 0xdaa3b860,   // + n, 8 bytes {group, instance}
};

// The resource manager service, looked up afresh (null when it does not run).
cKRAutoRef<cIKRPersistResourceManager> KRWinScriptResourceManager();

// The image of a full key, referenced, from the reader's resource source when it has one,
// else from the resource manager; null when there is none.
cITovBuffer* KRWinScriptGetImage(uint32_t type, uint32_t group, uint32_t instance);
cITovBuffer* KRWinScriptGetUIImage(uint32_t group, uint32_t instance);
// The string resource {group, instance}, likewise; false when there is none.
bool KRWinScriptGetString(uint32_t group, uint32_t instance, cKRString& out);

// Records a 16-byte key as a byte array.
bool KRWinScriptRecordKey(cIKRWin* window, uint32_t property, const cKRResKey& key);
// Records the 8-byte pair {group, instance} as a byte array.
bool KRWinScriptRecordPair(cIKRWin* window, uint32_t property, uint32_t group, uint32_t instance);
bool KRWinScriptRecordImageKey(cIKRWin* window, uint32_t group, uint32_t instance, uint32_t n);
