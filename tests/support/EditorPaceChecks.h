// What an editor must show under an unpaced render, the same for both
// plug-ins: a window that keeps its own pace.
#pragma once

#include "EditorUnderLoad.h"

#include <gtest/gtest.h>

#include <cstdio>

inline void ExpectTheWindowKeepsItsPace(const EditorLoad& load, const char* editor) {
    std::printf("%s editor under an unpaced render: %.0f blocks/s, %.1f paints/s of %.1f ms, longest drain %.0f ms, "
                "longest answer %.0f ms\n",
                editor, load.BlocksPerSecond(), load.PaintsPerSecond(), load.PaintMs(), load.longestDrainMs,
                load.longestAnswerMs);
    EXPECT_TRUE(load.drained) << "a loop that drains the window's messages returns";
    EXPECT_EQ(load.audioWindowCalls, 0) << "window-system calls on the audio thread";
    EXPECT_GT(load.paints, 0) << "the window still shows the meters and lights";
    EXPECT_LE(load.PaintsPerSecond(), 60.0) << "paints per second of wall time";
    EXPECT_GT(load.answers, 0);
}
