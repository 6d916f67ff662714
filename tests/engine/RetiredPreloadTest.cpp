// A preload replaced while voices read it is freed only once nothing reads
// it any more: after the last block that rendered from it has left. Built
// for ThreadSanitizer, which checks a free against the reads of the block's
// first KiB only: the notes here read the head of their preload all their
// life (a sample at 1/100 of the host's rate), so a free that comes before
// the last block's reads have ended is seen, whenever it happens.
#include "Engine.h"

#include "TempFolder.h"
#include "WavWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Blocks of a few frames: many of them pass between the editor's wait and
// its look at the voices.
constexpr int kBlock = 4;

TEST(RetiredPreloads, AreFreedOnlyAfterTheLastBlockThatReadThem) {
    TempFolder folder;
    const std::wstring wav = folder.File(L"slow.wav");
    // 441 Hz under a 44.1 kHz host: a step of 1/100 frame; six frames of data
    // last about 600 output frames, all read from the preload's first 64
    // bytes.
    ASSERT_TRUE(WriteBytes(wav, WavWriter(2, 16, 441).Generate(7, [](int64_t i, int) {
        return static_cast<int32_t>(1000 + 100 * i);
    }).Build()));
    KSamplerEngine engine;
    KInstrument& in = *engine.instruments[engine.AddInstrument(0, 0)];
    ASSERT_EQ(in.AddZone(wav.c_str(), 60, 0, 127, 127, 1, 1, nullptr, 0), 0);

    std::atomic<bool> editsDone{false};
    std::atomic<long> blocks{0};
    std::thread audio([&] {
        std::vector<float> out(8 * kBlock);
        float* o[8];
        for (int i = 0; i < 8; ++i) o[i] = out.data() + kBlock * i;
        // A note every eight blocks: voices start and end all the time.
        for (long b = 0; !editsDone.load(); ++b) {
            if (b % 8 == 0) engine.events.events[engine.events.count++] = KMidiEvent{0x90, 60, 100, 0};
            if (engine.Process(o, kBlock)) engine.events.count = 0;
            blocks.store(b + 1);
        }
    });
    while (blocks.load() < 200) std::this_thread::yield();
    for (int edit = 0; edit < 300; ++edit) ASSERT_TRUE(in.RefillPreload(0));
    editsDone = true;
    audio.join();

    // Once every note has ended, nothing is kept.
    engine.events.count = 0;
    std::vector<float> out(8 * 1024);
    float* o[8];
    for (int i = 0; i < 8; ++i) o[i] = out.data() + 1024 * i;
    for (int b = 0; b < 4; ++b) ASSERT_TRUE(engine.Process(o, 1024));
    ASSERT_EQ(engine.CountActiveVoices(), 0);
    ASSERT_TRUE(in.RefillPreload(0));
    EXPECT_EQ(in.KeptPreloads(), 0);
}

} // namespace
