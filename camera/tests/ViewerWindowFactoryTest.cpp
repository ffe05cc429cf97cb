/*
 * Checks the factory that puts a viewer, an object handling window messages, into a framed window
 * as its handler. The viewer is either passed in or made by the factory from a class id, and the
 * window class is either the default or a given one. A small COM director supplies one class that
 * handles messages and one that does not, and the control fixture supplies the control manager
 * that the windows need. The failure test shows that a refused call returns false and leaves the
 * caller's out pointer as it was.
 */
#include "camera/NQCameraCOMDirector.h"
#include "camera/viewers/NQViewerWindowFactory.h"
#include "controls/tests/ControlTestSupport.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRUnknownCounted.h"
#include "windows/IKRWinGen.h"
#include "windows/IKRWinMessageHandler.h"

#include <gtest/gtest.h>

namespace {

// Both ids are registered by ViewerFactoryTestClasses below; the failure test uses other ids that
// it does not register.
constexpr uint32_t kViewerFactoryTestViewerClass = 0x7e57a001;
constexpr uint32_t kViewerFactoryTestPlainClass = 0x7e57a002;

// A viewer: it handles the messages of the window it is put into.
class ViewerFactoryTestViewer final : public cKRUnknownOf<cIKRWinMessageHandler> {
public:
    // An unknown id is refused without touching out, the same rule the tests expect of the
    // factory.
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid != cIKRUnknown::kIID && iid != cIKRWinMessageHandler::kIID) return false;
        return KRAnswerInterface<cIKRWinMessageHandler>(this, out);
    }
    // The tests look only at which object is the handler, so no message is ever handled here.
    bool DoMessage(cIKRWin*, cKRWinMessage*) override { return false; }
    bool DoMessageParts(cIKRWin*, uint32_t, uintptr_t, uintptr_t, uintptr_t) override { return false; }
};

// An object that is no message handler.
class ViewerFactoryTestPlain final : public cKRUnknownOf<cIKRUnknown> {
public:
    // Refusing the message handler id is the point of this class: it can be made and held like any
    // COM object, yet it cannot become a window's handler.
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid != cIKRUnknown::kIID) return false;
        return KRAnswerInterface<cIKRUnknown>(this, out);
    }
};

class ViewerFactoryTestClasses final : public cKRCOMDirector {
public:
    ViewerFactoryTestClasses() : cKRCOMDirector(0x7e57a000) {
        // The lambdas return the new object as cIKRUnknown, and the caller asks it for the
        // interface it wants.
        AddClass(kViewerFactoryTestViewerClass, [] { return static_cast<cIKRUnknown*>(new ViewerFactoryTestViewer); });
        AddClass(kViewerFactoryTestPlainClass, [] { return static_cast<cIKRUnknown*>(new ViewerFactoryTestPlain); });
    }
};

class ViewerWindowFactory : public ctrltest::ControlFixture {
protected:
    void SetUp() override {
        ControlFixture::SetUp();
        // Static, so the director is built once, on the first SetUp, and outlives each test's
        // fixture that links it.
        static ViewerFactoryTestClasses classes;
        LinkDirectors({GetNQCameraCOMDirector(), &classes});
        ASSERT_TRUE(KRCreateInstance(cINQViewerWindowFactory::kCLSID, factory.Receive()));
    }
    void TearDown() override {
        factory.Reset();
        ControlFixture::TearDown();
    }
    // The framed window's handler, or null.
    static cIKRWinMessageHandler* HandlerOf(cIKRWinGen* frame) { return frame ? frame->GetHandler() : nullptr; }

    cKRAutoRef<cINQViewerWindowFactory> factory;
};

TEST_F(ViewerWindowFactory, IsAServiceOfItsIdAndPriority) {
    cKRAutoRef<cIKRSystemService> service;
    ASSERT_TRUE(factory->QueryInterface(cIKRSystemService::kIID, service.ReceiveVoid()));
    EXPECT_EQ(service->GetServiceID(), cINQViewerWindowFactory::kServiceID);
    EXPECT_EQ(service->GetServicePriority(), cINQViewerWindowFactory::kServicePriority);
    // Init and Shutdown are called through the service interface and through the factory's own,
    // and each of the four calls has to succeed.
    EXPECT_TRUE(service->Init());
    EXPECT_TRUE(factory->Init());
    EXPECT_TRUE(factory->Shutdown());
    EXPECT_TRUE(service->Shutdown());
}

