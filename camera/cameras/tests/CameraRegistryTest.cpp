// The camera registry: camera types, the camera-script commands that make definitions,
// and the controllers made from them in a view.
#include "camera/NQCameraCOMDirector.h"
#include "camera/cameras/NQCameraController.h"
#include "camera/cameras/INQOrbitCameraController.h"
#include "camera/cameras/NQCameraRegistry.h"
#include "camera/cameras/NQSimpleCameraController.h"
#include "camera/cameras/tests/FakeView.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "framework/files/KRStringHash.h"
#include "framework/script/KRCommandError.h"
#include "framework/script/KRCommandFileParser.h"
#include "framework/script/KRCommandParser.h"
#include "framework/script/KRCommandParserCOMDirector.h"
#include "framework/com/KRSystemService.h"
#include "platform/Drives.h"
#include "camera/cameras/tests/FakeGameSetup.h"
#include "resdb/packagesets/INQGameSetupService.h"

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Radians in one degree. Scripts give angles in degrees while the definitions hold radians, and
// the checks compare floats exactly, so expected values are formed by the same kind of float
// product, as in 45 * kDegree.
constexpr float kDegree = 0.017453292f;
// Class id under which the fixture's own director makes CountingCamera. Tests tie it to the type
// name "Counting" before a script can use that name.
constexpr uint32_t kCountingCLSID = 0x7e57ca40;

// A controller that counts what the registry asks of it.
class CountingCamera final : public cNQCameraController {
public:
    // The counters are static because the registry creates the cameras through their class id and
    // the test never holds the pointer from the constructor. They therefore outlive each camera,
    // and SetUp must zero them for every test.
    static inline int made = 0;
    static inline int applied = 0;
    static inline int updated = 0;
    static inline int shutdowns = 0;
    CountingCamera() { ++made; }
    bool Shutdown() override {
        ++shutdowns;
        return cNQCameraController::Shutdown();
    }
    // Like the other overrides, this counts and then forwards, so the camera still does what its
    // base class does with the definition.
    void ApplyDefinition(const cNQCameraDefinition& definition) override {
        ++applied;
        cNQCameraController::ApplyDefinition(definition);
    }
    void Update(uint32_t elapsed, cIKRUnknown* viewer) override {
        ++updated;
        cNQCameraController::Update(elapsed, viewer);
    }
};

class CameraRegistry : public FrameWorkFixture {
protected:
    void SetUp() override {
        FrameWorkFixture::SetUp();
        ASSERT_TRUE(mFrameWork->GetCOM()->Init());
        // The director and the flag are static: SetUp runs once for each test, but the class must
        // be added only once in the process.
        static cKRCOMDirector testClasses(0x7e57ca41);
        static bool added = false;
        if (!added) {
            testClasses.AddClass(kCountingCLSID, [] {
                // The inner cast picks the base through which the cIKRUnknown pointer is reached,
                // here the camera controller interface.
                return static_cast<cIKRUnknown*>(static_cast<cINQCameraController*>(new CountingCamera));
            });
            added = true;
        }
        // Linking comes before KRCreateInstance, which needs the directors to turn a class id into
        // an object: the registry, the parsers and the counting camera.
        LinkDirectors({GetNQCameraCOMDirector(), KRGetCommandParserCOMDirector(), &testClasses});
        CountingCamera::made = CountingCamera::applied = CountingCamera::updated = CountingCamera::shutdowns = 0;
        ASSERT_TRUE(KRCreateInstance(cINQCameraRegistry::kCLSID, registry.Receive()));
        ASSERT_TRUE(registry->RegisterStandardCameraTypes());
        // The parser is initialised here, once, and then given the camera commands. The seven-type
        // test depends on this when it passes the parser on with SetParser(..., false).
        parser->Init(false);
        registry->RegisterCommands(parser.Get());
    }
    void TearDown() override {
        // The view holds references to its cameras and they refer back to the view. Clearing it
        // first breaks that cycle while the framework is still up.
        view->Clear();
        parser->Shutdown();
        FrameWorkFixture::TearDown();
    }
    // The tests need GetDefinitions, GetCameraTypes and FindCameraType of the concrete class. The
    // unchecked cast holds because SetUp makes the object by the class id of the registry.
    cNQCameraRegistry* Registry() { return static_cast<cNQCameraRegistry*>(registry.Get()); }
    const std::vector<cNQCameraDefinition>& Definitions() { return Registry()->GetDefinitions(); }
    // Runs the script; the error's text, or empty.
    std::string Run(const std::string& script) {
        // ParseBuffer takes a writable buffer, so the script is copied. The added zero ends the
        // text but is not counted in the length passed.
        std::vector<char> text(script.begin(), script.end());
        text.push_back(0);
        // A parse error arrives as an exception and is turned into its text. Commands that ran
        // before it keep their effect, so the definitions can still be inspected afterwards.
        try {
            parser->ParseBuffer(text.data(), uint32_t(script.size()), "cameras");
        } catch (const nKRCommandParser::cError& error) {
            return error.GetMessage();
        }
        return {};
    }

