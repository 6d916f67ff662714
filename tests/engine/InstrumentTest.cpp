/*
 * Tests of the instrument's behaviour through an EngineRig: its defaults, which zones it accepts
 * or deletes, which zones a note-on picks, voice stealing by age, exclusive groups, note-off and
 * sustain-pedal rules, release-trigger zones and edits running alongside rendering. Most tests
 * follow one order: add an instrument and zones, queue MIDI bytes with Queue, run one block with
 * Render, then inspect the voices and counters. An event takes effect only once a Render processes
 * it, so each check follows the Render it depends on.
 */
#include "EngineRig.h"
#include "Tables.h"

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

namespace {

TEST(KInstrument, Defaults) {
    KReadBuffer buffer;
    KInstrument in(48000, &buffer);
    EXPECT_EQ(std::wstring(in.name), L"Blank");
    EXPECT_EQ(in.bendRange, 2);
    EXPECT_EQ(in.currentLayer, 1);
    EXPECT_EQ(in.pan, 50.0);
    EXPECT_EQ(in.sampleRate, 48000);
    // 0.6 * 0.28 + 0.7 is 0.868.
    EXPECT_FLOAT_EQ(in.reverb.roomSize, 0.6f * 0.28f + 0.7f);
    EXPECT_FLOAT_EQ(in.reverb.damp, 0.4f);
    EXPECT_FLOAT_EQ(in.reverb.wet1, 1.275f);
    EXPECT_FLOAT_EQ(in.reverb.wet2, 0.225f);
}

TEST(KInstrument, AddZoneRefusals) {
    EngineRig rig;
    rig.AddInstrument();
    KInstrument& in = *rig.engine.instruments[0];
    struct Case {
        const char* why;
        int keyLow, keyHigh, velocityLow, velocityHigh;
        bool missingFile;
    };
    // AddZone takes its bounds in the order keyLow, velocityHigh, keyHigh, velocityLow, so each
    // case puts its own values into those positions; every case must give -1.
    for (Case c : {Case{"empty key range", 61, 60, 1, 127, false}, Case{"empty velocity range", 0, 127, 80, 79, false},
                   Case{"lowest velocity 0", 0, 127, 0, 127, false}, Case{"no such file", 0, 127, 1, 127, true}}) {
        const std::wstring path = c.missingFile ? rig.folder.File(L"none.wav") : rig.dcWav;
        EXPECT_EQ(in.AddZone(path.c_str(), 60, c.keyLow, c.velocityHigh, c.keyHigh, c.velocityLow, 1, nullptr, 0), -1)
            << c.why;
    }
    // None of the refused calls left a zone behind.
    EXPECT_EQ(in.zoneCount, 0);
    // The rig's AddZone order, as the checks below confirm, is instrument, keyLow, keyHigh,
    // velocityLow, velocityHigh, layer, rootKey.
    const int slot = rig.AddZone(0, 10, 20, 30, 40, 5, 64);
    ASSERT_EQ(slot, 0);
    const KSampleZone& z = *in.zones[0];
    EXPECT_EQ(z.keyLow, 10);
    EXPECT_EQ(z.keyHigh, 20);
    EXPECT_EQ(z.velocityLow, 30);
    EXPECT_EQ(z.velocityHigh, 40);
    EXPECT_EQ(z.layer, 5);
    EXPECT_EQ(z.rootKey, 64);
}

TEST(KInstrument, DeleteZoneRefusesEmptyAndSoundingZones) {
    EngineRig rig;
    rig.AddInstrument();
    rig.AddZone(0, 60, 60);
    rig.AddZone(0, 61, 61);
    KInstrument& in = *rig.engine.instruments[0];
    rig.Queue(0x90, 60, 100);
    rig.Render();
    EXPECT_TRUE(in.IsZonePlaying(0));
    // Zone 0 is sounding key 60, so deleting it is refused; 5 and -1 name no zone and are refused
    // as well. Zone 1 (key 61) is idle and can be deleted.
    EXPECT_FALSE(in.DeleteZone(0));
    EXPECT_FALSE(in.DeleteZone(5));
    EXPECT_FALSE(in.DeleteZone(-1));
    EXPECT_TRUE(in.DeleteZone(1));
    EXPECT_EQ(in.zoneCount, 1);
    EXPECT_EQ(rig.AddZone(0), 1) << "the freed slot is taken again";
}

TEST(KInstrument, VelocityRangeAndLayers) {
    EngineRig rig;
    rig.AddInstrument();
    rig.AddZone(0, 0, 127, 1, 64, 1);
    rig.AddZone(0, 0, 127, 1, 127, 2);
    KInstrument& in = *rig.engine.instruments[0];
    auto zonesFor = [&](int key, int velocity) {
        // NextZoneForNoteOn reports one more matching zone per call until none is left, so this
        // loop counts the matches.
        int n = 0;
        while (in.NextZoneForNoteOn(key, velocity)) ++n;
        return n;
    };
    EXPECT_EQ(zonesFor(60, 64), 1);
    // 65 lies above zone 0's range of 1..64, and zone 1 is on layer 2, which is not the current
    // layer.
    EXPECT_EQ(zonesFor(60, 65), 0);
    in.currentLayer = 2;
    EXPECT_EQ(zonesFor(60, 65), 1);
    in.playAllLayers = 1;
    // With all layers playing, velocity 64 falls inside both zones.
    EXPECT_EQ(zonesFor(60, 64), 2);
}

TEST(KInstrument, TheThirtyThirdNoteStealsTheOldestVoice) {
    EngineRig rig;
    rig.AddInstrument();
    rig.AddZone(0);
    KInstrument& in = *rig.engine.instruments[0];
    // 32 different keys fill every voice in one block.
    for (int k = 0; k < 32; ++k) rig.Queue(0x90, static_cast<uint8_t>(40 + k), 100);
    rig.Render();
    EXPECT_EQ(rig.ActiveVoices(0), 32);
    const uint32_t now = MilliTime();
    // Every voice is made 100 ms old and voice 5 is made 5000 ms old, so voice 5 is the oldest.
    for (KVoice& v : in.voices) v.startTime = now - 100;
    in.voices[5].startTime = now - 5000;
    rig.Queue(0x90, 100, 100);
    rig.Render();
    // A transpose of 40 is what key 100 gives on this zone, so it shows which note took voice 5.
    EXPECT_EQ(in.voices[5].transpose, 40) << "key 100 took the oldest voice";
    EXPECT_FALSE(in.voices[5].released);

    // Equal ages: the lowest-numbered voice.
    for (KVoice& v : in.voices) v.startTime = 1234;
    EXPECT_EQ(in.ChooseVoice(5000), &in.voices[0]);
}

TEST(KInstrument, StealingByAgeHoldsAcrossLongUptimeAndTheTimerWrap) {
    KReadBuffer buffer;
    KInstrument in(44100, &buffer);
    for (KVoice& v : in.voices) v.active = 1;
    struct Case {
        uint32_t now, oldest, others;
    };
    // After 32 days every reading lies above 0xA4C67FFF; after 49.7 days the
    // clock wraps: the oldest voice is still the one stolen.
    for (Case c : {Case{100000, 1000, 50000}, Case{0xB0000000u, 0xA5000000u, 0xAFFF0000u},
                   Case{500, 0xFFFFF000u, 100}}) {
        // The ages are now minus startTime in unsigned arithmetic. Case 2: voice 17 is 0x0B000000
        // old and the others 0x00010000. Case 3: 500 - 0xFFFFF000 wraps to 4596 while the others
        // are 400, so voice 17 is still the oldest.
        for (KVoice& v : in.voices) v.startTime = c.others;
        in.voices[17].startTime = c.oldest;
        // It is set active again because the previous case stopped it.
        in.voices[17].active = 1;
        EXPECT_EQ(in.ChooseVoice(c.now), &in.voices[17]) << c.now;
        EXPECT_FALSE(in.voices[17].active) << "a stolen voice stops before it restarts";
    }
}

TEST(KInstrument, ExclusiveGroupReleasesEarlierVoicesOfTheGroup) {
    EngineRig rig;
    rig.AddInstrument();
    rig.AddZone(0, 60, 60);
    rig.AddZone(0, 60, 60);
    rig.AddZone(0, 61, 61);
    KInstrument& in = *rig.engine.instruments[0];
    // All three zones share group 3. Key 61 sounds zone 2 in voice 0; key 60 then starts zone 0 in
    // voice 1 and zone 1 in voice 2.
    for (int z = 0; z < 3; ++z) in.zones[z]->exclusiveGroup = 3;
    rig.Queue(0x90, 61, 100);
    rig.Render();
    rig.Queue(0x90, 60, 100);
    rig.Render();
    EXPECT_TRUE(in.voices[0].released) << "key 61 of the group";
    EXPECT_TRUE(in.voices[1].released) << "the first zone of the same note-on";
    EXPECT_FALSE(in.voices[2].released);
    // Voice 2, started last, is the one the group keeps.
    EXPECT_EQ(in.voices[2].zone.load(), in.zones[1]);
}

TEST(KInstrument, NoteOffRules) {
    struct Case {
        const char* what;
        int loopMode;
        bool pedal;
        bool releasedAfterNoteOff;
    };
    // Each case gives a loop mode (1 is the one-shot case), whether the pedal goes down, and
    // whether the note-off should release voice 0.
    for (Case c : {Case{"plain", 0, false, true}, Case{"one-shot ignores note-off", 1, false, false},
                   Case{"held by the pedal", 0, true, false}}) {
        EngineRig rig;
        rig.AddInstrument();
        rig.AddZone(0, 0, 127, 1, 127, 1, 48);
        KInstrument& in = *rig.engine.instruments[0];
        in.zones[0]->loopMode = c.loopMode;
        in.zones[0]->FillPreload(); // notes play the mode their preload was filled for
        // The instrument obeys the pedal; only the pedal case sends CC 64 with value 127 (pedal
        // down).
        in.sustainPedalOn = 1;
        if (c.pedal) rig.Queue(0xB0, 64, 127);
        rig.Queue(0x90, 55, 100);
        rig.Queue(0x80, 54, 0); // another key: nothing
        rig.Render();
        EXPECT_FALSE(in.voices[0].released) << c.what;
        rig.Queue(0x80, 55, 0);
        rig.Render();
        EXPECT_EQ(static_cast<bool>(in.voices[0].released), c.releasedAfterNoteOff) << c.what;
        if (c.pedal) {
            EXPECT_TRUE(in.voices[0].heldByPedal);
            rig.Queue(0xB0, 64, 0);
            rig.Render();
            EXPECT_TRUE(in.voices[0].released) << "the pedal going up releases held voices";
        }
    }
}

// sustainPedalOn is not set here, so the pedal-down CC holds nothing and the note-off in the same
// block releases the voice.
TEST(KInstrument, PedalIsIgnoredWhenSwitchedOff) {
    EngineRig rig;
    rig.AddInstrument();
    rig.AddZone(0);
    KInstrument& in = *rig.engine.instruments[0];
    rig.Queue(0xB0, 64, 127);
    rig.Queue(0x90, 60, 100);
    rig.Queue(0x80, 60, 0);
    rig.Render();
    EXPECT_TRUE(in.voices[0].released);
}

// A note-off releases the voices of the key that started them, whatever the
// zone's root key became while the note was held (the editor may change it).
TEST(KInstrument, NoteOffFindsTheVoicesOfItsKeyAfterARootKeyEdit) {
    EngineRig rig;
    rig.AddInstrument();
    rig.AddZone(0, 0, 127, 1, 127, 1, 60);
    KInstrument& in = *rig.engine.instruments[0];
    in.zones[0]->loopMode = kLoop;
    // With root 60, key 64 plays with a transpose of 4; after the root moves to 62, 62 + 4 would
    // give 66.
    rig.Queue(0x90, 64, 100);
    rig.Render();
    in.zones[0]->rootKey = 62;
    rig.Queue(0x80, 66, 0); // the old root plus the note's transpose: not this note
    rig.Render();
    EXPECT_FALSE(in.voices[0].released);
    rig.Queue(0x80, 64, 0);
    rig.Render();
    EXPECT_TRUE(in.voices[0].released);
}

// The pedal holds notes only while the instrument obeys it: switching the
// option off with the pedal down, or a panic, lets go of it.
TEST(KInstrument, APedalTheInstrumentNoLongerObeysHoldsNothing) {
    struct Case {
        const char* what;
        bool optionOff; // else a panic
        bool noteOffFirst;
    };
    // Each case: whether the pedal stops being obeyed by switching the option off or by a panic,
    // and whether the note-off comes before that or after.
    for (Case c : {Case{"option off, then note-off", true, false}, Case{"note-off held, then option off", true, true},
                   Case{"note-off held, then panic", false, true}, Case{"panic, then note-off", false, false}}) {
        EngineRig rig;
        rig.AddInstrument();
        rig.AddZone(0);
        KInstrument& in = *rig.engine.instruments[0];
        in.sustainPedalOn = 1;
        rig.Queue(0xB0, 64, 127);
        rig.Queue(0x90, 60, 100);
        if (c.noteOffFirst) rig.Queue(0x80, 60, 0);
        rig.Render();
        EXPECT_FALSE(in.voices[0].released) << c.what;
        if (c.optionOff) in.sustainPedalOn = 0;
        else rig.engine.Panic();
        if (!c.noteOffFirst) rig.Queue(0x80, 60, 0);
        rig.Render();
        EXPECT_TRUE(in.voices[0].released) << c.what;
        EXPECT_EQ(in.pedalDown, 0) << c.what;
        // A later note is released by its note-off, as with no pedal: it
        // ends at once (released before it sounded).
        rig.Queue(0x90, 62, 100);
        rig.Queue(0x80, 62, 0);
        rig.Render();
        EXPECT_EQ(rig.ActiveVoices(0), 1) << c.what;
        if (c.optionOff) continue;
        // After a panic the pedal works again.
        rig.Queue(0xB0, 64, 127);
        rig.Queue(0x90, 64, 100);
        rig.Queue(0x80, 64, 0);
        rig.Render();
        // The assert checks that the new note landed in voice 1 before that voice's flags are
        // inspected.
        ASSERT_EQ(in.voices[1].key, 64) << c.what;
        EXPECT_FALSE(in.voices[1].released) << c.what;
        EXPECT_TRUE(in.voices[1].heldByPedal) << c.what;
    }
}

TEST(KInstrument, ReleaseTriggerZonesSoundOnNoteOff) {
    EngineRig rig;
    rig.AddInstrument();
    rig.AddZone(0, 60, 60);
    rig.AddZone(0, 60, 60);
    KInstrument& in = *rig.engine.instruments[0];
    in.zones[1]->releaseTrigger = 1;
    // Zone 1 is a release-trigger zone, so a note-on at velocity 127 sounds only zone 0.
    rig.Queue(0x90, 60, 127);
    rig.Render();
    EXPECT_EQ(rig.ActiveVoices(0), 1) << "the release zone is silent on note-on";
    // A note-on with velocity 0 acts as the note-off, and this note-off starts zone 1.
    rig.Queue(0x90, 60, 0);
    rig.Render();
    EXPECT_EQ(rig.ActiveVoices(0), 2);
    EXPECT_EQ(in.voices[1].zone.load(), in.zones[1]);
    // At velocity 100 the factor is (1 - 100/127) * 24, about 5.1 dB down, passed to Pow10Lookup
    // as -5.1 / 20.
    EXPECT_FLOAT_EQ(in.voices[1].velocityGain, Pow10Lookup(-(1.0f - 100 / 127.0f) * 24.0f / 20.0f))
        << "velocity 0 plays the release zone at velocity 100";
    EXPECT_FALSE(in.voices[1].released) << "a note-off never releases release-trigger voices";
}

TEST(KInstrument, ActiveVoicesCountsReleasedVoicesStillSounding) {
    EngineRig rig;
    rig.AddInstrument();
    rig.AddZone(0);
    KInstrument& in = *rig.engine.instruments[0];
    rig.Queue(0x90, 60, 100);
    rig.Queue(0x90, 62, 100);
    rig.Render();
    rig.Queue(0x80, 60, 0);
    rig.Render();
    EXPECT_TRUE(in.voices[0].released);
    EXPECT_TRUE(in.voices[0].active) << "300 ms of release";
    // The count still includes voice 0, which is released but not yet silent.
    EXPECT_EQ(in.activeVoices, 2);
    // CC 123 is MIDI's All Notes Off.
    rig.Queue(0xB0, 123, 0);
    rig.Render();
    EXPECT_TRUE(in.voices[1].released) << "all notes off";
}

// Zones and instruments come and go on the editor's thread while the audio
// thread renders with notes playing and the disk thread refills.
TEST(KSamplerEngineConcurrency, StructuralEditsWhileRenderingAndStreaming) {
    EngineRig rig;
    for (int i = 0; i < 4; ++i) {
        rig.AddInstrument();
        rig.AddZone(i);
    }
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0}, skipped{0}, edits{0};
    std::thread audio([&] {
        std::mt19937 random(1);
        std::vector<float> buffers(8 * 256);
        float* out[8];
        for (int i = 0; i < 8; ++i) out[i] = buffers.data() + 256 * i;
        while (!stop) {
            KMidiQueue& q = rig.engine.events;
            // New events are queued only after a block has taken the previous ones. When random()
            // % 3 is nonzero the event is a note-on, which is about two times in three. Each
            // event's offset lies inside the 256-frame block.
            if (q.count == 0) {
                for (int e = 0; e < 8; ++e) {
                    const int key = 30 + static_cast<int>(random() % 60);
                    q.events[q.count++] = KMidiEvent{static_cast<uint8_t>(random() % 3 ? 0x90 : 0x80),
                                                     static_cast<uint8_t>(key), 100,
                                                     static_cast<int32_t>(random() % 256)};
                }
            }
            std::fill(buffers.begin(), buffers.end(), 0.0f);
            // A false return leaves the queue filled, so the same events are offered again in the
            // next block; only false returns count as skipped.
            if (rig.engine.Process(out, 256)) {
                q.count = 0;
                ++blocks;
            } else {
                ++skipped;
            }
        }
    });
    std::thread editor([&] {
        std::mt19937 random(2);
        while (!stop) {
            // The slot is drawn from 0..15. An empty slot adds an instrument wherever the rig
            // places it, while a filled slot is deleted as a whole.
            const int slot = static_cast<int>(random() % 16);
            KInstrument* in = rig.engine.instruments[slot];
            switch (random() % 4) {
            case 0:
                if (in == nullptr) rig.AddInstrument();
                else rig.engine.DeleteInstrument(slot);
                break;
            default:
                if (in != nullptr) {
                    const int z = static_cast<int>(random() % 4);
                    // A refused zone delete adds a zone instead: a zone index with no zone, or a
                    // zone still sounding, is refused.
                    if (!in->DeleteZone(z)) rig.AddZone(slot);
                }
            }
            ++edits;
            // An editor edits at a human pace, not in a tight loop.
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    // A few seconds, and long enough for both sides to have done real work
    // (a sanitizer and a loaded machine slow the render down).
    const auto started = std::chrono::steady_clock::now();
    // The loop waits at least 3 s, then longer until both counters pass 50, but never beyond 60 s.
    while (std::chrono::steady_clock::now() - started < std::chrono::seconds(3) ||
           ((blocks <= 50 || edits <= 50) && std::chrono::steady_clock::now() - started < std::chrono::seconds(60)))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop = true;
    audio.join();
    editor.join();
    EXPECT_GT(blocks.load(), 50);
    EXPECT_GT(edits.load(), 50);
}

} // namespace
