// The font system: registered files and folders, face matching, aliases, shared fonts and
// the settings fonts inherit.
#include "FontTestSupport.h"

#include "fonts/IKRFontSystem.h"
#include "fonts/KRFontRenderer.h"
#include "fonts/KRFontSystem.h"
#include "framework/com/KRServiceLookups.h"
#include "platform/tests/EnvironmentOverride.h"

#include <filesystem>

using namespace fonttest;

namespace {

namespace fs = std::filesystem;

// Runs the font system on real font files and checks which file or object each request gets.
// MakeFontFolder fills a temporary folder, RegisterFolder hands it to the system, and Faces and
// Pick turn the answers into values that are easy to compare. Fonts come back from the create
// calls with a reference for the caller, which the tests either give to an auto reference with
// Adopt or count down by hand. The last fixture adds a made-up Windows prefix, for paths that are
// looked up in its Fonts folder.
inline const std::string kDejaVuSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";

// A comparable copy of a face record. The defaulted equality covers all three fields, so a whole
// face list can be checked in one assertion.
struct FaceRow {
    std::string face;
    int32_t style;
    int32_t pitch;
    bool operator==(const FaceRow&) const = default;
};

// GoogleTest finds this printer through the argument's namespace, so it has to stay in the same
// namespace as FaceRow.
void PrintTo(const FaceRow& row, std::ostream* out) { *out << "{" << row.face << ", " << row.style << ", " << row.pitch << "}"; }

class FontSystemTest : public FontFixture {
protected:
    void SetUp() override {
        FontFixture::SetUp();
        ASSERT_TRUE(KRCreateInstance(cKRFontSystem::kCLSID, mSystem.Receive()));
        ASSERT_TRUE(mSystem->Init());
    }
    void TearDown() override {
        // The system is let go while the base fixture is still set up. Left to the member's
        // destructor, this would happen only after TearDown.
        mSystem.Reset();
        FontFixture::TearDown();
    }

    // A folder of Debian's fonts under names of our own (one with an upper-case
    // extension), a damaged font and a file that is no font.
    void MakeFontFolder() {
        // The names sort as Mono, Sans, SansBold, Serif. The expected face list and the tie
        // between Sans and Serif depend on that order, so renaming a file can change the results.
        fs::copy_file(kDejaVuSansMono, mFolder.HostPath("Mono.ttf"));
        fs::copy_file(kDejaVuSans, mFolder.HostPath("Sans.ttf"));
        fs::copy_file(kDejaVuSansBold, mFolder.HostPath("SansBold.TTF"));
        fs::copy_file(kDejaVuSerif, mFolder.HostPath("Serif.ttf"));
        WriteHostFile(mFolder.HostPath("Broken.ttf"), Bytes(300, 0x41));
        WriteHostFile(mFolder.HostPath("notes.txt"), Bytes(10, 0x41));
    }
    std::string Path(const std::string& name) const { return mFolder.Program(name); }
    uint32_t RegisterFolder() { return mSystem->RegisterFontFolder(mFolder.Program().c_str()); }

    std::vector<FaceRow> Faces() {
        // The first call only asks for the count. The spare record keeps the array from being
        // empty when no face is registered, and the second call's result sets the final length.
        std::vector<sKRFontFaceRecord> records(mSystem->GetFaceList(nullptr, 0) + 1);
        records.resize(mSystem->GetFaceList(records.data(), uint32_t(records.size())));
        std::vector<FaceRow> rows;
        for (const auto& r : records) rows.push_back({r.faceName, r.styleBits, r.pitch});
        return rows;
    }
    static std::string PathOf(cIKRFont* font) {
        cKRString path;
        font->GetPath(path);
        return path.ToStdString();
    }
    // The file name of the font's path.
    static std::string FileOf(cIKRFont* font) {
        std::string path = PathOf(font);
        // Without a backslash find_last_of returns npos, and npos + 1 wraps to 0, so the whole
        // path comes back.
        return path.substr(path.find_last_of('\\') + 1);
    }
    // The file a request picks (empty when none); the font is let go again.
    std::string Pick(const char* faces, int32_t pitch, uint32_t style) {
        cKRAutoRef<cIKRFont> font;
        // The request is unshared, so a pick leaves no font behind in the registry and does not
        // disturb later counts.
        font.Adopt(mSystem->CreateFont(faces, pitch, 12, style, false));
        return font ? FileOf(font) : std::string();
    }

