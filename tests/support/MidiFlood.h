// Floods of MIDI larger than the plug-ins' 512-event queue, as hosts hand
// them over (a standalone host gathers up to 4,000 events while its audio
// is stopped and gives them in one call; events pile up over blocks of no
// frames): every event among them that ends sound is obeyed, and the note
// is silent after its release. The effect under test plays key 60 on MIDI
// channel 1 with instant attack, a short release and the sustain pedal
// obeyed, from a sample longer than these renders.
#pragma once

#include "ZeroFrameBlocks.h"

#include <string>
#include <vector>

struct FloodCase {
    std::string what;
    std::vector<VstMidiEvent> before; // given and played first
    std::vector<std::vector<VstMidiEvent>> lists; // each given at once
    bool zeroFrameBlocks;                         // a block of no frames after each list
    bool soundsAfter;
    bool hostOnly = false; // the editor sends no such flood
};

// Controller 2 (breath): an event that ends no sound and changes nothing.
inline std::vector<VstMidiEvent> Controllers(int n) { return std::vector<VstMidiEvent>(static_cast<size_t>(n), Midi(0xB0, 2, 64)); }

inline std::vector<VstMidiEvent> Then(std::vector<VstMidiEvent> events, std::vector<VstMidiEvent> more) {
    events.insert(events.end(), more.begin(), more.end());
    return events;
}

// A note-off of every key on every channel, `times` over: a host's panic.
inline std::vector<VstMidiEvent> Panic(int times) {
    std::vector<VstMidiEvent> events;
    for (int t = 0; t < times; ++t)
        for (int channel = 0; channel < 16; ++channel)
            for (int key = 0; key < 128; ++key) events.push_back(Midi(static_cast<uint8_t>(0x80 | channel), static_cast<uint8_t>(key), 0));
    return events;
}

inline const std::vector<FloodCase>& FloodCases() {
    static const std::vector<FloodCase> cases = [] {
        const VstMidiEvent on = Midi(0x90, 60, 127), off = Midi(0x80, 60, 0);
        std::vector<FloodCase> c;
        FloodCase zeroFrames{"600 controllers, each before a block of no frames, then a note-off", {on}, {}, true, false};
        for (int i = 0; i < 600; ++i) zeroFrames.lists.push_back(Controllers(1));
        zeroFrames.lists.push_back({off});
        c.push_back(zeroFrames);
        c.push_back({"4,000 events at once, a note-off last", {on}, {Then(Controllers(3999), {off})}, false, false});
        c.push_back({"4,000 events at once, a note-on of velocity 0 last", {on}, {Then(Controllers(3999), {Midi(0x90, 60, 0)})},
                     false, false});
        c.push_back({"511 events, then a note-on and its note-off", {}, {Then(Controllers(511), {on, off})}, false, false});
        c.push_back({"4,000 events at once, all-notes-off last", {on}, {Then(Controllers(3999), {Midi(0xB0, 123, 0)})}, false,
                     false});
        c.push_back({"4,000 events at once, all-sound-off last", {on}, {Then(Controllers(3999), {Midi(0xB0, 120, 0)})}, false,
                     false});
        c.push_back({"a note-off under the pedal, 4,000 events at once, pedal-up last", {Midi(0xB0, 64, 127), on, off},
                     {Then(Controllers(3999), {Midi(0xB0, 64, 0)})}, false, false});
        c.push_back({"a note-off of every key on every channel, twice over", {on}, {Panic(2)}, false, false});
        c.push_back({"a note-off of every key on every channel, then a note", {on}, {Then(Panic(1), {on})}, false, true, true});
        return c;
    }();
    return cases;
}

// Runs one case on an open effect that sounds nothing at the start; leaves
// it silent again. `give` hands a list to the effect.
template <class Give>
void RunFloodCase(AEffect* e, const FloodCase& c, Give give) {
    SCOPED_TRACE(c.what);
    constexpr int kBlock = 512;
    Outputs out(kBlock);
    if (!c.before.empty()) {
        GiveThroughHost(e, c.before);
        for (int b = 0; b < 8; ++b) e->processReplacing(e, nullptr, out.pointers, kBlock);
        ASSERT_GT(PairZeroPeak(out, 0, kBlock), 0.1f) << "sounding before the flood";
    }
    for (const std::vector<VstMidiEvent>& list : c.lists) {
        give(list);
        if (c.zeroFrameBlocks) e->processReplacing(e, nullptr, out.pointers, 0);
    }
    // The owed releases of the largest flood take a few blocks.
    for (int b = 0; b < 24; ++b) e->processReplacing(e, nullptr, out.pointers, kBlock);
    if (c.soundsAfter) {
        EXPECT_GT(PairZeroPeak(out, 0, kBlock), 0.1f) << "sounding";
    } else {
        EXPECT_EQ(PairZeroPeak(out, 0, kBlock), 0.0f) << "silent after the release";
    }
    ExpectSilentForTheNextCase(e, out);
}

// Every case through the host's list, one call a list.
inline void RunFloodCasesThroughHost(AEffect* e) {
    for (const FloodCase& c : FloodCases())
        RunFloodCase(e, c, [&](const std::vector<VstMidiEvent>& list) { GiveThroughHost(e, list); });
}

// Every case through the host's list, and through the editor's own queue
// (keyboard, audition, faders) one event at a time.
template <class Effect>
void RunFloodCasesBothWays(AEffect* e, Effect& effect) {
    RunFloodCasesThroughHost(e);
    for (const FloodCase& c : FloodCases()) {
        if (c.hostOnly) continue;
        RunFloodCase(e, c, [&](const std::vector<VstMidiEvent>& list) {
            for (const VstMidiEvent& m : list) {
                const uint8_t bytes[3] = {static_cast<uint8_t>(m.midiData[0]), static_cast<uint8_t>(m.midiData[1]),
                                          static_cast<uint8_t>(m.midiData[2])};
                effect.QueueMidiEvent(bytes, m.deltaFrames);
            }
        });
    }
}
