#pragma once
#include "buffers2d/ITovBuffer.h"
#include "buffers2d/TovBuffer.h"
#include "buffers2d/TovBufferCOMDirector.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/tests/FrameWorkTestSupport.h"

#include <gtest/gtest.h>

// A framework whose component system knows the 2D library's classes.
class BufferFixture : public FrameWorkFixture {
protected:
    void SetUp() override {
        FrameWorkFixture::SetUp();
        ASSERT_TRUE(mFrameWork->GetCOM()->Init());
        LinkDirectors({GetTovBufferCOMDirector()});
    }

    // A buffer made by class id and initialised; fails the test when either step fails.
    cKRAutoRef<cITovBuffer> Make(int32_t width, int32_t height, uint32_t format) {
        cKRAutoRef<cITovBuffer> buffer;
        EXPECT_TRUE(KRCreateInstance(cTovBuffer::kCLSID, buffer.Receive()));
        if (buffer) {
            EXPECT_TRUE(buffer->Init(width, height, format, cTovBufferFormat::GetBitsPerPixel(format)));
        }
        return buffer;
    }
};
