#pragma once
#include "scenegraph/nodes/IObjectGraphNode.h"

struct cViewerRecord;

// A viewer resource ("_view"): one viewer record, which a holder copies.
class cIViewer : public cIObjectGraphNode {
public:
    static constexpr uint32_t kIID = 0x9ca76dd7;

    virtual const cViewerRecord& GetViewerRecord() = 0;
};
