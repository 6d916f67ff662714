// The editor's knobs turned to their ends: what each stores comes back
// from the state chunk into a fresh instance, field for field and sample
// for sample, and a sustain turned away from its envelope's peak over a
// decay of 0 gets a decay of 1 ms and is heard.
#include "EditorRig.h"
#include "ProjectChunk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// Frames per Render call.
constexpr int kBlock = 512;

// Silence until the gains rest, then a note: output 0 and 1 as heard.
std::vector<float> Heard(PluginHost& host) {
    // Rendering 24 blocks (12288 frames) first lets the gains settle. Note 60 at velocity 100 then
    // plays for 8 blocks, so heard holds 8192 samples, each block's output 0 followed by its
    // output 1. The note-off and one more block release the voice before the next call.
    for (int b = 0; b < 24; ++b) host.Render(kBlock);
    host.SendMidi({{0x90, 60, 100, 0}});
    std::vector<float> heard;
    for (int b = 0; b < 8; ++b) {
        const auto& out = host.Render(kBlock);
        heard.insert(heard.end(), out[0].begin(), out[0].end());
        heard.insert(heard.end(), out[1].begin(), out[1].end());
    }
    host.SendMidi({{0x80, 60, 0, 0}});
    host.Render(kBlock);
    return heard;
}

// Heard always returns 8192 samples, so the division here is never by zero.
double Rms(const std::vector<float>& samples) {
    double sum = 0.0;
    for (float v : samples) sum += double(v) * v;
    return std::sqrt(sum / double(samples.size()));
}

// x and y are the knob's top-left corner and size its side, and the wheel is turned at its centre.
// low and high are the values expected at the bottom and top, in the units field returns.
struct Knob {
    const char* name;
    int x, y, size;
    double low, high;
    std::function<double(const KInstrument&)> field;
};

#define ZONE(f) [](const KInstrument& in) { return double(in.zones[0]->f); }
// Instrument fields are scaled into knob units: a volume stored as 0.3 reads as 30, to match the
// 0..100 range.
#define INSTRUMENT(f, scale) [](const KInstrument& in) { return double(in.f) * (scale); }

const Knob kKnobs[] = {
    {"amp attack", 58, 507, 42, 0, 2000, ZONE(ampAttack)},
    {"amp decay", 159, 507, 42, 0, 2000, ZONE(ampDecay)},
    {"amp sustain", 260, 507, 42, -30, 0, ZONE(ampSustain)},
    {"amp release", 361, 507, 42, 0, 2000, ZONE(ampRelease)},
    {"filter attack", 58, 554, 42, 0, 5000, ZONE(filterAttack)},
    {"filter decay", 159, 554, 42, 0, 5000, ZONE(filterDecay)},
    {"filter sustain", 260, 554, 42, 0, 200, ZONE(filterSustain)},
    {"filter release", 361, 554, 42, 0, 5000, ZONE(filterRelease)},
    {"cutoff", 489, 553, 42, 0, 100, ZONE(cutoff)},
    {"resonance", 538, 553, 42, 0.1f, 5, ZONE(resonance)},
    {"key to cutoff", 588, 555, 21, -10, 10, ZONE(keyToCutoff)},
    {"velocity to cutoff", 588, 574, 21, -1, 1, ZONE(velocityToCutoff)},
    {"volume", 468, 55, 42, 0, 100, INSTRUMENT(volume, 100.0)},
    {"pan", 522, 55, 42, 0, 100, INSTRUMENT(pan, 1.0)},
    {"reverb send", 489, 507, 42, 0, 100, INSTRUMENT(reverbSend, 100.0)},
    {"reverb size", 587, 508, 21, 0, 100, INSTRUMENT(reverbSize, 100.0)},
    {"reverb damp", 587, 526, 21, 0, 100, INSTRUMENT(reverbDamp, 100.0)},
};

#undef ZONE
#undef INSTRUMENT

TEST_F(SamplerEditor, KnobsAtTheirEndsComeBackFromTheChunkAndSoundTheSame) {
    const std::vector<uint8_t> base = OneZoneChunk(folder);
    Restore(base);
    HWND panel = OpenEditor();
    ASSERT_NE(panel, nullptr);
    PumpFor(50);
    const double untouched = Rms(Heard(host));
    ASSERT_GT(untouched, 0.1);
    for (const Knob& k : kKnobs) {
        for (bool top : {false, true}) {
            const std::string what = std::string(k.name) + (top ? " at its top" : " at its bottom");
            // Restoring base before each end keeps one knob's change from carrying into the next.
            Restore(base);
            PumpFor(30);
            // Far past the end: the knob stops there.
            input::MoveTo(panel, k.x + k.size / 2, k.y + k.size / 2);
            // A wheel delta of ±30000 is far past any knob's range, so the knob stops at its end.
            input::Wheel(top ? 30000 : -30000);
            PumpFor(30);
            const std::vector<uint8_t> chunk = GetChunk(host);
            LoadedChunk set;
            Load(chunk, folder, set);
            ASSERT_TRUE(set.ok) << what;
            const KInstrument& in = *set.engine.instruments[0];
            EXPECT_NEAR(k.field(in), top ? k.high : k.low, 1e-4) << what;
            // The sustains away from their peaks are reached.
            const bool ampSustainDown = std::string(k.name) == "amp sustain" && !top;
            const bool filterSustainMoved = std::string(k.name) == "filter sustain";
            // An amp sustain at −30 dB over a decay of 0 would never be reached, so the stored
            // decay has to be 1 ms.
            if (ampSustainDown) {
                EXPECT_EQ(in.zones[0]->ampDecay, 1.0f) << what;
            }
            if (filterSustainMoved) {
                EXPECT_EQ(in.zones[0]->filterDecay, 1.0f) << what;
            }

            // A fresh instance must take the chunk, store back the same fields, and play the note
            // sample for sample the same as the edited host.
            PluginHost fresh(SamplerDll());
            ASSERT_NE(fresh.effect(), nullptr);
            fresh.Open();
            ASSERT_EQ(fresh.Dispatch(effSetChunk, 0, static_cast<VstIntPtr>(chunk.size()),
                                     const_cast<uint8_t*>(chunk.data())),
                      1)
                << what;
            LoadedChunk reloaded;
            Load(GetChunk(fresh), folder, reloaded);
            ASSERT_TRUE(reloaded.ok) << what;
            EXPECT_EQ(ChangedFields(set, reloaded), std::vector<std::string>{}) << what;
            const std::vector<float> before = Heard(host), after = Heard(fresh);
            float largest = 0.0f;
            for (size_t i = 0; i < before.size(); ++i) largest = std::max(largest, std::fabs(before[i] - after[i]));
            EXPECT_EQ(largest, 0.0f) << what << ": heard differently after the reload";
            // The sustains are heard: -30 dB, and the cutoff held near 0.
            if (ampSustainDown) {
                // −30 dB is an amplitude of about 0.032, well below 0.1 of the untouched level.
                EXPECT_LT(Rms(before), 0.1 * untouched) << what;
            }
            // A filter sustain of 0 holds the cutoff near 0, which keeps the level under half.
            if (filterSustainMoved && !top) {
                EXPECT_LT(Rms(before), 0.5 * untouched) << what;
            }
            fresh.Close();
        }
    }
}

} // namespace
