#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/types/KRResKey.h"
#include "resdb/segments/KRDBSegment.h"
#include "scenegraph/resources/IImageData.h"

#include <cstdint>
#include <string>

// The content file the picture preview shows, opened as a package, and the keys of its
// texture records. The key list belongs to the open package: closing it, or an open that
// fails, empties the list, so no picture step ever reads through a closed package.
class cKPPreviewPackage {
public:
    // Texture records: the scene graph's image data.
    static constexpr uint32_t kTextureType = 0x1c4a276c;

    cKPPreviewPackage() = default;
    ~cKPPreviewPackage() { Close(); }
    cKPPreviewPackage(const cKPPreviewPackage&) = delete;
    cKPPreviewPackage& operator=(const cKPPreviewPackage&) = delete;

    // Closes the open package, then opens path for reading (a damaged file stays as it
    // is). False, with nothing open, when it does not open.
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return mSegment.Get() != nullptr; }
    // The open package's path; empty with none.
    const std::string& GetPath() const { return mPath; }
    cIKRDBSegment* GetSegment() const { return mSegment.Get(); }

    // Lists the package's texture records that open and are not empty, in the package's
    // order, replacing the list; always true.
    bool BuildTextureKeyList();
    const cKRResKeyList& GetTextureKeys() const { return mKeys; }
    uint32_t GetTextureCount() const { return uint32_t(mKeys.size()); }

    // Reads texture index through the persist serializer into a new image. False, with
    // the reason logged, when the record cannot be opened or read as an image; an image
    // whose record is damaged comes back as the reader left it.
    bool ReadTexture(uint32_t index, cKRAutoRef<cIImageData>& image);

private:
    cKRAutoRef<cIKRDBSegment> mSegment;
    std::string mPath;
    cKRResKeyList mKeys;
};
