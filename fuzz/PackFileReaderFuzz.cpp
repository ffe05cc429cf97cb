// Reads a content package made of arbitrary bytes: every query of the reader, then each
// file extracted into a scratch folder, which must stay the only place written.
#include "content/NQPackFileReader.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRFrameWork.h"
#include "framework/readers/KRXMLReader.h"
#include "platform/Drives.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The process id keeps fuzz processes running side by side out of each other's folders. The path
// is built once, so every input in this process reuses it.
const std::string& Scratch() {
    static const std::string path = "/tmp/packfile_fuzz_" + std::to_string(getpid());
    return path;
}

// The fuzzer calls the entry point many times in one process, so the flag lets the framework and
// the XML reader's director be installed on the first input only.
void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    KRSetFrameWork(new cKRFrameWork);
    KRGetCOMDirector()->AddDirector(KRGetXMLReaderCOMDirector());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup();
    // Needed for every input, since the end of each run deletes the whole scratch folder.
    std::filesystem::create_directories(Scratch() + "/out");
    const std::string package = Scratch() + "/input.Zums2Pack";
    {
        // The inner scope closes the stream, so the bytes are on disk before the reader is given
        // the path.
        std::ofstream out(package, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    cKRAutoRef<cINQPackFileReader> reader;
    reader.Adopt(static_cast<cINQPackFileReader*>(cNQPackFileReader::Create()));
    reader->AddRef();
    reader->SetInputPath(cKRString(platform::ProgramPathFromHostPath(package)));
    reader->SetLanguage(cKRString("en"));
    uint32_t count = 0;
    if (reader->GetFileCount(count)) {
        cKRString name, type, description, version;
        int32_t length = 0;
        bool hasChecksum = false;
        uint32_t words[4];
        // Once the reader has given a count, every index below it must answer, even for a damaged
        // package; a refusal aborts.
        for (uint32_t i = 0; i < count; ++i)
            if (!reader->GetFileInfo(i, name, length, type, description, hasChecksum, words, version)) abort();
        uint32_t packs = 0, versions = 0;
        if (!reader->GetRequiredPackCount(packs) || !reader->GetGameVersionCount(versions)) abort();
        const std::string folder = platform::ProgramPathFromHostPath(Scratch() + "/out") + "\\";
        // At most eight files are extracted, which bounds the disk work: with a count of 20, all
        // 20 are queried but only 0 to 7 are written. A failed extraction is an accepted result.
        for (uint32_t i = 0; i < count && i < 8; ++i) reader->ExtractFile(i, cKRString(folder));
        // The listing does not descend into "out", so extracted files there pass. A file name that
        // climbs one level with ".." would leave a third entry beside "out" and the input, and
        // abort.
        for (const auto& entry : std::filesystem::directory_iterator(Scratch()))
            if (entry.path().filename() != "out" && entry.path().filename() != "input.Zums2Pack") abort();
    }
    reader.Reset();
    std::filesystem::remove_all(Scratch());
    return 0;
}
