/*
 * Runs the package writer and reader on real files in a temporary folder. A test gets its package
 * either from mWriter or from Package, which joins the parts by hand so that unusual and damaged
 * manifests can be fed in. The layout is an 18-byte banner, a 32-bit little-endian header size,
 * the XML manifest and then the packed files' bytes. Reader attaches a new reader to a path, and
 * the tests then query or extract and look at what is left on disk.
 */
#include "content/NQPackFileReader.h"
#include "content/NQPackFileWriter.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "framework/files/KRByteOrder.h"
#include "framework/readers/KRXMLReader.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using tWords = std::array<uint32_t, 4>;

// Gives each test its own folder and a new writer with nothing added. Readers are made on demand,
// since many tests need several, each with its own package.
class PackFileTest : public FrameWorkFixture {
protected:
    void SetUp() override {
        FrameWorkFixture::SetUp();
        // The XML module's classes, found through the component system.
        LinkDirectors({KRGetXMLReaderCOMDirector()});
        // Adopt takes the pointer as it is, so the AddRef after it counts the reference that the
        // smart pointer holds. Reader follows the same pattern.
        mWriter.Adopt(static_cast<cINQPackFileWriter*>(cNQPackFileWriter::Create()));
        mWriter->AddRef();
    }

    // Only sets the path and ignores the result, so a missing or damaged package shows up in the
    // first query on the returned reader.
    cKRAutoRef<cINQPackFileReader> Reader(const std::string& path) {
        cKRAutoRef<cINQPackFileReader> reader;
        reader.Adopt(static_cast<cINQPackFileReader*>(cNQPackFileReader::Create()));
        reader->AddRef();
        reader->SetInputPath(cKRString(path.c_str()));
        return reader;
    }

