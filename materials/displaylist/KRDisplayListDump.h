#pragma once
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class cIKRSceneGraphMaterialManager;
class cIKRSceneGraphShader;
class cKRFileOStream;
struct cKRDisplayListEntry;
struct cKRRenderContext;

// The display list's frame dump: for a number of frames, what each view draws, as text
// in a file. Objects are named by stand-in identities, stable from run to run (addresses
// are not).
class cKRDisplayListDump {
public:
    cKRDisplayListDump();
    ~cKRDisplayListDump();
    cKRDisplayListDump(const cKRDisplayListDump&) = delete;
    cKRDisplayListDump& operator=(const cKRDisplayListDump&) = delete;

    // Ends a running dump; false (logged when the file cannot be opened) without a dump.
    bool Start(const char* path, uint32_t frames);
    bool IsOn() const { return bool(mStream); }
    void WriteScene(uint32_t frameNumber);
    void WriteView(const cKRRenderContext& context, const std::vector<cKRDisplayListEntry>& entries,
                   cIKRSceneGraphMaterialManager* materials);
    // Counts the frame; the file closes after the last.
    void EndScene();

    // The stand-in identity of an object: drawn at first sight.
    uint32_t IdentityOf(const void* object);
    static uint32_t ShaderIdentity(cIKRSceneGraphShader* shader);

private:
    uint32_t mFrames = 0;
    std::unique_ptr<cKRFileOStream> mStream;
    std::unordered_map<const void*, uint32_t> mIdentities;
    uint32_t mNextIdentity = 1;
};
