// Edits that change together with what depends on them. An instrument or a
// zone made while the sample rate changes plays at the new rate; a note
// started while a zone's positions change plays the old positions with the
// old preload or the new ones with the new preload; a delete that is
// refused hides the zone from no note.
#include "Engine.h"
#include "RenderLeft.h"

#include "TempFolder.h"
#include "WavWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr int kOldRate = 44100;
constexpr int kNewRate = 48000;

// A zone's release coefficients (both depend on the rate) are those its
// settings give at this rate.
void ExpectCoefficientsAt(const KSampleZone& zone, int rate) {
    KReadBuffer buffer;
    KSampleZone expected(L"", &buffer, nullptr, 0);
    static_cast<KZoneSettings&>(expected) = zone;
    expected.UpdateCoefficients(rate);
    EXPECT_EQ(zone.ampReleaseCoef, expected.ampReleaseCoef);
    EXPECT_EQ(zone.filterReleaseCoef, expected.filterReleaseCoef);
}

// Each way the editor makes an instrument or a zone, run while the rate
// changes: the making thread is let go only once the change is done, so
// whatever it read of the rate before it took the edit is the old one.
TEST(EditsAsOneStep, WhatIsMadeWhileTheRateChangesPlaysAtTheNewRate) {
    TempFolder folder;
    const std::wstring wav = folder.File(L"one.wav");
    ASSERT_TRUE(WriteBytes(wav, WavWriter(1, 16).Generate(1000, [](int64_t, int) { return 1000; }).Build()));

    struct Case {
        const char* what;
        // Makes the thing on the editor's thread; the check runs afterwards.
        std::function<void(KSamplerEngine&)> make;
        std::function<void(KSamplerEngine&)> check;
    };
    const Case cases[] = {
        {"a new instrument",
         [](KSamplerEngine& e) { e.AddInstrument(0, 0); },
         [](KSamplerEngine& e) { EXPECT_EQ(e.instruments[1]->sampleRate, kNewRate); }},
        {"a zone added",
         [&](KSamplerEngine& e) { e.instruments[0]->AddZone(wav.c_str(), 60, 0, 127, 127, 1, 1, nullptr, 0); },
         [&](KSamplerEngine& e) { ExpectCoefficientsAt(*e.instruments[0]->zones[0], kNewRate); }},
        {"a zone set up aside and published (the audition)",
         [&](KSamplerEngine& e) {
             KInstrument& in = *e.instruments[0];
             KSampleZone* z = in.OpenZone(wav.c_str(), nullptr, 0);
             z->keyLow = z->keyHigh = 1;
             z->velocityLow = 1;
             z->velocityHigh = 127;
             z->ampRelease = 50.0f;
             z->UpdateCoefficients(kOldRate); // the rate it saw
             in.InsertZone(z);
         },
         [&](KSamplerEngine& e) { ExpectCoefficientsAt(*e.instruments[0]->zones[0], kNewRate); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KSamplerEngine engine;
        engine.SetSampleRate(kOldRate);
        engine.AddInstrument(0, 0);
        std::thread editor;
        {
            // The rate changes while the editor's thread makes its thing: it
            // gets as far as the edit and waits there.
            KStructureEdit edit(&engine.structure);
            editor = std::thread([&] { c.make(engine); });
            std::this_thread::sleep_for(300ms);
            engine.SetSampleRate(kNewRate);
            engine.UpdateGains();
        }
        editor.join();
        c.check(engine);
    }
}

// The audio thread plays a note on the zone in every block, which ends in
// that block, while the editor tries to delete the zone again and again:
// refused while a block renders the note, done between blocks (then the
// zone comes back). No note-on of a block that ran wholly inside a refused
// delete is missed.
TEST(EditsAsOneStep, ARefusedDeleteHidesTheZoneFromNoNote) {
    TempFolder folder;
    const std::wstring wav = folder.File(L"short.wav");
    ASSERT_TRUE(WriteBytes(wav, WavWriter(1, 16).Generate(8, [](int64_t, int) { return 1000; }).Build()));
    KSamplerEngine engine;
    KInstrument& in = *engine.instruments[engine.AddInstrument(0, 0)];
    ASSERT_EQ(in.AddZone(wav.c_str(), 60, 0, 127, 127, 1, 1, nullptr, 0), 0);

    constexpr int kBlock = 64;
    constexpr long kBlocks = 60000;
    std::vector<uint8_t> missed(kBlocks, 0);
    std::atomic<long> ended{0};
    std::thread audio([&] {
        std::vector<float> out(8 * kBlock);
        float* o[8];
        for (int i = 0; i < 8; ++i) o[i] = out.data() + kBlock * i;
        for (long b = 0; b < kBlocks; ++b) {
            uint32_t before = 0, after = 0;
            for (const KVoice& v : in.voices) before += v.startCount.load();
            engine.events.events[0] = KMidiEvent{0x90, 60, 100, 0};
            engine.events.count = 1;
            EXPECT_TRUE(engine.Process(o, kBlock));
            for (const KVoice& v : in.voices) after += v.startCount.load();
            missed[static_cast<size_t>(b)] = after == before;
            ended.store(b + 1);
        }
    });
    struct Refusal {
        long from, to; // blocks ended when the delete began and when it returned
    };
    std::vector<Refusal> refusals;
    long refused = 0;
    int done = 0;
    while (ended.load() < kBlocks) {
        const long from = ended.load();
        const bool deleted = in.DeleteZone(0);
        const long to = ended.load();
        if (!deleted) {
            // Only a delete that lasted a whole block can have hidden a note.
            if (to > from + 1) refusals.push_back({from, to});
            ++refused;
            continue;
        }
        ++done;
        ASSERT_EQ(in.AddZone(wav.c_str(), 60, 0, 127, 127, 1, 1, nullptr, 0), 0);
    }
    audio.join();

    int hidden = 0;
    for (const Refusal& r : refusals)
        for (long b = r.from + 1; b < r.to; ++b) hidden += missed[static_cast<size_t>(b)];
    std::printf("deletes refused %ld (%zu over a whole block), done %d; note-ons missed inside them %d\n", refused,
                refusals.size(), done, hidden);
    EXPECT_EQ(hidden, 0);
}

// A ramp: frame i holds i / 2^23, so what plays shows where it was read.
Bytes Ramp() {
    return WavWriter(2, 24).Generate(200000, [](int64_t i, int) { return static_cast<int32_t>(i * 16) & 0xFFFFFF; }).Build();
}

// One zone over the ramp; what pair 0 plays of one note, left, past the
// preload into the stream.
struct RampZone {
    explicit RampZone(const std::wstring& wav) {
        engine.AddInstrument(0, 0);
        EXPECT_EQ(in().AddZone(wav.c_str(), 60, 0, 127, 127, 1, 1, nullptr, 0), 0);
        zone().ampAttack = 0.0f;
        engine.UpdateGains();
        engine.SetOffline(true);
    }
    KInstrument& in() { return *engine.instruments[0]; }
    KSampleZone& zone() { return *in().zones[0]; }
    std::vector<float> PlayNote() {
        engine.events.events[0] = KMidiEvent{0x90, 60, 127, 0};
        engine.events.count = 1;
        return RenderLeft(engine, 80, 512);
    }
    KSamplerEngine engine;
};

// The editor stores a zone's new positions, then publishes the preload for
// them; a note that starts in between plays the zone as it was, preload and
// stream alike. Each edit of the positions panel.
TEST(EditsAsOneStep, ANoteStartedWhilePositionsChangePlaysTheOldPositionsWithTheOldPreload) {
    TempFolder folder;
    const std::wstring wav = folder.File(L"ramp.wav");
    ASSERT_TRUE(WriteBytes(wav, Ramp()));
    struct Case {
        const char* what;
        std::function<void(KSampleZone&)> before; // the zone as it was
        std::function<void(KSampleZone&)> edit;   // what the editor stores
    };
    const Case cases[] = {
        {"start", [](KSampleZone&) {}, [](KSampleZone& z) { z.startFrame = 50000; }},
        {"end", [](KSampleZone&) {}, [](KSampleZone& z) { z.endFrame = 35000; }},
        {"loop mode", [](KSampleZone& z) { z.loopStart = 1000, z.loopEnd = 34000; },
         [](KSampleZone& z) { z.loopMode = kLoop; }},
        {"loop",
         [](KSampleZone& z) { z.loopMode = kLoop, z.loopStart = 1000, z.loopEnd = 34000; },
         [](KSampleZone& z) { z.loopStart = 20000, z.loopEnd = 33000; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RampZone untouched(wav), edited(wav);
        for (RampZone* r : {&untouched, &edited}) {
            c.before(r->zone());
            r->zone().FillPreload();
        }
        c.edit(edited.zone());
        const std::vector<float> inBetween = edited.PlayNote(), asItWas = untouched.PlayNote();
        ASSERT_EQ(inBetween.size(), asItWas.size());
        size_t differs = 0;
        while (differs < asItWas.size() && inBetween[differs] == asItWas[differs]) ++differs;
        EXPECT_EQ(differs, asItWas.size()) << "the first frame played otherwise";
    }
}

} // namespace
