// A streamed note rendered for hosts at each process level, with a disk
// slower than the render: where the host renders offline, or faster than
// real time without saying what it does, the voices wait for the disk and
// the note plays without a gap; a real-time host, or one at real-time pace,
// never waits. On virtual time: the host's pace and the disk's do not
// depend on the machine.
#include "SamplerVST.h"

#include "EffectBench.h"
#include "TempFolder.h"
#include "VirtualTime.h"
#include "WavWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

VstInt32 gProcessLevel = 0;

VstIntPtr LevelHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    if (opcode == audioMasterVersion) return 2400;
    if (opcode == audioMasterGetCurrentProcessLevel) return gProcessLevel;
    return 0;
}

constexpr int kBlock = 512;

// Blocks of no notes for `seconds` of audio, as fast as possible or at the
// pace of a real-time host.
void RenderSilence(AEffect* e, VirtualTime& time, double seconds, bool paced) {
    Outputs out(kBlock);
    const uint32_t start = time.Now();
    const int blocks = static_cast<int>(seconds * 44100 / kBlock);
    for (int b = 0; b < blocks; ++b) {
        if (paced) time.AdvanceTo(start + static_cast<uint32_t>(int64_t{b} * kBlock * 1000 / 44100));
        e->processReplacing(e, nullptr, out.pointers, kBlock);
    }
}

// Frames of the held note, from its start, that came out silent.
int64_t GapFrames(AEffect* e, int blocks) {
    SendMidi(e, 0x90, 60, 127);
    Outputs out(kBlock);
    int64_t gaps = 0;
    for (int b = 0; b < blocks; ++b) {
        e->processReplacing(e, nullptr, out.pointers, kBlock);
        for (float v : out.data[0]) gaps += v == 0.0f ? 1 : 0;
    }
    return gaps;
}

TEST(HostPace, VoicesWaitForTheDiskOnlyWhereTheHostRendersAheadOfRealTime) {
    TempFolder folder;
    // Constant, so that every silent frame is a gap; longer than the render.
    const std::wstring wav = folder.File(L"held.wav");
    ASSERT_TRUE(WriteBytes(wav, WavWriter(1, 16).Generate(300000, [](int64_t, int) { return 16000; }).Build()));
    struct Case {
        VstInt32 level;
        bool paced, waits;
    } const cases[] = {
        {kVstProcessLevelUnknown, false, true},
        {kVstProcessLevelOffline, false, true},
        {kVstProcessLevelRealtime, false, false},
        {kVstProcessLevelUnknown, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level) + (c.paced ? ", at real-time pace" : ", unpaced"));
        gProcessLevel = c.level;
        VirtualTime time; // before the plug-in whose disk it drives
        auto p = std::make_unique<KSamplerVST>(LevelHost);
        p->pluginFolder = folder.Path() + L"/";
        KInstrument& in = *p->engine.instruments[0];
        ASSERT_EQ(in.AddZone(wav.c_str(), 60, 0, 127, 127, 1, 1, nullptr, 0), 0);
        p->engine.UpdateGains();
        time.Attach(p->engine, 200);
        AEffect* e = p->getAeffect();
        e->dispatcher(e, effOpen, 0, 0, nullptr, 0);

        // Long enough for the host's pace to be judged.
        RenderSilence(e, time, 1.2, c.paced);
        EXPECT_EQ(p->engine.streamWait.Budget() > 0, c.waits);
        if (c.waits) {
            // Past the preload into three halves of the ring.
            EXPECT_EQ(GapFrames(e, 160), 0);
        }
    }
}

} // namespace
