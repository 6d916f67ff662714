// The audio thread's cost of an edit: the longest and the median 64-frame
// block while a knob is dragged (an edit between every two blocks), with 16
// instruments of 1024 zones and a note sounding on each, beside a plain
// block. A drag of one zone's pan, and of an envelope knob that moves every
// zone of an instrument's layer. The zones beside the sounding one carry no
// sample: a 32-bit process cannot hold 16384 preloads of 256 KB, and their
// coefficients cost the same without one. Wall-clock time: Wine counts a
// thread's CPU time in 10 ms steps. The longest block of a shared machine
// includes its interruptions: the 99th percentile leaves them out. Not a
// test: run it from an optimised tree (tools/bench.sh).
#include "Engine.h"
#include "SharedSetting.h"

#include "TempFolder.h"
#include "WavWriter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kBlock = 64;
constexpr int kBlocks = 2000;

struct Figures {
    double longest;
    double p99; // the longest but the machine's rare interruptions
    double median;
};

// Each block rendered after edit(b), which is not timed.
Figures Measure(KSamplerEngine& engine, const std::function<void(int)>& edit) {
    std::vector<float> buffers(8 * kBlock);
    float* out[8];
    for (int i = 0; i < 8; ++i) out[i] = buffers.data() + kBlock * i;
    std::vector<double> us;
    for (int b = 0; b < kBlocks; ++b) {
        edit(b);
        std::fill(buffers.begin(), buffers.end(), 0.0f);
        const auto start = std::chrono::steady_clock::now();
        engine.Process(out, kBlock);
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        engine.events.count = 0;
    }
    std::sort(us.begin(), us.end());
    return {us.back(), us[us.size() * 99 / 100], us[us.size() / 2]};
}

} // namespace

int main() {
    TempFolder folder;
    const std::wstring wav = folder.File(L"loop.wav");
    WriteBytes(wav, WavWriter(2, 16).Generate(44100, [](int64_t i, int) { return static_cast<int32_t>(i * 7 % 3000); }).Build());

    KSamplerEngine engine;
    int zones = 0;
    for (int i = 0; i < KSamplerEngine::kInstruments; ++i) {
        const int slot = engine.AddInstrument(static_cast<uint8_t>(i + 1), static_cast<uint8_t>(i % 4));
        KInstrument& in = *engine.instruments[slot];
        if (in.AddZone(wav.c_str(), 60, 60, 127, 60, 1, 1, nullptr, 0) < 0) return 1;
        KSampleZone& sounding = *in.zones[0];
        sounding.loopMode = kLoop;
        sounding.loopStart = 0;
        sounding.loopEnd = sounding.frameCount;
        sounding.FillPreload();
        ++zones;
        while (in.zoneCount < KInstrument::kZones) {
            KSampleZone* z = new KSampleZone(L"", &engine.readBuffer, nullptr, 0);
            if (in.InsertZone(z) < 0) return 1;
            ++zones;
        }
        engine.events.events[engine.events.count++] = KMidiEvent{static_cast<uint8_t>(0x90 | i), 60, 100, 0};
    }
    engine.UpdateGains();
    // The notes start and their rings fill.
    Measure(engine, [](int) {});

    KInstrument& first = *engine.instruments[0];
    const Figures plain = Measure(engine, [](int) {});
    // The zone view's pan digit: one zone.
    const Figures pan = Measure(engine, [&](int b) {
        StoreSetting(first.zones[0]->pan, static_cast<float>(b % 101));
        first.MarkZoneStale(0, KSampleZone::kPanGains);
    });
    // An envelope knob: every zone of the instrument's layer.
    const Figures release = Measure(engine, [&](int b) {
        for (int slot = 0; slot < KInstrument::kZones; ++slot) {
            StoreSetting(first.zones[slot]->ampRelease, static_cast<float>(100 + b % 500));
            first.MarkZoneStale(slot, KSampleZone::kAmpReleaseCoef);
        }
    });

    std::printf("%d instruments, %d zones, %d notes; 64-frame block = %.0f us at 44.1 kHz (a quarter: %.0f us)\n",
                engine.instrumentCount, zones, engine.CountActiveVoices(), kBlock / 44100.0 * 1e6,
                kBlock / 44100.0 * 1e6 / 4);
    std::printf("%-46s %11s %11s %11s\n", "time of a block", "longest us", "99% us", "median us");
    const auto row = [](const char* what, const Figures& f) {
        std::printf("%-46s %11.1f %11.1f %11.1f\n", what, f.longest, f.p99, f.median);
    };
    row("plain", plain);
    row("after a drag step of one zone's pan", pan);
    row("after a drag step of a 1024-zone release", release);
    return 0;
}
