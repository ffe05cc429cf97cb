#pragma once
// Keyed point paths for the tests: a framework whose component system creates the
// animation classes, and paths built from point lists under a strategy.
#include "animation/paths/IAnimKeyedPoint.h"
#include "animation/paths/IAnimKeyedPointList.h"
#include "animation/paths/IAnimPointStrategy.h"
#include "animation/paths/IAnimSegmentData.h"
#include "animation/system/KRAnimCOMDirector.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "math/Vector3f.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace animtest {

class AnimPathFixture : public FrameWorkFixture {
protected:
    void SetUp() override {
        FrameWorkFixture::SetUp();
        ASSERT_TRUE(mFrameWork->GetCOM()->Init());
        LinkDirectors({GetKRAnimCOMDirector()});
    }

    // A path of the points under the strategy of that class id, validated.
    static cKRAutoRef<cIAnimKeyedPointList> MakePath(uint32_t strategyClass, const std::vector<Vector3f>& points) {
        cKRAutoRef<cIAnimKeyedPointList> path;
        EXPECT_TRUE(KRCreateInstance(0x1c1d06ad, path.Receive()));
        if (!path) return path;
        for (const Vector3f& p : points) path->AddPoint(p, 0, 0);
        cKRAutoRef<cIAnimPointStrategy> strategy;
        EXPECT_TRUE(KRCreateInstance(strategyClass, strategy.Receive()));
        path->SetStrategy(strategy);
        EXPECT_TRUE(path->Validate());
        return path;
    }

    // "x,y,z" arguments of the reference script.
    static std::vector<std::string> PointArguments(const std::vector<Vector3f>& points) {
        std::vector<std::string> out;
        for (const Vector3f& p : points) {
            char text[96];
            std::snprintf(text, sizeof text, "%.9g,%.9g,%.9g", double(p.x), double(p.y), double(p.z));
            out.push_back(text);
        }
        return out;
    }
};

inline constexpr uint32_t kStrategyA = 0x1d110377;
inline constexpr uint32_t kStrategyB = 0xfc1e349a;
inline constexpr uint32_t kSpline = 0xbc27c513;

}  // namespace animtest
