#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/text/KRString.h"
#include "framework/types/KRRect.h"
#include "framework/types/KRResKey.h"

#include <cstdint>

class cIKRFont;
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
    kKRWinScriptPropAutoFit = 0xdacf8f9c,         // boolean: the bare "autofit" was given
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

// Records font n as the id (a number) or as the name (a text).
bool KRWinScriptRecordFontId(cIKRWin* window, uint32_t id, uint32_t n);
bool KRWinScriptRecordFontName(cIKRWin* window, const char* name, uint32_t n);
bool KRWinScriptRecordBool(cIKRWin* window, uint32_t property, bool on);
// A rectangle as 16 bytes {left, top, right, bottom}.
bool KRWinScriptRecordRect(cIKRWin* window, uint32_t property, const cKRRect& rect);
bool KRWinScriptGetRecordedRect(cIKRWin* window, uint32_t property, cKRRect& out);
// Key lists are byte arrays of 16-byte keys back to back. Without the property a list of
// just this key is made (whatever the index); otherwise the key goes before the key at
// index (0..count; count appends) and any other index changes nothing (false).
bool KRWinScriptInsertKey(cIKRWin* window, uint32_t property, uint32_t index, const cKRResKey& key);

// Read-back for the writer: false when the property is missing or of another kind or size.
bool KRWinScriptGetRecordedKey(cIKRWin* window, uint32_t property, cKRResKey& out);
bool KRWinScriptGetRecordedKeyAt(cIKRWin* window, uint32_t property, uint32_t index, cKRResKey& out);
bool KRWinScriptGetRecordedPair(cIKRWin* window, uint32_t property, uint32_t& group, uint32_t& instance);
bool KRWinScriptGetRecordedImageKey(cIKRWin* window, uint32_t n, uint32_t& group, uint32_t& instance);
bool KRWinScriptGetRecordedBool(cIKRWin* window, uint32_t property, bool& out);
// Font n as written back: the control manager's name of a recorded id ("%d" of the id when
// no name is registered), or the recorded name as it was given.
bool KRWinScriptGetRecordedFont(cIKRWin* window, cKRString& out, uint32_t n);

// Fonts of the control manager: the font under an id (no reference added; null without the
// manager or the font), the id of the first name equal to the text (0 when none), and the
// name registered under an id.
cIKRFont* KRWinScriptSharedFont(uint32_t id);
uint32_t KRWinScriptFindFontNameId(const char* name);
bool KRWinScriptGetFontName(uint32_t id, cKRString& out);