    TempFolder mFolder;
    cKRAutoRef<cIKRFontSystem> mSystem;
};

TEST_F(FontSystemTest, AFolderScanFindsUpperCaseExtensionsAndSkipsWhatIsNoFont) {
    MakeFontFolder();
    // Six files are in the folder, but Broken.ttf and notes.txt do not count.
    EXPECT_EQ(RegisterFolder(), 4u);
    // In path order: face, style bits, pitch.
    const std::vector<FaceRow> expected = {
        {"DejaVu Sans Mono", 0, 2}, {"DejaVu Sans", 0, 1}, {"DejaVu Sans", 1, 1}, {"DejaVu Serif", 0, 1}};
    EXPECT_EQ(Faces(), expected);
    sKRFontFaceRecord one[1];
    // The result is capped by the room given: one record although four faces are registered.
    EXPECT_EQ(mSystem->GetFaceList(one, 1), 1u);
    EXPECT_STREQ(one[0].faceName, "DejaVu Sans Mono");

    // Registered paths are not registered again, whatever the file holds by now.
    WriteHostFile(mFolder.HostPath("Sans.ttf"), Bytes(300, 0));
    EXPECT_FALSE(mSystem->RegisterFontFile(Path("Sans.ttf").c_str()));
    EXPECT_EQ(RegisterFolder(), 0u);
    EXPECT_FALSE(mSystem->RegisterFontFile(Path("missing.ttf").c_str()));
    EXPECT_FALSE(mSystem->RegisterFontFile(Path("Broken.ttf").c_str()));
    // None of the refused calls added a face, and the overwritten Sans.ttf keeps the one it was
    // registered with.
    EXPECT_EQ(Faces().size(), 4u);

    // Names match in any case, and pitch 0 accepts this face of pitch 1.
    EXPECT_TRUE(mSystem->HasFace("dejavu SANS", 0, 1));
    // 0x1D is binary 11101. Masked to bold (1) and italic (2) it leaves 1, which the bold file
    // satisfies.
    EXPECT_TRUE(mSystem->HasFace("DejaVu Sans", 0, 0x1D));  // only bold and italic count
    EXPECT_FALSE(mSystem->HasFace("DejaVu Serif", 0, 1));
    // The whole name must match; the start of a registered name is not enough.
    EXPECT_FALSE(mSystem->HasFace("DejaVu", 0, 0));
}

TEST_F(FontSystemTest, RequestsPickByNameOrderStyleAndPitchWithTiesInPathOrder) {
    EXPECT_EQ(Pick("DejaVu Sans", 1, 0), "");  // nothing registered
    MakeFontFolder();
    RegisterFolder();
    // The order of names in the request beats path order: Serif.ttf is last in the folder but is
    // named first.
    EXPECT_EQ(Pick("DejaVu Serif, DejaVu Sans", 1, 0), "Serif.ttf");
    // A name that matches no face is passed over, and the next one in the list decides.
    EXPECT_EQ(Pick("Unknown, DejaVu Sans", 1, 1), "SansBold.TTF");
    EXPECT_EQ(Pick("DejaVu Sans", 1, 2), "Sans.ttf");       // regular lacks italic: 8; bold has more: 16
    // A matching name outweighs style, so SansBold.TTF does not win although it is bold.
    EXPECT_EQ(Pick("DejaVu Serif", 1, 1), "Serif.ttf");     // the named face in the wrong style
    EXPECT_EQ(Pick("Unknown", 1, 1), "SansBold.TTF");       // only the style decides
    // With no name and a regular style, pitch 2 singles out the monospaced file.
    EXPECT_EQ(Pick("", 2, 0), "Mono.ttf");
    EXPECT_EQ(Pick("", 1, 0), "Sans.ttf");                  // ties with Serif.ttf: the first path wins

    cKRAutoRef<cIKRFont> font;
    font.Adopt(mSystem->CreateDefaultFont(2, 15, 0, 0x123456, false));
    ASSERT_TRUE(font);
    EXPECT_EQ(FileOf(font), "Mono.ttf");
    EXPECT_EQ(font->GetSize(), 15u);
    EXPECT_EQ(font->GetTextColor(), 0x123456u);
}

TEST_F(FontSystemTest, SharedRequestsReturnOneObject) {
    MakeFontFolder();
    RegisterFolder();
    // A size of 0 is refused, even for a registered file.
    EXPECT_EQ(mSystem->CreateFontFromFile(Path("Sans.ttf").c_str(), 0, 0, true), nullptr);
    // A raw pointer is kept on purpose: each of the three matching requests adds a reference that
    // is given back by hand below.
    cIKRFont* first = mSystem->CreateFont("DejaVu Sans", 1, 14, 0, true);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(mSystem->CreateFont("dejavu sans", 1, 14, 0, true), first);
    // A request by path finds the same object as one by face name, because both lead to the same
    // file, size and style.
    EXPECT_EQ(mSystem->CreateFontFromFile(Path("Sans.ttf").c_str(), 14, 0, true), first);
    EXPECT_EQ(mSystem->GetFonts(nullptr, 0), 1u);

    // Another size or style value, or an unshared request, gives another object.
    cKRAutoRef<cIKRFont> bigger, underlined, own;
    bigger.Adopt(mSystem->CreateFont("DejaVu Sans", 1, 15, 0, true));
    underlined.Adopt(mSystem->CreateFont("DejaVu Sans", 1, 14, 4, true));
    own.Adopt(mSystem->CreateFont("DejaVu Sans", 1, 14, 0, false));
    for (cIKRFont* other : {bigger.Get(), underlined.Get(), own.Get()}) {
        ASSERT_NE(other, nullptr);
        EXPECT_NE(other, first);
    }
    // Only first, bigger and underlined count; the unshared font is not in the registry.
    EXPECT_EQ(mSystem->GetFonts(nullptr, 0), 3u);
    // GetFonts hands out plain pointers and adds no reference. The counts below show it: the first
    // release goes from 4 to 3 in spite of the two listings.
    cIKRFont* held[4] = {};
    EXPECT_EQ(mSystem->GetFonts(held, 4), 3u);
    EXPECT_EQ(mSystem->GetFonts(held, 2), 2u);

    // Three callers and the registry hold the first font: the last caller's release
    // lets the registry go of it too.
    EXPECT_EQ(mSystem->ReleaseFont(first), 3u);
    EXPECT_EQ(mSystem->ReleaseFont(first), 2u);
    // This release leaves only the registry's reference, which is dropped as well, so the result
    // goes from 2 straight to 0. The pointer must not be used afterwards.
    EXPECT_EQ(mSystem->ReleaseFont(first), 0u);
    EXPECT_EQ(mSystem->GetFonts(nullptr, 0), 2u);
    // For a font outside the registry ReleaseFont returns 0 and drops nothing, so the auto
    // reference still has its own reference to give back.
    EXPECT_EQ(mSystem->ReleaseFont(own), 0u);  // not the registry's: the caller still holds it
    EXPECT_EQ(own->GetSize(), 14u);
}

TEST_F(FontSystemTest, FontsMadeElsewhereAreSharedOncePerSize) {
    cKRAutoRef<cIKRFont> font = OpenFont(kDejaVuSans, 13);
    ASSERT_TRUE(font);
    EXPECT_FALSE(mSystem->AddFont(nullptr));
    EXPECT_TRUE(mSystem->AddFont(font));
    // Adding a font also registers its face, without any call to RegisterFontFile.
    EXPECT_EQ(Faces(), (std::vector<FaceRow>{{"DejaVu Sans", 0, 1}}));
    // This is a separate object, but its file and size match the font already added, so it is
    // turned away.
    cKRAutoRef<cIKRFont> same = OpenFont(kDejaVuSans, 13);
    EXPECT_FALSE(mSystem->AddFont(same));
    cKRAutoRef<cIKRFont> shared;
    shared.Adopt(mSystem->CreateFont("DejaVu Sans", 1, 13, 0, true));
    EXPECT_EQ(shared.Get(), font.Get());
}

TEST_F(FontSystemTest, AnAliasStandsInOnlyWhileTheAskedFaceIsAbsent) {
    MakeFontFolder();
    RegisterFolder();
    // The first argument is the face that stands in, the second the name it answers to.
    EXPECT_TRUE(mSystem->AddFaceAlias("DejaVu Serif", "Arial"));
    EXPECT_TRUE(mSystem->AddFaceAlias("DejaVu Serif", "DejaVu Sans"));
    EXPECT_TRUE(mSystem->AddFaceAlias("DejaVu Serif", "Arial"));  // duplicates are kept
    EXPECT_EQ(Pick("ARIAL", 1, 0), "Serif.ttf");
    // The alias for this name is ignored because the face itself is registered.
    EXPECT_EQ(Pick("DejaVu Sans", 1, 0), "Sans.ttf");

    cKRString a, b, c, d;
    // A null slot uses up its alias without storing it: the second alias falls on slot 1 and is
    // lost, the third goes to c, and d stays empty because there are only three.
    cIKRString* out[5] = {&a, nullptr, &c, &d, nullptr};
    EXPECT_EQ(mSystem->GetFaceAliases("DejaVu Serif", out, 5), 3u);
    EXPECT_STREQ(a.CStr(), "Arial");
    EXPECT_STREQ(c.CStr(), "Arial");
    EXPECT_TRUE(d.IsEmpty());
    EXPECT_EQ(mSystem->GetFaceAliases("DejaVu Serif", out, 1), 1u);
    EXPECT_EQ(mSystem->GetFaceAliases("Nothing", out, 5), 0u);
    cKRString resolved;
    EXPECT_TRUE(mSystem->ResolveAlias("DejaVu Serif", &resolved));
    // The result is the first alias that is itself a registered face: Arial is not, so the second
    // one is returned.
    EXPECT_STREQ(resolved.CStr(), "DejaVu Sans");
    EXPECT_FALSE(mSystem->ResolveAlias("Nothing", &resolved));

    // Once the face is gone, the alias stands in for it.
    EXPECT_FALSE(mSystem->UnregisterFace("DEJAVU SANS"));
    EXPECT_EQ(Faces(), (std::vector<FaceRow>{{"DejaVu Sans Mono", 0, 2}, {"DejaVu Serif", 0, 1}}));
    EXPECT_EQ(Pick("DejaVu Sans", 1, 0), "Serif.ttf");
    // Neither Arial nor DejaVu Sans is registered now, so no alias resolves.
    EXPECT_FALSE(mSystem->ResolveAlias("DejaVu Serif", &resolved));
}

TEST_F(FontSystemTest, FontsInheritEncodingRendererAndRenderModeBySize) {
    cKRAutoRef<cIKRFontRenderer> renderer;
    ASSERT_TRUE(KRCreateInstance(cKRFontRenderer::kCLSID, renderer.Receive()));
    mSystem->SetRenderer(renderer);
    mSystem->SetDefaultTextEncoding(16);
    mSystem->SetDefaultRenderMode(3);
    const std::string path = Program(kDejaVuSans);
    // Makes a new unshared font on each call, so each reading reflects the settings of that
    // moment. A font that cannot be made yields -1, which matches none of the expected modes.
    auto modeAt = [&](uint32_t size) {
        cKRAutoRef<cIKRFont> font;
        font.Adopt(mSystem->CreateFontFromFile(path.c_str(), size, 0, false));
        return font ? font->GetRenderMode() : -1;
    };
    {
        cKRAutoRef<cIKRFont> font;
        font.Adopt(mSystem->CreateFontFromFile(path.c_str(), 12, 0, false));
        ASSERT_TRUE(font);
        int32_t encoding = 0;
        font->GetTextEncoding(&encoding);
        EXPECT_EQ(encoding, 16);
        EXPECT_EQ(font->GetRenderer(), renderer.Get());
    }
    EXPECT_EQ(modeAt(12), 3);
    // A null path sets the range for all files, and both ends belong to it: 10 and 14 give mode 1,
    // while 15 falls back to the default 3.
    mSystem->SetMonochromeSizeRange(10, 14, nullptr);
    EXPECT_EQ(modeAt(10), 1);
    EXPECT_EQ(modeAt(14), 1);
    EXPECT_EQ(modeAt(15), 3);
    // The general range has to go first, so that the checks below see only the file's own range.
    mSystem->SetMonochromeSizeRange(0, 0, nullptr);

    // A file's range: the first one stays, min >= max removes it.
    mSystem->SetMonochromeSizeRange(18, 24, path.c_str());
    mSystem->SetMonochromeSizeRange(30, 40, path.c_str());
    EXPECT_EQ(modeAt(20), 1);
    // Size 35 lies only in the second range, which was ignored, so the default mode applies.
    EXPECT_EQ(modeAt(35), 3);
    mSystem->SetMonochromeSizeRange(5, 5, path.c_str());
    EXPECT_EQ(modeAt(20), 3);
    // Without a default mode the font keeps its own.
    mSystem->SetDefaultRenderMode(0);
    EXPECT_EQ(modeAt(20), 1);
}

TEST_F(FontSystemTest, ShutdownLetsGoOfTheRegistryWhileHoldersKeepTheirFonts) {
    MakeFontFolder();
    RegisterFolder();
    mSystem->AddFaceAlias("DejaVu Sans", "Arial");
    cKRAutoRef<cIKRFont> held;
    held.Adopt(mSystem->CreateFont("DejaVu Sans", 1, 12, 0, true));
    ASSERT_TRUE(held);
    EXPECT_TRUE(mSystem->Shutdown());
    EXPECT_EQ(mSystem->GetFaceList(nullptr, 0), 0u);
    EXPECT_EQ(mSystem->GetFonts(nullptr, 0), 0u);
    // The output array may be null here even with room for four, since no alias is left to store.
    EXPECT_EQ(mSystem->GetFaceAliases("DejaVu Sans", nullptr, 4), 0u);
    EXPECT_EQ(held->GetSize(), 12u);
    // The count reaches 0, so Shutdown had already given up the registry's reference.
    EXPECT_EQ(held->Release(), 0u);
    // The reference was released by hand above, so the auto reference must forget the pointer or
    // it would release the font a second time.
    held.Detach();
    EXPECT_TRUE(mSystem->Init());
    // The count is 4 again, not 0 as in a repeated scan, because Shutdown also forgot the
    // registered paths.
    EXPECT_EQ(RegisterFolder(), 4u);  // the file patterns are kept
}

TEST_F(FontSystemTest, ASystemNeverStartedStillLetsGoOfItsFontsWhenDestroyed) {
    cIKRFontSystem* unstarted = nullptr;
    ASSERT_TRUE(KRCreateInstance(cKRFontSystem::kCLSID, &unstarted));
    // The shared font has two references, the caller's and the registry's, although Init was never
    // called.
    cIKRFont* font = unstarted->CreateFontFromFile(Program(kDejaVuSans).c_str(), 12, 0, true);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(unstarted->Release(), 0u);
    EXPECT_EQ(font->Release(), 0u);  // the registry's reference went with the system
}

// A Windows prefix with a "Fonts" folder, made in a temporary folder.
class PrefixFontsTest : public FontSystemTest {
protected:
    void SetUp() override {
        // The base SetUp has already called Init before WINEPREFIX is set, so these tests need the
        // prefix to be looked up when a folder or file is requested.
        FontSystemTest::SetUp();
        fs::create_directories(mPrefix.HostPath("dosdevices"));
        fs::create_directories(mPrefix.HostPath("drive_c/windows/Fonts"));
        // A relative link target is resolved from the folder that holds the link, so ../drive_c
        // leads from dosdevices to the drive folder beside it.
        fs::create_directory_symlink("../drive_c", mPrefix.HostPath("dosdevices/c:"));
        mEnvironment.Set("WINEPREFIX", mPrefix.Host().c_str());
    }
    TempFolder mPrefix;
    EnvironmentOverride mEnvironment;
};

TEST_F(PrefixFontsTest, TheEmptyFolderAndRelativePathsMeanThePrefixsFontsFolder) {
    fs::copy_file(kDejaVuSans, mPrefix.HostPath("drive_c/windows/Fonts/DEJAVU.TTF"));
    EXPECT_EQ(mSystem->RegisterFontFolder(""), 1u);
    EXPECT_EQ(Faces(), (std::vector<FaceRow>{{"DejaVu Sans", 0, 1}}));
    cKRAutoRef<cIKRFont> font;
    // A bare file name is taken relative to the prefix's Fonts folder, and the font then reports
    // the full Windows path.
    font.Adopt(mSystem->CreateFontFromFile("DEJAVU.TTF", 12, 0, false));
    ASSERT_TRUE(font);
    EXPECT_EQ(PathOf(font), "C:\\windows\\Fonts\\DEJAVU.TTF");
    // Without a Windows directory there is no folder to scan.
    mEnvironment.Set("WINEPREFIX", mPrefix.HostPath("missing").c_str());
    // HOME is pointed away as well, because Wine's default prefix lies under the home folder and
    // could otherwise be found there.
    mEnvironment.Set("HOME", mPrefix.HostPath("missing").c_str());
    // Emptying the registry makes sure that the file registered above cannot answer the requests
    // below.
    mSystem->Shutdown();
    EXPECT_EQ(mSystem->RegisterFontFolder(""), 0u);
    EXPECT_EQ(mSystem->CreateFontFromFile("DEJAVU.TTF", 12, 0, false), nullptr);
}

}  // namespace
