#pragma once
#include <cstdint>

// The base of unique ids: seconds from 2 February 1997 00:00 local time to the given
// runtime-clock time (time() seconds), in local time.
int64_t KRUniqueIDBase(int64_t timeSeconds);
// Makes count ids from one base: the low 29 bits advance by one every eight ids, the top
// three bits count 0..7.
void KRMakeUniqueIDs(int64_t base, uint32_t* values, uint32_t count);
// One id from a base and three random bits.
uint32_t KRMakeUniqueID(int64_t base, uint32_t randomBits);
