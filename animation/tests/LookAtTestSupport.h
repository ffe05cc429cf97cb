#pragma once
// Skeletons for the IK and look-at tests: a limb of three or five bones, and a character
// whose head ends in the bone the look-at controller measures from, each with a queue and
// a look-at entry; and the names of ids that have no known text.
#include "animation/choreo/ChoreoEntries.h"
#include "animation/common/NameId.h"
#include "animation/controllers/AnimHeadIKController.h"
#include "animation/ik/IIKChain.h"
#include "animation/ik/IIKStrategy.h"
#include "animation/ik/IKChain.h"
#include "animation/tests/ChoreoTestSupport.h"
#include "scenegraph/tests/PythonScript.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

// Names whose lower-case name ids are the given ids, from anim_crc_inverse.py; empty
// when the script fails.
inline std::vector<std::string> LookAtNamesForIds(const std::vector<uint32_t>& ids) {
    std::vector<std::string> arguments;
    for (uint32_t id : ids) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%08x", id);
        arguments.push_back(hex);
    }
    std::istringstream lines(RunSourceScript("animation/tests/anim_crc_inverse.py", arguments));
    std::vector<std::string> names;
    for (std::string line; std::getline(lines, line);) {
        std::string name;
        for (size_t i = 0; i + 1 < line.size(); i += 2) name.push_back(char(std::stoi(line.substr(i, 2), nullptr, 16)));
        names.push_back(name);
    }
    return names.size() == ids.size() ? names : std::vector<std::string>();
}

// A character node with a queue and a look-at entry, and bones hung in a chain below it.
struct LookAtRig {
    cKRAutoRef<cITransformNode> character;
    std::map<std::string, cKRAutoRef<cITransformNode>> bones;
    cKRAutoRef<cIChoreoQueue> queue;
    cKRAutoRef<cIChoreoEntry> entry;

    // Bones parent first; each at (0, length, 0) from its parent (the first at its offset).
    LookAtRig(const std::vector<std::pair<std::string, float>>& chain, const Vector3f& firstOffset) {
        character = ChoreoNewNode("character");
        cITransformNode* parent = character;
        bool first = true;
        for (const auto& [name, length] : chain) {
            cKRAutoRef<cITransformNode> bone = ChoreoNewNode(name.c_str(), parent);
            cKRAutoRef<cIExtension> data;
            cBoneDataExtension::Create()->QueryInterface(cIExtension::kIID, data.ReceiveVoid());
            bone->AddExtension(data);
            bone->SetTranslation(first ? firstOffset : Vector3f{0.0f, length, 0.0f});
            first = false;
            bones[name] = bone;
            parent = bone;
        }
        queue = ChoreoCreate<cIChoreoQueue>(cChoreoQueue::kCLSID);
        cKRAutoRef<cIExtension> extension;
        queue->QueryInterface(cIExtension::kIID, extension.ReceiveVoid());
        character->AddExtension(extension);
        queue->RebuildBoneMap(false);
        queue->CaptureRoot();
        entry = ChoreoCreate<cIChoreoEntry>(cChoreoEntryLookAt::kCLSID);
        queue->AddEntry(entry);
    }
    ~LookAtRig() {
        entry->RemoveAllControllers();
        queue->Clear(true);
        cKRAutoRef<cIExtension> extension;
        queue->QueryInterface(cIExtension::kIID, extension.ReceiveVoid());
        character->RemoveExtension(extension);
    }

    // A head IK controller of the entry without host, solving the chain from first to
    // second with the strategy of the class.
    cKRAutoRef<cIAnimController> AddChainController(const std::string& first, const std::string& second,
                                                    uint32_t strategyClass) {
        auto chain = ChoreoCreate<cIIKChain>(cIKChain::kCLSID);
        chain->SetFirstBoneName(first.c_str());
        chain->SetSecondBoneName(second.c_str());
        chain->SetStrategy(ChoreoCreate<cIIKStrategy>(strategyClass));
        auto controller = ChoreoCreate<cIAnimController>(cAnimHeadIKController::kCLSID);
        HeadIK(controller)->SetChain(chain);
        entry->AddController(controller, nullptr);
        return controller;
    }

    static cAnimHeadIKController* HeadIK(cIAnimController* controller) {
        return static_cast<cAnimHeadIKController*>(static_cast<cAnimControllerBase*>(controller));
    }
};
