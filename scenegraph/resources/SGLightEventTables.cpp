/*
 * Builds each light event table once, on first call, by extending a copy of a more general table.
 */
#include "scenegraph/nodes/SGSceneDescriptions.h"
#include "scenegraph/resources/LightT.h"

const cKREventTypeTable& SGLightEventTable() {
    static const cKREventTypeTable table = [] {
        cKREventTypeTable made = SGCompositionMessageTable();
        KRAddEventType(made, kSGInfoBoundsUpdated);
        return made;
    }();
    return table;
}

const cKREventTypeTable& SGStandardLightEventTable() {
    static const cKREventTypeTable table = [] {
        // Copied, so the added event does not reach lights using the general table.
        cKREventTypeTable made = SGLightEventTable();
        KRAddEventType(made, kSGInfoLightDependentAttributesChanged);
        return made;
    }();
    return table;
}
