#include "BufferTestSupport.h"
#include "buffers2d/TovBufferPool.h"
#include "buffers2d/canvas/ITovBufferCanvas.h"
#include "buffers2d/canvas/TovCanvasBuffer.h"

#include <vector>

namespace {

class TovBufferPoolTest : public BufferFixture {};

// Both pools lay their objects on 8 KiB pages, as many as the object's own size allows.
TEST_F(TovBufferPoolTest, PagesHoldAsManyObjectsAsFit) {
    struct Case {
        cTovBufferPool& pool;
        size_t objectSize;
        uint32_t classId;
    };
    for (const Case& c : {Case{cTovBufferPool::Buffers(), sizeof(cTovBuffer), cTovBuffer::kCLSID},
                          Case{cTovBufferPool::CanvasBuffers(), sizeof(cTovCanvasBuffer), cTovCanvasBuffer::kCLSID}}) {
        SCOPED_TRACE(c.classId);
        const uint32_t perPage = uint32_t((8192 - cKRNodePagePool::kPageHeader) / c.objectSize);
        EXPECT_EQ(c.pool.GetNodesPerPage(), perPage);
        EXPECT_EQ(c.pool.GetReturnThreshold(), perPage * 3 / 4);

        // One page more than a page's worth of objects needs; each object's page starts at
        // its address rounded down to 8 KiB.
        const size_t pagesBefore = c.pool.GetPageCount();
        std::vector<cKRAutoRef<cIKRUnknown>> objects(perPage + 1);
        for (auto& object : objects) ASSERT_TRUE(KRCreateInstance(c.classId, object.Receive()));
        EXPECT_GE(c.pool.GetPageCount(), pagesBefore + 1);
        objects.clear();
        EXPECT_LE(c.pool.GetPageCount(), pagesBefore + 1);
    }
}

}  // namespace
