#pragma once
#include <cstdint>
#include <span>

class cIKRPersistInputSerializer;

// Checks shared by the readers of animation records: a damaged record fails its read with
// a logged reason naming the field and the value.

// Reads an embedded object (class id, 0 for none, then its block) whose class must be one
// of allowed: any other id fails before anything is created. The object is created by
// class id through the component system, read, and answered as iid into out (null for 0).
bool ReadAnimEmbeddedObject(cIKRPersistInputSerializer* serializer, const char* field,
                            std::span<const uint32_t> allowed, uint32_t iid, void** out);
// Whether count elements of at least leastSize bytes each fit in the bytes left; logs when not.
bool CheckAnimRecordCount(cIKRPersistInputSerializer* serializer, const char* field, uint32_t count,
                          uint32_t leastSize);
// Logs the reason a record read failed.
void LogAnimRecordFailure(const char* field, const char* reason, uint64_t value);