TEST_F(ViewerWindowFactory, AViewerBecomesTheHandlerOfAFramedWindow) {
    cKRAutoRef<cIKRWinMessageHandler> viewer(new ViewerFactoryTestViewer);
    cKRAutoRef<cIKRWinGen> frame;
    ASSERT_TRUE(factory->WrapViewer(viewer.Get(), cIKRWinGen::kIID, frame.ReceiveVoid()));
    // The handler must be the very object passed in, not a wrapper around it.
    EXPECT_EQ(HandlerOf(frame.Get()), viewer.Get());

    cKRAutoRef<cIKRWinGen> made;
    ASSERT_TRUE(factory->CreateViewerWindow(kViewerFactoryTestViewerClass, cIKRWinGen::kIID, made.ReceiveVoid()));
    // This viewer was made inside the factory and the test has no pointer to it, so the check is
    // only that there is a handler.
    ASSERT_NE(HandlerOf(made.Get()), nullptr);
    EXPECT_NE(made.Get(), frame.Get());
    cKRAutoRef<cIKRUnknown> viaClass;
    // The longer form names the window class; given the default class, it must succeed as well.
    EXPECT_TRUE(factory->CreateViewerWindowOfClass(kViewerFactoryTestViewerClass,
                                                   cINQViewerWindowFactory::kDefaultWindowClass, cIKRUnknown::kIID,
                                                   viaClass.ReceiveVoid()));
    EXPECT_TRUE(viaClass);
}

TEST_F(ViewerWindowFactory, FailuresLeaveOutUntouched) {
    cKRAutoRef<cIKRUnknown> plain(new ViewerFactoryTestPlain);
    cKRAutoRef<cIKRWinMessageHandler> viewer(new ViewerFactoryTestViewer);
    // A class the control manager can make, but which is no framed window, unlike kUnknownClass,
    // for which no window is made.
    constexpr uint32_t kTextControl = cIKRWinCtrlMgr::kStandardTextID;
    constexpr uint32_t kUnknownClass = 0x7e57a0ff;
    struct sViewerFactoryCase {
        const char* what;
        // A plain function pointer, so the lambdas capture nothing. The factory, the plain object,
        // the viewer and the out pointer all come in as arguments, and each case uses what it
        // needs.
        bool (*run)(cINQViewerWindowFactory*, cIKRUnknown*, cIKRUnknown*, void**);
    };
    const sViewerFactoryCase cases[] = {
        {"a viewer that handles no messages",
         [](cINQViewerWindowFactory* f, cIKRUnknown* p, cIKRUnknown*, void** out) {
             return f->WrapViewer(p, cIKRWinGen::kIID, out);
         }},
        {"a made object that handles no messages",
         [](cINQViewerWindowFactory* f, cIKRUnknown*, cIKRUnknown*, void** out) {
             return f->CreateViewerWindow(kViewerFactoryTestPlainClass, cIKRWinGen::kIID, out);
         }},
        {"a viewer class nobody registers",
         [](cINQViewerWindowFactory* f, cIKRUnknown*, cIKRUnknown*, void** out) {
             return f->CreateViewerWindow(kUnknownClass, cIKRWinGen::kIID, out);
         }},
        {"a window class nobody makes",
         [](cINQViewerWindowFactory* f, cIKRUnknown*, cIKRUnknown* v, void** out) {
             return f->WrapViewerInWindowOfClass(v, kUnknownClass, cIKRWinGen::kIID, out);
         }},
        {"a window that is no framed window",
         [](cINQViewerWindowFactory* f, cIKRUnknown*, cIKRUnknown* v, void** out) {
             // Asks for cIKRUnknown, which every COM object answers, so the refusal can only come
             // from the kind of window and not from the interface id.
             return f->WrapViewerInWindowOfClass(v, kTextControl, cIKRUnknown::kIID, out);
         }},
        {"an interface the window does not answer",
         [](cINQViewerWindowFactory* f, cIKRUnknown*, cIKRUnknown* v, void** out) {
             return f->WrapViewer(v, 0x7e57a0fe, out);
         }},
        {"no viewer",
         [](cINQViewerWindowFactory* f, cIKRUnknown*, cIKRUnknown*, void** out) {
             return f->WrapViewer(nullptr, cIKRWinGen::kIID, out);
         }},
    };
    for (const sViewerFactoryCase& c : cases) {
        // The out pointer starts at a local variable's address, so a call that clears it to null
        // shows up just as one that stores a window does.
        int marker = 0;
        void* out = &marker;
        EXPECT_FALSE(c.run(factory.Get(), plain.Get(), viewer.Get(), &out)) << c.what;
        EXPECT_EQ(out, static_cast<void*>(&marker)) << c.what;
    }

    // Without a control manager no window, and no viewer, is made.
    controls->Shutdown();
    ASSERT_TRUE(mFrameWork->RemoveSystemService(controls.Get()));
    // The cached service pointers must be cleared after the removal, or a lookup could still
    // answer with the control manager that was just taken out.
    KRResetCachedServices();
    int marker = 0;
    void* out = &marker;
    EXPECT_FALSE(factory->WrapViewer(viewer.Get(), cIKRWinGen::kIID, &out));
    EXPECT_FALSE(factory->CreateViewerWindow(kViewerFactoryTestViewerClass, cIKRWinGen::kIID, &out));
    EXPECT_EQ(out, static_cast<void*>(&marker));
    // The manager has been shut down and removed already, so the fixture's reference is dropped
    // here, before TearDown runs.
    controls.Reset();
}

}  // namespace
