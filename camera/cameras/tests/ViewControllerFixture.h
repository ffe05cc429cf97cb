#pragma once
// A framework for the view controller tests: the orbit cameras' framework (both message
// servers, the property set, the scene graph, a scene with a viewer of one view), the
// input state, command parser and directory watcher classes, and a started view controller made by
// class id. Spy cameras note what the controller asks of them.
#include "camera/cameras/NQCameraController.h"
#include "camera/cameras/NQViewController.h"
#include "camera/cameras/tests/OrbitCameraFixture.h"
#include "framework/files/KRStream.h"
#include "framework/script/KRCommandParserCOMDirector.h"
#include "resdb/persist/KRPersistCOMDirector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace viewtest {

// Notes "<name> <event>" for activation, bindings, updates, motion resets, framing and
// state; its state is one word.
class SpyCamera final : public cNQCameraController {
public:
    static constexpr uint32_t kStateWord = 0x00c0ffee;

    SpyCamera(std::vector<std::string>* log, const char* name) : mLog(log) { SetName(name); }
    void SetActive(bool active, cIKRUnknown* viewer) override {
        Note(active ? "on" : "off");
        cNQCameraController::SetActive(active, viewer);
    }
    void SetupDefaultBindings(cIKRInputState*) override { Note("bind"); }
    void Update(uint32_t elapsed, cIKRUnknown* viewer) override {
        Note("update " + std::to_string(elapsed));
        cNQCameraController::Update(elapsed, viewer);
    }
    void ResetMotion(bool windowActive) override { Note(windowActive ? "reset active" : "reset inactive"); }
    void FrameNode(cIKRUnknown*) override { Note("frame"); }
    bool WriteState(cIKROStream& stream) override {
        Note("write");
        return stream.WriteUint32(kStateWord);
    }
    bool ReadState(cIKRIStream& stream) override {
        uint32_t word = 0;
        const bool read = stream.ReadUint32(word) && word == kStateWord;
        Note(read ? "read" : "read failed");
        return read;
    }
    void Note(const std::string& event) { mLog->push_back(std::string(GetName()) + " " + event); }

private:
    std::vector<std::string>* mLog;
};

class ViewFixture : public orbittest::OrbitFixture {
protected:
    void SetUp() override {
        OrbitFixture::SetUp();
        LinkDirectors({KRGetConnectionCOMDirector(), KRGetCommandParserCOMDirector(), GetKRPersistCOMDirector()});
        controller = NewController();
        ASSERT_TRUE(controller);
    }
    void TearDown() override {
        if (controller) controller->Shutdown();
        controller.Reset();
        OrbitFixture::TearDown();
    }
    // A started view controller made by class id.
    cKRAutoRef<cINQViewController> NewController() {
        cKRAutoRef<cINQViewController> made;
        if (!KRCreateInstance(cINQViewController::kCLSID, made.Receive()) || !made || !made->Start()) return {};
        return made;
    }
    static cNQViewController* Impl(cINQViewController* view) { return static_cast<cNQViewController*>(view); }
    // Spies of these names added in order.
    void AddSpies(cINQViewController* target, std::initializer_list<const char*> names) {
        for (const char* name : names) target->AddCamera(new SpyCamera(&log, name));
    }

    cKRAutoRef<cINQViewController> controller;
    std::vector<std::string> log;
};

}  // namespace viewtest
