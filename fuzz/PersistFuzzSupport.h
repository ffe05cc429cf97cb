#pragma once
// What the record fuzz targets share: one framework for the whole process with the
// component system, the persist and scene-graph directors and a resource manager, and the
// persist serializers made by class id.
#include "framework/com/KRCOM.h"
#include "framework/com/KRFrameWork.h"
#include "resdb/managers/KRPersistResourceManager.h"
#include "resdb/persist/KRPersistCOMDirector.h"
#include "resdb/persist/KRPersistSerializer.h"
#include "scenegraph/persist/KRSceneGraphCOMDirector.h"

// The input serializer of the process, made at the first call: addModules adds the
// target's own classes and directors once the component system runs, afterServices (when
// given) what needs the resource manager.
inline cIKRPersistInputSerializer* PersistFuzzReader(void (*addModules)(), void (*afterServices)() = nullptr) {
    static cIKRPersistInputSerializer* const sReader = [&] {
        auto* framework = new cKRFrameWork;  // lives for the process
        KRSetFrameWork(framework);
        framework->GetCOM()->Init();
        if (addModules) addModules();
        KRGetCOMDirector()->AddDirector(GetKRPersistCOMDirector());
        KRGetCOMDirector()->AddDirector(GetKRSceneGraphCOMDirector());
        framework->AddSystemService(new cKRPersistResourceManager);
        if (afterServices) afterServices();
        cIKRPersistInputSerializer* reader = nullptr;
        KRCreateInstance(cKRPersistInputSerializer::kCLSID, &reader);
        return reader;
    }();
    return sReader;
}

inline cIKRPersistOutputSerializer* PersistFuzzWriter() {
    static cIKRPersistOutputSerializer* const sWriter = [] {
        cIKRPersistOutputSerializer* writer = nullptr;
        KRCreateInstance(cKRPersistOutputSerializer::kCLSID, &writer);
        return writer;
    }();
    return sWriter;
}
