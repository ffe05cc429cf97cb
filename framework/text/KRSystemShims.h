#pragma once
#include "framework/text/KRString.h"

#include <cstddef>
#include <cstdint>

void* KRMemSet(void* destination, int value, size_t count);
// Fills count 16-bit units (destination 2-byte aligned).
void KRMemFill16(void* destination, uint16_t value, size_t count);
// Fills count 32-bit words; returns the value.
uint32_t KRMemFill32(void* destination, uint32_t value, size_t count);
// One atomic fetch-and-add; returns the counter's new value.
int32_t KRAtomicAdd(int32_t* counter, int32_t delta);

// The variable's length when it fits (buffer holds it and a zero byte), the size needed
// (with the zero byte) when the buffer is too small, 0 when it is not set.
uint32_t KRGetEnvironmentVariable(const char* name, char* buffer, uint32_t size);
// Sets the variable for this process and the processes it starts; a null value removes it.
bool KRSetEnvironmentVariable(const char* name, const char* value);

// The running program's file in drive form ("Z:\usr\bin\prog"); returns its length.
uint32_t KRGetModuleFileName(cKRString& path);
// The same into a buffer with a zero byte; 0 (nothing written) when it does not fit.
uint32_t KRGetModuleFileNameBuffer(char* buffer, uint32_t size);
