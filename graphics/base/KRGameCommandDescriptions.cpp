/*
 * Finds a game command's description by linear search; an unknown id gives an empty one.
 */
#include "graphics/base/KRGameCommandDescriptions.h"

sKREventType KRFindGameCommandDescription(uint32_t id) {
    if (id == 0) return {};
    for (const sKREventType& description : kKRGameCommandDescriptions)
        if (description.id == id) return description;
    return {};
}
