#pragma once
#include <cstdint>

class cIKRString;

// The change stamp of a folder: its last-modification time in seconds, cut to 32 bits;
// 0 (unknown) when it cannot be read. One trailing separator is ignored. Caches of
// listings are valid only while the stamp is unchanged and non-zero.
uint32_t KRGetDirectoryChangeStamp(const cIKRString& path);
