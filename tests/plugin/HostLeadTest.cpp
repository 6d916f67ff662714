// The lead of a host that does not say what it is doing, judged from when its
// blocks arrive and what it tells of its transport, fed with made-up times.
#include "HostLead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Frames per second of every block except those of the phase that changes the rate.
constexpr int kRate = 44100;

// `blocks` blocks of `frames`, each arriving `gapMs` after the one before and
// done at once; what happens at the phase's first block.
struct Phase {
    int frames, blocks;
    double gapMs;
    int rate = kRate;
    // Each event applies only at the phase's first block; a stop stays in force for the rest of
    // the run.
    enum Event { kNone, kJump, kTransportChanged, kStopped, kRestart } event = kNone; // at the phase's first block
};

// About 11.61 ms, the time 512 frames take to play at 44100 Hz.
constexpr double kRealTime512 = 512 * 1000.0 / kRate;

struct Case {
    std::string what;
    std::vector<Phase> phases;
    // Bounds on the largest budget `Arrived` returned over the run and on the one it returned for
    // the final block.
    uint32_t mostBudgetAtLeast, mostBudgetAtMost; // over the whole run
    uint32_t lastBudgetAtLeast, lastBudgetAtMost;
    // Milliseconds added to every arrival time; the wrap case starts it 500 ms below UINT32_MAX so
    // that the clock wraps during the run.
    uint32_t clockStart = 1000;
};

TEST(HostLead, BudgetIsWhatTheHostHasRenderedAheadOfRealTimeBeyondAQuarterSecond) {
    // Real-time 512-frame blocks in an hour: 3,600,000 / 11.61, about 310,000.
    const double hour = 3600.0 * 1000.0 / kRealTime512;
    // For example, 87 blocks of 512 frames are about 1010 ms of audio sent in about 50 ms, and 670
    // to 710 brackets that lead less a quarter second.
    const Case cases[] = {
        {"real time, 512-frame blocks, two ahead", {{512, 1, 0.0}, {512, 5000, kRealTime512}}, 0, 0, 0, 0},
        {"real time for an hour, its sound card's clock 0.05 % fast",
         {{512, 1, 0.0}, {512, static_cast<int>(hour), kRealTime512 / 1.0005}}, 0, 0, 0, 0},
        // Two blocks (371.5 ms) in hand: at most 122 ms of it (times in whole ms).
        {"real time, 8192-frame blocks, three ahead", {{8192, 3, 0.0}, {8192, 500, 8192 * 1000.0 / kRate}}, 100, 122, 0,
         122},
        {"renders a second ahead in 50 ms, then real time",
         {{512, 87, 50.0 / 87}, {512, 2000, kRealTime512}}, 670, 710, 670, 710},
        {"unpaced for ten seconds at twenty times real time", {{512, 861, kRealTime512 / 20}}, 9200, 9300, 9200, 9300},
        {"a second ahead, then a pause longer than a block",
         {{512, 87, 0.0}, {512, 100, kRealTime512}, {512, 1, kRealTime512 + 60.0}, {512, 10, kRealTime512}}, 690, 1000, 0,
         0},
        {"a second ahead, then blocks a little late",
         {{512, 87, 0.0}, {512, 100, kRealTime512}, {512, 10, kRealTime512 + 40.0}}, 690, 1000, 250, 750},
        {"a second ahead, then the song position jumps",
         {{512, 87, 0.0}, {512, 100, kRealTime512}, {512, 10, kRealTime512, kRate, Phase::kJump}}, 690, 1000, 0, 0},
        {"a second ahead, then the host says its transport changed",
         {{512, 87, 0.0}, {512, 100, kRealTime512}, {512, 10, kRealTime512, kRate, Phase::kTransportChanged}}, 690,
         1000, 0, 0},
        {"a second ahead, then the transport stops, blocks going on",
         {{512, 87, 0.0}, {512, 100, kRealTime512}, {512, 10, kRealTime512, kRate, Phase::kStopped}}, 690, 1000, 0, 0},
        {"a second ahead, then restarted (a resume, a block of no frames)",
         {{512, 87, 0.0}, {512, 100, kRealTime512}, {512, 10, kRealTime512, kRate, Phase::kRestart}}, 690, 1000, 0, 0},
        {"a second ahead, then another rate", {{512, 87, 0.0}, {512, 100, kRealTime512}, {512, 10, 0.0, 48000}}, 690,
         1000, 0, 0},
        {"falls behind, then renders half a second ahead",
         {{512, 10, kRealTime512 * 3}, {512, 43, 0.0}, {512, 5, kRealTime512}}, 230, 250, 230, 250},
        {"a second ahead across the clock's wrap", {{512, 87, 50.0 / 87}, {512, 2000, kRealTime512}}, 670, 710, 670,
         710, UINT32_MAX - 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KHostLead lead;
        double now = 0.0;
        double position = 0.0;
        bool playing = true;
        uint32_t most = 0, last = 0;
        for (const Phase& p : c.phases) {
            for (int b = 0; b < p.blocks; ++b) {
                // The run's very first block arrives at 0; every later block, including the first
                // of a later phase, arrives `gapMs` after the one before.
                if (b > 0 || &p != &c.phases[0]) now += p.gapMs;
                KHostLead::Transport t;
                t.known = true;
                // The song position moves a second ahead without any time passing.
                if (b == 0 && p.event == Phase::kJump) position += 44100.0;
                if (b == 0 && p.event == Phase::kStopped) playing = false;
                // Restart comes before this block's `Arrived`, so the block is the first one seen
                // after it.
                if (b == 0 && p.event == Phase::kRestart) lead.Restart();
                t.changed = b == 0 && p.event == Phase::kTransportChanged;
                t.playing = playing;
                t.position = position;
                // `now` is cut to whole milliseconds, and the unsigned addition wraps past
                // UINT32_MAX in the wrap case.
                const uint32_t at = c.clockStart + static_cast<uint32_t>(now);
                last = lead.Arrived(p.frames, p.rate, at, t);
                most = std::max(most, last);
                // Done at the same time it arrived: the host spends no time on a block.
                lead.Done(at);
                // The position counts only frames rendered while playing, so it stands still after
                // a stop.
                if (playing) position += p.frames;
            }
        }
        EXPECT_GE(most, c.mostBudgetAtLeast);
        EXPECT_LE(most, c.mostBudgetAtMost);
        EXPECT_GE(last, c.lastBudgetAtLeast);
        EXPECT_LE(last, c.lastBudgetAtMost);
    }
}

} // namespace