    // Writes through the host path but returns the program path, which is the form the reader and
    // writer take. The temporary stream is closed at the end of its statement, so the bytes are on
    // disk before the path is handed out. An existing file of that name is replaced.
    std::string Source(const std::string& name, const std::string& bytes) {
        std::ofstream(mFolder.HostPath(name), std::ios::binary) << bytes;
        return mFolder.Program(name);
    }
    // A file that cannot be opened reads as an empty string, so a comparison with non-empty text
    // also proves that the file exists.
    std::string HostText(const std::string& name) const {
        std::ifstream in(mFolder.HostPath(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // A package made of banner, header size and the given manifest and data.
    std::string Package(const std::string& name, const std::string& manifest, const std::string& data,
                        int64_t headerSizeDelta = 0) {
        uint8_t size[4];
        // The size counts from the start of the file: 18 banner bytes, these 4 bytes and the
        // manifest. A non-zero delta makes the stored size disagree with the real one.
        KRWriteLE32(size, uint32_t(22 + manifest.size() + headerSizeDelta));
        return Source(name, std::string(kNQPackBanner) + std::string(reinterpret_cast<char*>(size), 4) + manifest + data);
    }

    TempFolder mFolder;
    cKRAutoRef<cINQPackFileWriter> mWriter;
};

// The zero word and the words with their top bit set would show up a conversion that drops leading
// zeros or treats words as signed.
constexpr tWords kFirst{0x01234567, 0x89abcdef, 0x00000000, 0xfedcba98};
constexpr tWords kSecond{1, 2, 3, 4};

TEST_F(PackFileTest, WrittenPackageReadsBackAndExtracts) {
    // The explicit length keeps the zero byte and the two bytes after it; built from the literal
    // alone, the string would stop after 12 characters.
    const std::string object = std::string("object bytes\0\x01\xff", 15);
    // Longer than 65535, so a length or offset cut to 16 bits would spoil the extracted copy.
    const std::string skin(70000, 's');
    // A path without an extension gets .Zums2Pack added, while one that has an extension, such as
    // Other.bin in the next test, is kept. The folder need not exist at this point.
    ASSERT_TRUE(mWriter->SetOutputPath(cKRString(mFolder.Program("Out\\Bundle").c_str())));
    EXPECT_EQ(mWriter->GetOutputPath().View(), mFolder.Program("Out\\Bundle.Zums2Pack"));
    std::filesystem::create_directories(mFolder.HostPath("Out"));
    ASSERT_TRUE(mWriter->AddRequiredPack(cKRString("First Pack")));
    EXPECT_FALSE(mWriter->AddRequiredPack(cKRString("")));
    // The text is split at commas and empty parts are kept, so this makes three versions with an
    // empty one at index 1.
    ASSERT_TRUE(mWriter->SetGameVersion(cKRString("1.0,,2.0")));
    ASSERT_TRUE(mWriter->AddFile(cKRString("Object"), cKRString(Source("Chair.package", object).c_str()), kFirst.data(),
                                 cKRString("3"), cKRString("A <chair> & \"more\" ]]> end")));
    ASSERT_TRUE(mWriter->AddFile(cKRString("Skin"), cKRString(Source("Skin.package", skin).c_str()), kSecond.data(),
                                 cKRString("1"), cKRString("")));
    // An empty type and a missing source file are both refused, and neither leaves an entry
    // behind: the reader later counts two files.
    EXPECT_FALSE(mWriter->AddFile(cKRString(""), cKRString(mFolder.Program("Skin.package").c_str()), kSecond.data(),
                                  cKRString(""), cKRString("")));
    EXPECT_FALSE(mWriter->AddFile(cKRString("Skin"), cKRString(mFolder.Program("Missing").c_str()), kSecond.data(),
                                  cKRString(""), cKRString("")));
    // The checksum words select the file that the text belongs to. Words that match no added file
    // make the call fail, as shown below with unknown.
    ASSERT_TRUE(mWriter->AddLocaleText(kFirst.data(), cKRString("Deutsch"), cKRString("Ein Stuhl")));
    ASSERT_TRUE(mWriter->AddLocaleText(kFirst.data(), cKRString("Castellano"), cKRString("Una silla")));
    const tWords unknown{9, 9, 9, 9};
    EXPECT_FALSE(mWriter->AddLocaleText(unknown.data(), cKRString("Deutsch"), cKRString("x")));
    ASSERT_TRUE(mWriter->Write(false));
    EXPECT_FALSE(mWriter->Write(false));  // the package exists now
    EXPECT_TRUE(mWriter->Write(true));

    auto reader = Reader(mFolder.Program("Out\\Bundle.Zums2Pack"));
    // With a language set, GetFileInfo returns the matching locale text in place of the
    // description. The second reader, plain, sets none and gets the description.
    ASSERT_TRUE(reader->SetLanguage(cKRString("Deutsch")));
    uint32_t count = 0;
    ASSERT_TRUE(reader->GetFileCount(count));
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(reader->GetType().View(), "assets");
    cKRString name, type, description, version;
    int32_t length = 0;
    bool hasChecksum = false;
    uint32_t words[4];
    ASSERT_TRUE(reader->GetFileInfo(0, name, length, type, description, hasChecksum, words, version));
    EXPECT_EQ(name.View(), "Chair.package");
    EXPECT_EQ(length, 15);
    EXPECT_EQ(type.View(), "Object");
    EXPECT_EQ(description.View(), "Ein Stuhl");
    EXPECT_TRUE(hasChecksum);
    EXPECT_EQ((tWords{words[0], words[1], words[2], words[3]}), kFirst);
    EXPECT_EQ(version.View(), "3");
    // Valid indexes are 0 and 1, so an index equal to the count is refused.
    EXPECT_FALSE(reader->GetFileInfo(2, name, length, type, description, hasChecksum, words, version));
    ASSERT_TRUE(reader->GetRequiredPackCount(count));
    EXPECT_EQ(count, 1u);
    ASSERT_TRUE(reader->GetRequiredPack(0, name));
    EXPECT_EQ(name.View(), "First Pack");
    ASSERT_TRUE(reader->GetGameVersionCount(count));
    ASSERT_EQ(count, 3u);
    ASSERT_TRUE(reader->GetGameVersion(1, version));
    EXPECT_EQ(version.View(), "");

    // Without a language, the escaped description comes back as written.
    auto plain = Reader(mFolder.Program("Out\\Bundle.Zums2Pack"));
    ASSERT_TRUE(plain->GetFileInfo(0, name, length, type, description, hasChecksum, words, version));
    EXPECT_EQ(description.View(), "A <chair> & \"more\" ]]> end");

    std::filesystem::create_directories(mFolder.HostPath("Objects"));
    std::filesystem::create_directories(mFolder.HostPath("Skins"));
    ASSERT_TRUE(reader->SetDestination(cKRString("Object"), cKRString((mFolder.Program("Objects") + "\\").c_str())));
    // A destination folder must already exist; the reader refuses it rather than creating it.
    EXPECT_FALSE(reader->SetDestination(cKRString("Skin"), cKRString(mFolder.Program("Nowhere\\").c_str())));
    EXPECT_FALSE(reader->ExtractAll());  // no folder for skins: nothing is written
    // The folder for Object was already set, so extraction that checked each file only when its
    // turn came would have left Chair.package here. Destinations have to be checked for the whole
    // package before the first write.
    EXPECT_FALSE(std::filesystem::exists(mFolder.HostPath("Objects/Chair.package")));
    ASSERT_TRUE(reader->SetDestination(cKRString("Skin"), cKRString((mFolder.Program("Skins") + "\\").c_str())));
    ASSERT_TRUE(reader->ExtractAll());
    EXPECT_EQ(HostText("Objects/Chair.package"), object);
    EXPECT_EQ(HostText("Skins/Skin.package"), skin);

    // The header alone is a file of its own.
    ASSERT_TRUE(reader->WriteHeader(cKRString(mFolder.Program("header.bin").c_str())));
    const std::string header = HostText("header.bin");
    EXPECT_EQ(header.substr(0, 18), kNQPackBanner);
    // The size field follows the 18 banner bytes and includes the banner and itself, so it equals
    // the length of the header file.
    EXPECT_EQ(header.size(), KRReadLE32(reinterpret_cast<const uint8_t*>(header.data() + 18)));
}

TEST_F(PackFileTest, WriteWithoutOverwriteLeavesAnExistingFile) {
    Source("Taken.Zums2Pack", "keep me");
    // Naming an existing file is accepted here; the refusal comes only from Write(false).
    ASSERT_TRUE(mWriter->SetOutputPath(cKRString(mFolder.Program("Taken.Zums2Pack").c_str())));
    ASSERT_TRUE(mWriter->AddFile(cKRString("Object"), cKRString(Source("a.package", "abc").c_str()), kFirst.data(),
                                 cKRString("1"), cKRString("d")));
    EXPECT_FALSE(mWriter->Write(false));
    EXPECT_EQ(HostText("Taken.Zums2Pack"), "keep me");
    ASSERT_TRUE(mWriter->SetOutputPath(cKRString(mFolder.Program("Other.bin").c_str())));
    EXPECT_EQ(mWriter->GetOutputPath().View(), mFolder.Program("Other.bin"));
}

// Each row lists its expected result as one joined string. A Crc is accepted directly under
// PackagedFile or inside Identifiers and is aligned to the right: ten digits 12345678ab become
// 00000012 345678ab in the last two words. Missing elements give length 0, version "0" and zero
// words with no checksum flagged. Spaces in a name are kept, " -5x" is read as -5, and a Name
// outside PackagedFile is ignored.
TEST_F(PackFileTest, ReaderToleratesManifestVariants) {
    struct Case {
        const char* name;
        std::string manifest;
        const char* expect;  // name|length|type|description|has|checksum|version|offset
    } cases[] = {
        {"short crc, direct identifiers",
         "<Zums2Package><PackagedFile><Name>a</Name><Crc>0x12345678ab</Crc><Version>7</Version>"
         "<Length>3</Length></PackagedFile></Zums2Package>",
         "a|3||1|00000000 00000000 00000012 345678ab|7"},
        {"descriptions and locale",
         "<Zums2Package><PackagedFile><Description></Description><Description>first</Description>"
         "<Description>second</Description><LocaleText language='en'>english</LocaleText>"
         "<LocaleText language='EN'>upper</LocaleText></PackagedFile></Zums2Package>",
         "|0|english|0|00000000 00000000 00000000 00000000|0"},
        {"unknown elements and stray text",
         "<?xml version='1.0'?><Zums2Package type='x'>junk<AssetId>9</AssetId><Other><Name>no</Name>t</Other>"
         "<PackagedFile>text<Identifiers><Crc>ffffffff</Crc></Identifiers><Name> b </Name>"
         "<Length> -5x</Length></PackagedFile><Name>outside</Name></Zums2Package>",
         " b |-5||1|00000000 00000000 00000000 ffffffff|0"},
    };
    for (const Case& c : cases) {
        auto reader = Reader(Package("p.Zums2Pack", c.manifest, ""));
        // In the second row this selects "english", neither a description nor the later text
        // marked EN.
        reader->SetLanguage(cKRString("en"));
        cKRString name, type, description, version;
        int32_t length = 0;
        bool has = false;
        uint32_t w[4];
        ASSERT_TRUE(reader->GetFileInfo(0, name, length, type, description, has, w, version)) << c.name;
        char words[40];
        std::snprintf(words, sizeof words, "%08x %08x %08x %08x", w[0], w[1], w[2], w[3]);
        const std::string got = std::string(name.View()) + "|" + std::to_string(length) + "|" +
                                std::string(description.View()) + "|" + (has ? "1" : "0") + "|" + words + "|" +
                                std::string(version.View());
        EXPECT_EQ(got, c.expect) << c.name;
        std::filesystem::remove(mFolder.HostPath("p.Zums2Pack"));
    }
    // An empty GameVersion element still counts as one version.
    auto reader = Reader(Package("g.Zums2Pack", "<Zums2Package><GameVersion/><PackagedFile/></Zums2Package>", ""));
    uint32_t count = 0;
    ASSERT_TRUE(reader->GetGameVersionCount(count));
    EXPECT_EQ(count, 1u);
}

TEST_F(PackFileTest, DamagedPackagesAreRejected) {
    // This manifest is valid, so in the rows with a size delta only the header size is wrong: 22 +
    // n - n - 5 = 17 falls inside the fixed part, and a delta of 1 reaches one byte past the end
    // of the file.
    const std::string good = "<Zums2Package><PackagedFile/></Zums2Package>";
    struct Case {
        const char* name;
        std::string path;
    } cases[] = {
        {"no packaged file", Package("a", "<Zums2Package type='x'></Zums2Package>", "")},
        {"malformed", Package("b", "<Zums2Package><PackagedFile></Zums2Package>", "")},
        {"header below 22", Package("c", good, "", -int64_t(good.size()) - 5)},
        {"header past the end", Package("d", good, "", 1)},
        {"wrong banner", Source("e", "Zums2 Packager 0.9\x16\0\0\0")},
        {"short", Source("f", "Zums2")},
        {"missing", mFolder.Program("none")},
    };
    for (const Case& c : cases) {
        uint32_t count = 0;
        EXPECT_FALSE(Reader(c.path)->GetFileCount(count)) << c.name;
    }
}

TEST_F(PackFileTest, ExtractionStaysInsideTheChosenFolder) {
    std::filesystem::create_directories(mFolder.HostPath("Dest"));
    const std::string dest = mFolder.Program("Dest") + "\\";
    // The names cover parent steps, both kinds of separator, a drive prefix, absolute and network
    // paths, and no name at all. An entry's name must be a plain file name.
    for (const char* name : {"../evil", "..", "a/b", "a\\b", "C:x", "/abs", "\\\\srv\\x", ""}) {
        const std::string manifest = std::string("<Zums2Package><PackagedFile><Name>") + name +
                                     "</Name><Type>T</Type><Length>2</Length></PackagedFile></Zums2Package>";
        auto reader = Reader(Package("t.Zums2Pack", manifest, "xy"));
        // The folder exists and the length matches the two data bytes, so the name is the only
        // reason left for a refusal.
        ASSERT_TRUE(reader->SetDestination(cKRString("T"), cKRString(dest.c_str())));
        EXPECT_FALSE(reader->ExtractAll()) << name;
        // A folder path makes ExtractFile use the entry's own name, so the same rule has to hold
        // on this route.
        EXPECT_FALSE(reader->ExtractFile(0, cKRString(dest.c_str()))) << name;
        std::filesystem::remove(mFolder.HostPath("t.Zums2Pack"));
    }
    EXPECT_TRUE(std::filesystem::is_empty(mFolder.HostPath("Dest")));
    // This is where "../evil" would land, one level above Dest.
    EXPECT_FALSE(std::filesystem::exists(mFolder.HostPath("evil")));
}

TEST_F(PackFileTest, ExtractFileKeepsExistingFilesAndChecksTheDataRange) {
    // The data is five bytes long. The first entry takes bytes 0 to 2; the second would end at 2 +
    // 4 = 6, one byte beyond the data; the third has a negative length.
    const std::string manifest =
        "<Zums2Package><PackagedFile><Name>one.bin</Name><Length>3</Length><Offset>0</Offset></PackagedFile>"
        "<PackagedFile><Name>two.bin</Name><Length>4</Length><Offset>2</Offset></PackagedFile>"
        "<PackagedFile><Name>neg.bin</Name><Length>-1</Length></PackagedFile></Zums2Package>";
    auto reader = Reader(Package("r.Zums2Pack", manifest, "abcde"));
    Source("existing.bin", "old");
    // An existing target counts as success, so true does not mean that the file now holds the
    // packed bytes.
    EXPECT_TRUE(reader->ExtractFile(0, cKRString(mFolder.Program("existing.bin").c_str())));
    EXPECT_EQ(HostText("existing.bin"), "old");
    // A folder path takes the file's own name.
    ASSERT_TRUE(reader->ExtractFile(0, cKRString((mFolder.Program("") + "\\").c_str())));
    EXPECT_EQ(HostText("one.bin"), "abc");
    // Beyond the end of the package, or negative: refused, nothing left behind.
    EXPECT_FALSE(reader->ExtractFile(1, cKRString(mFolder.Program("two.bin").c_str())));
    EXPECT_FALSE(std::filesystem::exists(mFolder.HostPath("two.bin")));
    EXPECT_FALSE(reader->ExtractFile(2, cKRString(mFolder.Program("neg.bin").c_str())));
    // There are three entries, so index 3 is out of range.
    EXPECT_FALSE(reader->ExtractFile(3, cKRString(mFolder.Program("x.bin").c_str())));
}

TEST_F(PackFileTest, AReaderGivenANewPathReadsTheNewPackage) {
    auto reader = Reader(Package("1.Zums2Pack", "<Zums2Package type='one'><PackagedFile/></Zums2Package>", ""));
    uint32_t count = 0;
    ASSERT_TRUE(reader->GetFileCount(count));
    EXPECT_EQ(reader->GetType().View(), "one");
    // The first package has been loaded by the queries above. A new path must drop that state, or
    // the count and type would still be those of the first package.
    reader->SetInputPath(cKRString(
        Package("2.Zums2Pack", "<Zums2Package type='two'><PackagedFile/><PackagedFile/></Zums2Package>", "").c_str()));
    ASSERT_TRUE(reader->GetFileCount(count));
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(reader->GetType().View(), "two");
}

}  // namespace
