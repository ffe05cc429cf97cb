/*
 * Reads and writes the shape reference and family for the face-shape template, which calls these
 * functions after the base item's own step and passes in its fields to be filled or stored.
 */
#include "catalogs/parts/NQPartItemFaceShape.h"

#include "catalogs/parts/NQPartResourceKey.h"
#include "catalogs/records/NQCatalogProperties.h"
#include "framework/text/KRString.h"

void ReadFaceShape(cIKRPropertySet& set, cKRResKeyList* keys, cIKRDBSegment* segment, cKRResKey& shape,
                   cNQGUID& family) {
    ReadPartKeyRefs({{"shape", &shape}}, set, keys, segment);
    NQReadGUID(set, "family", family);
}

void WriteFaceShape(cIKRPropertySet& set, cKRResKeyList* keys, cKRResKey& shape, const cNQGUID& family) {
    WritePartKeyRefs({{"shape", &shape}}, set, keys);
    NQWriteGUID(set, "family", family);
}
