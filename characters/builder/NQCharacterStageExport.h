#pragma once
#include "catalogs/records/NQCatalogGUID.h"
#include "framework/com/KRAutoRef.h"

#include <cstdint>
#include <string>
#include <vector>

class cICompositionTreeNode;
class cIKRDBSegment;
class cINQFaceSystem;
class cNQCharacterAssembly;
class cNQCharacterRecord;

// Exporting a character's body-and-face models for its life stage and every later one,
// with a body skin per model, so that its face goes with it when it ages: the models of a
// stage and how they are saved.
class cNQCharacterStageExport {
public:
    cNQCharacterStageExport(cNQCharacterRecord& record, cNQCharacterAssembly& assembly)
        : mRecord(record), mAssembly(assembly) {}

    // Saves the models of the record's stage and every later one (only its own with
    // singleStage) and a body skin per model into segment under group; with faceInstance
    // not 0 also the current face as a face record. The record comes back to its stage.
    bool ExportStageSkins(cIKRDBSegment* segment, uint32_t group, bool temporaryArchetype, bool singleStage,
                          const cNQGUID* hairTone, const cNQGUID* skinOverride, uint32_t faceInstance);
    // The face system's age codes ExportStageSkins goes through from a start stage, in
    // order; the baby's is left out when the catalog has no baby hair for this character.
    std::vector<int32_t> ExportStageCodes(uint8_t stage);
    // The face model first (node value 0), then one per mesh overlay fitted to the face
    // (node value its category). Appends to out.
    void BuildStageModels(int32_t ageCode, int32_t genderCode, std::vector<cKRAutoRef<cICompositionTreeNode>>& out);
    // Saves model i under the base name "<name>_<i>" in group into the segment, then
    // flushes it; the flush's result.
    bool SaveModels(const std::vector<cKRAutoRef<cICompositionTreeNode>>& models, cIKRDBSegment* segment,
                    const char* name, uint32_t group);
    // Saves the model's shapes, their geometry levels and its root under the base name in
    // group into the segment; false when one of them is not saved.
    bool SaveModelNode(cICompositionTreeNode* node, cIKRDBSegment* segment, const std::string& base, uint32_t group);

private:
    // The body's custom appearance and the group's face record 1 as the temporary
    // archetype; the current face saved as a face record.
    void ApplyTemporaryArchetype(cINQFaceSystem* faces, uint32_t group);
    bool SaveFaceRecord(cINQFaceSystem* faces, cIKRDBSegment* segment, uint32_t group, uint32_t instance);

    cNQCharacterRecord& mRecord;
    cNQCharacterAssembly& mAssembly;
};