    cKRAutoRef<cINQCameraRegistry> registry;
    cKRAutoRef<cKRCommandParser> parser{new cKRCommandParser};
    cKRAutoRef<FakeView> view{new FakeView};
};

// Runs a table of scripts, each against an emptied registry. The check runs for failing scripts
// too, which pins down what a refused line leaves behind: after a bad "zoom 3 (10 20 30)" the
// earlier distances and index 1 remain.
TEST_F(CameraRegistry, ScriptsMakeDefinitions) {
    using tCheck = std::function<void(const std::vector<cNQCameraDefinition>&)>;
    // Makes a check for exactly one definition with these distances and this default index. The
    // values are captured by copy because the check runs after this call has returned, and the
    // size assertion guards the access to d[0].
    auto zooms = [](std::vector<float> distances, int32_t index) -> tCheck {
        return [=](const std::vector<cNQCameraDefinition>& d) {
            ASSERT_EQ(d.size(), 1u);
            EXPECT_EQ(d[0].zoomDistances, distances);
            EXPECT_EQ(d[0].defaultZoomIndex, index);
        };
    };
    auto count = [](size_t n) -> tCheck { return [=](const auto& d) { EXPECT_EQ(d.size(), n); }; };
    struct sCase {
        const char* script;
        const char* error;  // a part of the error's text; empty: none
        tCheck check;
    } cases[] = {
        {"camera x Live\nzoom 1 (10 20 30)\n", "", zooms({10, 20, 30}, 1)},
        {"camera x Live\nzoom 1 (10 20 30)\nzoom 3 (10 20 30)\n",
         "Default zoom index is higher than the number of zoom indices", zooms({10, 20, 30}, 1)},
        {"camera x Live\nzoom -1 (10)\n", "Default zoom index is higher", zooms({}, 0)},
        {"camera x Live\nfov (45 60)\n", "",
         [](const auto& d) { EXPECT_EQ(d[0].fieldsOfView, (std::vector<float>{45 * kDegree, 60 * kDegree})); }},
        {"camera x Live\nzoom 0 (1 2 3)\nfov (45 60)\n", "Must have the same number of fovs as distances", count(1)},
        {"camera x Live\nzoom 0 (5 6)\nclip (1 2) (100 200 300)\n", "Must have the same number of far clips",
         [](const auto& d) {
             // Two zoom distances admit two near clips, which are stored before the three far
             // clips are refused. The failing line thus leaves the near list filled and the far
             // list empty.
             EXPECT_EQ(d[0].nearClips, (std::vector<float>{1, 2}));
             EXPECT_TRUE(d[0].farClips.empty());
         }},
        {"camera x Spline\n", "Unknown camera type", count(0)},
        {"camera x live\n", "Unknown camera type", count(0)},
        {"camera x\nend\n", "Missing or invalid camera type specification", count(0)},
        {"camera x\ntype Nothing\nend\n", "Missing or invalid camera type specification", count(0)},
        {"camera x\ntype Animated\nend\n", "",
         [](const auto& d) { EXPECT_EQ(d[0].controllerClassId, cINQSimpleCameraController::kCLSID); }},
        {"camera x Live\nsetparam Foo 2\nsetparam foo 3\n", "",
         [](const auto& d) {
             // Parameters are keyed by a hash that ignores case, so "Foo" and "foo" share one
             // entry and the later value, 3, replaces 2.
             EXPECT_EQ(d[0].parameters, (std::map<uint32_t, float>{{KRHashString32("foo", false), 3.0f}}));
         }},
        {"zoom 0 (10)\n", "no camera defined", count(0)},
        {"camera x Live\nsmoothing 1\n", "Wrong number of arguments", count(1)},
        {"camera x Live\r\nzoom 0 (10 20)\r\norientation 1 (90 180)\r\nsmoothing 3 4\r\nconstrain 1 2 3 4\r\n", "",
         [](const auto& d) {
             // This script ends its lines with CR LF and must give the same kind of result as one
             // with LF alone. Distances stay as written, while orientations are turned into
             // radians.
             EXPECT_EQ(d[0].zoomDistances, (std::vector<float>{10, 20}));
             EXPECT_EQ(d[0].orientations, (std::vector<float>{90 * kDegree, 180 * kDegree}));
             EXPECT_EQ(d[0].defaultOrientationIndex, 1);
             // Index 1 is the second argument of "smoothing 3 4".
             EXPECT_EQ(d[0].smoothing[1], 4);
             EXPECT_EQ(d[0].constraint, (std::vector<float>{1, 2, 3, 4}));
         }},
    };
    for (const sCase& c : cases) {
        // Rows must not see each other's leftovers. The row that starts with "zoom" expects "no
        // camera defined", and rows that fail inside a camera block may leave the parser in the
        // middle of a command.
        registry->ClearDefinitions();
        parser->ResetParseState();
        SCOPED_TRACE(c.script);
        const std::string error = Run(c.script);
        // An empty expected text needs the exact comparison, since every string contains the empty
        // string and the substring check would accept any error.
        if (*c.error)
            EXPECT_THAT(error, ::testing::HasSubstr(c.error));
        else
            EXPECT_EQ(error, "");
        c.check(Definitions());
    }
}

