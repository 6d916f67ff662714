// Renders an engine block by block, the events given before the first block
// taken by it, and keeps the first output's frames: what a test listens to.
#pragma once

#include "Engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

inline std::vector<float> RenderLeft(KSamplerEngine& engine, int blocks, int blockFrames) {
    std::vector<float> left;
    std::vector<float> out(8 * static_cast<size_t>(blockFrames));
    float* o[8];
    for (int i = 0; i < 8; ++i) o[i] = out.data() + static_cast<size_t>(blockFrames) * i;
    for (int b = 0; b < blocks; ++b) {
        std::fill(out.begin(), out.end(), 0.0f);
        EXPECT_TRUE(engine.Process(o, blockFrames));
        engine.events.count = 0;
        left.insert(left.end(), o[0], o[0] + blockFrames);
    }
    return left;
}
