#include "catalogs/materials/NQOpenMaterialSources.h"

#include "catalogs/materials/NQMaterialCatalog.h"
#include "framework/com/KRAutoRef.h"
#include "framework/text/KRString.h"
#include "resdb/packagesets/INQDirectoryManager.h"
#include "resdb/segments/KRDBSegment.h"

namespace {

constexpr const char* kPackageFileName = "materials.package";

}  // namespace

bool NQOpenMaterialSources(cNQMaterialCatalog& catalog) {
    tNQPathList folders;
    NQGetDirectoryPathList(cNQMaterialCatalog::kMaterialsDirectory, &folders);
    bool any = false;
    for (cKRString folder : folders) {
        if (!folder.IsEmpty() && !folder.EndsWith("/") && !folder.EndsWith("\\")) folder += "/";
        cKRString package(folder);
        package += kPackageFileName;
        cKRAutoRef<cIKRDBSegment> segment;
        if (catalog.OpenPackage(package, segment.Receive())) {
            // A package is indexed as a folder is: nothing in this program sends the
            // re-index message, so its items would never be found otherwise.
            catalog.ParseSegment(segment);
        } else {
            segment.Reset();
            catalog.OpenDirectory(folder, segment.Receive());
        }
        if (segment) {
            catalog.SetDefaultSegment(segment);
            any = true;
        }
    }
    return any;
}
