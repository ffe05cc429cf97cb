#pragma once
#include <cstdint>

class cIKRDBFileNameMapper;

// Resource folders name their files by scene-graph resource names, which only the scene
// graph can turn into keys. Its library installs a maker here; the resource manager gives
// every resource folder it opens a mapper from it (none while no maker is installed).
using tKRFileNameMapperMaker = cIKRDBFileNameMapper* (*)();

void KRSetResourceFolderNameMapperMaker(tKRFileNameMapperMaker maker);
// A new mapper with one reference, or null without a maker.
cIKRDBFileNameMapper* KRMakeResourceFolderNameMapper();
