// A sounding note's fate follows the positions and loop mode it started
// with (the range its preload carries), whatever the editor stores in the
// zone while it sounds: a one-shot note ignores its note-off and plays to
// its end, any other note ends its release after the note-off (or after the
// pedal lets it go). Edits of the loop mode (every pair, both ways), the
// loop and the end, stored alone or with a new preload, with the pedal up
// and down.
#include "Engine.h"
#include "RenderLeft.h"

#include "TempFolder.h"
#include "WavWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kBlock = 64;
constexpr int kFrames = 100000;                // 2.27 s at 44.1 kHz
constexpr int kLoopStart = 40000, kLoopEnd = 60000; // streamed, past the preload
constexpr float kReleaseMs = 20.0f;

// What the note does once the edit is made, frames from the note-on.
constexpr int kHeldBlocks = 20;
constexpr int kAfterBlocks = 22050 / kBlock; // half a second: 25 releases

struct Case {
    std::string what;
    int startMode;
    std::function<void(KSampleZone&)> edit;
    bool refill; // the editor's way: a new preload for the edited positions
    bool pedal;
};

struct Rig {
    explicit Rig(const std::wstring& wav) {
        engine.AddInstrument(0, 0);
        EXPECT_EQ(in().AddZone(wav.c_str(), 60, 0, 127, 127, 1, 1, nullptr, 0), 0);
        engine.UpdateGains();
        // Deterministic streaming: the render waits for the disk.
        engine.SetOffline(true);
    }
    KInstrument& in() { return *engine.instruments[0]; }
    KSampleZone& zone() { return *in().zones[0]; }
    void Queue(uint8_t status, uint8_t d1, uint8_t d2) {
        engine.events.events[engine.events.count++] = KMidiEvent{status, d1, d2, 0};
    }
    // The loudest frame of the last block rendered.
    float Render(int blocks) {
        const std::vector<float> left = RenderLeft(engine, blocks, kBlock);
        float peak = 0.0f;
        for (size_t i = left.size() - kBlock; i < left.size(); ++i) peak = std::max(peak, std::fabs(left[i]));
        return peak;
    }
    int Sounding() { return in().activeVoices.load(); }
    KSamplerEngine engine;
};

std::string ModeName(int mode) {
    static const char* const names[] = {"play-to-end", "one-shot", "loop", "loop-until-release"};
    return names[mode];
}

std::vector<Case> Cases() {
    std::vector<Case> cases;
    for (bool pedal : {false, true}) {
        for (bool refill : {false, true}) {
            const std::string how = std::string(refill ? ", refilled" : ", stored") + (pedal ? ", pedal" : "");
            for (int from = 0; from < 4; ++from) {
                for (int to = 0; to < 4; ++to) {
                    if (to == from) continue;
                    cases.push_back({ModeName(from) + " -> " + ModeName(to) + how, from,
                                     [to](KSampleZone& z) { z.loopMode = to; }, refill, pedal});
                }
                cases.push_back({ModeName(from) + ", loop moved" + how, from,
                                 [](KSampleZone& z) {
                                     z.loopStart = 100;
                                     z.loopEnd = 300;
                                 },
                                 refill, pedal});
                cases.push_back({ModeName(from) + ", end moved near" + how, from,
                                 [](KSampleZone& z) { z.endFrame = 5000; }, refill, pedal});
                cases.push_back({ModeName(from) + ", end moved away" + how, from,
                                 [](KSampleZone& z) { z.endFrame = kLoopEnd + 100; }, refill, pedal});
            }
        }
    }
    return cases;
}

TEST(SoundingRangeEdits, ANoteEndsOrPlaysOnAsTheRangeItStartedWithSays) {
    TempFolder folder;
    const std::wstring wav = folder.File(L"dc.wav");
    ASSERT_TRUE(WriteBytes(wav, WavWriter(1, 16).Generate(kFrames, [](int64_t, int) { return 8192; }).Build()));

    int failed = 0;
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.what);
        Rig rig(wav);
        KSampleZone& z = rig.zone();
        z.loopMode = c.startMode;
        z.loopStart = kLoopStart;
        z.loopEnd = kLoopEnd;
        z.ampRelease = kReleaseMs;
        z.FillPreload();
        rig.engine.UpdateGains();
        rig.in().sustainPedalOn = 1;
        if (c.pedal) rig.Queue(0xB0, 64, 127);
        rig.Queue(0x90, 60, 127);
        ASSERT_GT(rig.Render(kHeldBlocks), 0.2f);

        c.edit(z);
        if (c.refill) {
            ASSERT_TRUE(rig.in().RefillPreload(0));
        }
        rig.Queue(0x80, 60, 0);
        const bool oneShot = c.startMode == kOneShot;
        // Held by the pedal, or a one-shot: it plays on.
        const bool playsOn = oneShot || c.pedal;
        float peak = rig.Render(kAfterBlocks);
        const bool ok1 = playsOn ? rig.Sounding() == 1 && peak > 0.2f : rig.Sounding() == 0 && peak == 0.0f;
        EXPECT_TRUE(ok1) << "half a second after the note-off: " << rig.Sounding() << " voices, peak " << peak;
        bool ok2 = true;
        if (c.pedal) {
            rig.Queue(0xB0, 64, 0);
            peak = rig.Render(kAfterBlocks);
            ok2 = oneShot ? rig.Sounding() == 1 && peak > 0.2f : rig.Sounding() == 0 && peak == 0.0f;
            EXPECT_TRUE(ok2) << "half a second after the pedal went up: " << rig.Sounding() << " voices, peak "
                             << peak;
        }
        // A one-shot plays its whole sample, then ends: nothing drones.
        bool ok3 = true;
        if (oneShot) {
            const int played = (kHeldBlocks + (c.pedal ? 2 : 1) * kAfterBlocks) * kBlock;
            const int toEnd = (kFrames - 1 - played) / kBlock;
            peak = rig.Render(toEnd - 2);
            const bool before = rig.Sounding() == 1 && peak > 0.2f;
            peak = rig.Render(4);
            ok3 = before && rig.Sounding() == 0 && peak == 0.0f;
            EXPECT_TRUE(ok3) << "a one-shot ends at the end it started with";
        }
        failed += ok1 && ok2 && ok3 ? 0 : 1;
    }
    std::printf("cases that failed: %d of %zu\n", failed, Cases().size());
}

} // namespace
