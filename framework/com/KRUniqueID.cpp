/*
 * Packs local-time seconds into the low 29 bits of an id and a number from 0 to 7 into the top
 * three.
 */
#include "framework/com/KRUniqueID.h"

#include <chrono>
#include <ctime>

namespace {

int64_t DayNumber(int year, unsigned month, unsigned day) {
    using namespace std::chrono;
    return sys_days(std::chrono::year(year) / std::chrono::month(month) / std::chrono::day(day))
        .time_since_epoch()
        .count();
}

}  // namespace

int64_t KRUniqueIDBase(int64_t timeSeconds) {
    std::time_t now = static_cast<std::time_t>(timeSeconds);
    std::tm local{};
    localtime_r(&now, &local);
    // Counts calendar days, then adds the time of day: 3 February 1997 01:00:00 gives 86400 + 3600
    // = 90000.
    int64_t days = DayNumber(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                             static_cast<unsigned>(local.tm_mday)) -
                   DayNumber(1997, 2, 2);
    return days * 86400 + local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

void KRMakeUniqueIDs(int64_t base, uint32_t* values, uint32_t count) {
    // For i = 9 the low bits hold base + 1 and the top bits 1.
    for (uint32_t i = 0; i < count; ++i)
        values[i] = (static_cast<uint32_t>(base + i / 8) & 0x1fffffffu) | ((i & 7u) << 29);
}

uint32_t KRMakeUniqueID(int64_t base, uint32_t randomBits) {
    return ((randomBits & 7u) << 29) | (static_cast<uint32_t>(base) & 0x1fffffffu);
}
