// The judgement of a host's pace from the arrival times of its blocks, fed
// with made-up times.
#include "RenderPace.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// `blocks` blocks of `frames` at `rate`, each `gapMs` after the one before.
struct Phase {
    int frames, blocks;
    double gapMs;
    int rate = 44100;
};

constexpr double kRealTime512 = 512 * 1000.0 / 44100; // ms per 512-frame block

struct Case {
    std::string what;
    std::vector<Phase> phases;
    // Whether any block was judged unpaced, and whether the judgement after the final block is
    // unpaced.
    bool everUnpaced, endsUnpaced;
    // Added to every arrival time; the wrap case starts 20 ms below UINT32_MAX.
    uint32_t clockStart = 1000;
};

TEST(RenderPace, JudgesTheHostsPaceFromItsBlocks) {
    const Case cases[] = {
        {"real time, 512-frame blocks", {{512, 3000, kRealTime512}}, false, false},
        {"real time, 32-frame blocks", {{32, 30000, 32 * 1000.0 / 44100}}, false, false},
        {"real time, 8192-frame blocks after a burst of four",
         {{8192, 4, 0.0}, {8192, 60, 8192 * 1000.0 / 44100}}, false, false},
        {"real time with jitter of a block", {{512, 2, 0.0}, {512, 1, 2 * kRealTime512}, {512, 2000, kRealTime512}},
         false, false},
        {"1.8 times real time", {{512, 3000, kRealTime512 / 1.8}}, false, false},
        {"as fast as it can", {{512, 3000, 0.0}}, true, true},
        {"2.5 times real time", {{512, 3000, kRealTime512 / 2.5}}, true, true},
        {"as fast as it can across the clock's wrap", {{512, 3000, 0.05}}, true, true, UINT32_MAX - 20},
        {"fast, then real time for a little over a second", {{512, 500, 0.0}, {512, 104, kRealTime512}}, true, false},
        {"real time, then fast", {{512, 500, kRealTime512}, {512, 500, 0.1}}, true, true},
        {"fast, a pause, fast again", {{512, 500, 0.0}, {512, 1, 5000.0}, {512, 500, 0.0}}, true, true},
        {"fast, then at another rate for half a second", {{512, 500, 0.0}, {512, 40, 0.0, 48000}}, true, false},
        {"blocks of no frames count for nothing", {{0, 100000, 0.0}, {512, 3000, kRealTime512}}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KRenderPace pace;
        double now = 0.0;
        bool ever = false;
        // Stays -1 until the first unpaced verdict, then holds the frames sent before that block.
        int64_t framesBeforeUnpaced = -1, frames = 0;
        for (const Phase& p : c.phases)
            for (int b = 0; b < p.blocks; ++b) {
                // The first block arrives at `clockStart`, and `now` moves on only after each
                // call, so a phase's gap comes before its next block.
                const bool unpaced = pace.Arrived(p.frames, p.rate, c.clockStart + static_cast<uint32_t>(now));
                // The returned verdict must equal the one `Unpaced` reports right after.
                EXPECT_EQ(unpaced, pace.Unpaced());
                if (unpaced && !ever) framesBeforeUnpaced = frames;
                ever = ever || unpaced;
                frames += p.frames;
                now += p.gapMs;
            }
        EXPECT_EQ(ever, c.everUnpaced);
        EXPECT_EQ(pace.Unpaced(), c.endsUnpaced);
        if (ever) {
            // The first unpaced verdict must come only after a second of audio at the first
            // phase's rate, e.g. 44100 frames, about 86 blocks of 512.
            EXPECT_GE(framesBeforeUnpaced, c.phases[0].rate) << "judged over at least a second of audio";
        }
    }
}

} // namespace