// Type names are matched with regard to case. A second "Live" changes the class id and keeps the
// count at 7, while "live" is a new name and makes it 8.
TEST_F(CameraRegistry, RegisteringAKnownTypeReplacesItsClass) {
    ASSERT_EQ(Registry()->GetCameraTypes().size(), 7u);
    registry->RegisterCameraType("Live", 0x1234);
    ASSERT_EQ(Registry()->GetCameraTypes().size(), 7u);
    uint32_t classId = 0;
    EXPECT_TRUE(Registry()->FindCameraType("Live", &classId));
    EXPECT_EQ(classId, 0x1234u);
    registry->RegisterCameraType("live", 0x5678);
    EXPECT_EQ(Registry()->GetCameraTypes().size(), 8u);
}

// The second pass must reuse the camera that the view already holds: one object made and added,
// but its definition applied and the camera updated in both passes.
TEST_F(CameraRegistry, ApplyingTwiceMakesEachCameraOnceAndAppliesTwice) {
    registry->RegisterCameraType("Counting", kCountingCLSID);
    ASSERT_EQ(Run("camera one Counting\nsetparam speed 2\n"), "");
    registry->ApplyDefinitions(view.Get());
    registry->ApplyDefinitions(view.Get());
    EXPECT_EQ(CountingCamera::made, 1);
    EXPECT_EQ(view->added, 1);
    EXPECT_EQ(CountingCamera::applied, 2);
    EXPECT_EQ(CountingCamera::updated, 2);
    ASSERT_EQ(view->GetCameraCount(), 1);
    EXPECT_STREQ(view->GetCamera(0)->GetName(), "one");
    // The script wrote "speed"; finding "SPEED" shows that the lookup ignores case.
    EXPECT_TRUE(view->GetCamera(0)->HasParameter("SPEED"));
}

