// Events a host gives before blocks of 0 frames (hosts call process with no
// frames at transport stops, just to pass events): the next block that has
// frames plays them, at its first frame, in the order they came. The effect
// under test plays key 60 on MIDI channel 1 with instant attack and a short
// release, from a sample longer than these renders.
#pragma once

#include "EffectBench.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

struct ZeroFrameCase {
    std::string what;
    bool heldBefore; // the note was sounding before the events came
    std::vector<VstMidiEvent> events;
    bool soundsAfter;
};

inline const std::vector<ZeroFrameCase>& ZeroFrameCases() {
    static const std::vector<ZeroFrameCase> cases = {
        {"a note-off stops the note", true, {Midi(0x80, 60, 0)}, false},
        {"a note-off for a late frame stops the note", true, {Midi(0x80, 60, 0, 300)}, false},
        {"a note-on sounds", false, {Midi(0x90, 60, 127, 200)}, true},
        {"on, off, on: sounding", false, {Midi(0x90, 60, 127, 300), Midi(0x80, 60, 0, 200), Midi(0x90, 60, 127, 100)},
         true},
        {"on, off: silent", true, {Midi(0x90, 60, 127, 300), Midi(0x80, 60, 0, 100)}, false},
    };
    return cases;
}

// The peak of both channels of pair 0 over frames [from, to) of a block.
inline float PairZeroPeak(const Outputs& out, int from, int to) {
    float peak = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = from; i < to; ++i) peak = std::max(peak, std::fabs(out.data[static_cast<size_t>(c)][static_cast<size_t>(i)]));
    return peak;
}

// Lets every note go (and the pedal): the effect is silent for the next case.
inline void ExpectSilentForTheNextCase(AEffect* e, Outputs& out) {
    SendMidi(e, 0xB0, 64, 0);
    SendMidi(e, 0xB0, 123, 0);
    for (int b = 0; b < 8; ++b) e->processReplacing(e, nullptr, out.pointers, static_cast<VstInt32>(out.data[0].size()));
    EXPECT_EQ(PairZeroPeak(out, 0, static_cast<int>(out.data[0].size())), 0.0f) << "silent for the next case";
}

// Runs one case on an open effect that sounds nothing at the start; leaves
// it silent again. `give` hands the case's events to the effect (through the
// host's list, or the editor's own queue).
template <class Give>
void RunZeroFrameCase(AEffect* e, const ZeroFrameCase& c, Give give) {
    SCOPED_TRACE(c.what);
    constexpr int kBlock = 512;
    Outputs out(kBlock);
    if (c.heldBefore) {
        SendMidi(e, 0x90, 60, 127);
        for (int b = 0; b < 8; ++b) e->processReplacing(e, nullptr, out.pointers, kBlock);
        ASSERT_GT(PairZeroPeak(out, 0, kBlock), 0.1f) << "held";
    }
    give(c.events);
    // Both render entries, as hosts use either.
    e->process(e, nullptr, out.pointers, 0);
    e->processReplacing(e, nullptr, out.pointers, 0);
    e->processReplacing(e, nullptr, out.pointers, kBlock);
    if (c.soundsAfter) {
        EXPECT_GT(PairZeroPeak(out, 0, 64), 0.1f) << "from the block's first frame";
    }
    for (int b = 0; b < 8; ++b) e->processReplacing(e, nullptr, out.pointers, kBlock);
    if (c.soundsAfter) {
        EXPECT_GT(PairZeroPeak(out, 0, kBlock), 0.1f) << "still sounding";
    } else {
        EXPECT_EQ(PairZeroPeak(out, 0, kBlock), 0.0f) << "the note stopped";
    }
    ExpectSilentForTheNextCase(e, out);
}

// The case's events as one list through effProcessEvents.
inline void GiveThroughHost(AEffect* e, const std::vector<VstMidiEvent>& events) {
    std::vector<VstMidiEvent> copies = events;
    std::vector<uint8_t> block(sizeof(VstEvents) + sizeof(VstEvent*) * copies.size());
    auto* list = reinterpret_cast<VstEvents*>(block.data());
    list->numEvents = static_cast<VstInt32>(copies.size());
    VstEvent** slots = reinterpret_cast<VstEvent**>(block.data() + offsetof(VstEvents, events));
    for (size_t i = 0; i < copies.size(); ++i) slots[i] = reinterpret_cast<VstEvent*>(&copies[i]);
    e->dispatcher(e, effProcessEvents, 0, 0, list, 0.0f);
}

// Every case, given through the host's list and through the editor's own
// queue (keyboard, audition, faders) alike.
template <class Effect>
void RunZeroFrameCasesBothWays(AEffect* e, Effect& effect) {
    for (const ZeroFrameCase& c : ZeroFrameCases()) {
        RunZeroFrameCase(e, c, [&](const std::vector<VstMidiEvent>& events) { GiveThroughHost(e, events); });
        RunZeroFrameCase(e, c, [&](const std::vector<VstMidiEvent>& events) {
            for (const VstMidiEvent& m : events) {
                const uint8_t bytes[3] = {static_cast<uint8_t>(m.midiData[0]), static_cast<uint8_t>(m.midiData[1]),
                                          static_cast<uint8_t>(m.midiData[2])};
                effect.QueueMidiEvent(bytes, m.deltaFrames);
            }
        });
    }
}