// ShutdownCameras finds the view through the game set-up service, not through the earlier
// ApplyDefinitions call. The count therefore stays 0 until the service is added and then becomes
// 2, one for each camera.
TEST_F(CameraRegistry, ShutdownCamerasShutsDownEveryCameraOfTheGamesView) {
    registry->RegisterCameraType("Counting", kCountingCLSID);
    ASSERT_EQ(Run("camera one Counting\ncamera two Counting\n"), "");
    registry->ApplyDefinitions(view.Get());
    // Without the set-up service there is no game view: nothing to shut down.
    EXPECT_TRUE(registry->ShutdownCameras());
    EXPECT_EQ(CountingCamera::shutdowns, 0);
    ASSERT_TRUE(mFrameWork->AddSystemService(new cFakeGameSetup(view.Get(), nullptr)));
    EXPECT_TRUE(registry->ShutdownCameras());
    EXPECT_EQ(CountingCamera::shutdowns, 2);
}

// Parses a script file through the file parser and follows it to the end: definitions in file
// order, then one camera in the view for each definition.
TEST_F(CameraRegistry, TheSevenTypeScriptMakesSevenDefinitionsAndTheAnimatedCamera) {
    cKRAutoRef<cIKRCommandFileParser> files;
    ASSERT_TRUE(KRCreateInstance(cKRCommandFileParser::kCLSID, files.Receive()));
    ASSERT_TRUE(files->Init());
    // The parser is initialised already, so it keeps the camera commands.
    files->SetParser(parser.Get(), false);
    const std::string path = platform::ProgramPathFromHostPath(KR_TEST_DATA_DIR "/cameras.txt");
    files->AddFile(path.c_str(), cIKRCommandFileParser::kFileRequired);
    ASSERT_TRUE(files->ParseFiles());

    const auto& definitions = Definitions();
    ASSERT_EQ(definitions.size(), 7u);
    const char* names[] = {"SmoothZums1", "Neighborhood", "Live", "Build", "Mouse", "Maya", "Animated"};
    // The order matters, because the indices used below, such as 4 for "Mouse", refer to this
    // list.
    for (size_t i = 0; i < 7; ++i) EXPECT_STREQ(definitions[i].name.CStr(), names[i]);
    const cNQCameraDefinition& first = definitions[0];
    EXPECT_EQ(first.controllerClassId, cNQCameraRegistry::kOrbitCLSID);
    EXPECT_EQ(first.fieldsOfView, (std::vector<float>{45 * kDegree, 45 * kDegree, 50 * kDegree, 55 * kDegree}));
    EXPECT_EQ(first.minPitches, (std::vector<float>{0.2f, 0.2f, 0.3f, 0.4f}));
    EXPECT_EQ(first.orientations[1], 135 * kDegree);
    EXPECT_EQ(first.defaultZoomIndex, 2);
    EXPECT_EQ(first.slope, 0.5f);
    EXPECT_EQ(first.wheel, 1.5f);
    // The key is hashed without regard to case, so the lower-case spelling finds the parameter
    // however the script writes it.
    EXPECT_EQ(first.parameters.at(KRHashString32("keyboardrotationspeed", false)), 2.0f);
    EXPECT_EQ(definitions[4].controllerClassId, cNQCameraRegistry::kFramingCLSID);
    EXPECT_EQ(definitions[5].controllerClassId, cNQCameraRegistry::kFraming2CLSID);

    // Every type's class is registered: each definition makes its camera.
    registry->ApplyDefinitions(view.Get());
    ASSERT_EQ(view->GetCameraCount(), 7);
    for (int32_t i = 0; i < 7; ++i) EXPECT_STREQ(view->GetCamera(i)->GetName(), names[i]);
    // The view's search ignores case, and 6 is the last of the indices 0 to 6.
    EXPECT_EQ(view->FindCamera("ANIMATED"), 6);
    cKRAutoRef<cINQOrbitCameraController> live;
    // Index 2 is "Live". Asking for the orbit interface shows that the type name led to an orbit
    // camera and not just to some controller.
    ASSERT_TRUE(view->GetCamera(2)->QueryInterface(cINQOrbitCameraController::kIID, live.ReceiveVoid()));
    EXPECT_EQ(live->GetZoomLevelCount(), 3);
    // The file parser goes first, while the parser it was lent is still initialised. TearDown
    // shuts that one down afterwards.
    files->Shutdown();
}

}  // namespace
