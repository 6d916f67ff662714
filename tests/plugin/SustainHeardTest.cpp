// Every sustain control is heard: a sustain set away from its envelope's
// peak while its decay is 0 (which would hold the envelope at the peak)
// gets a decay of 1 ms, whichever way it is set, so the level falls to the
// sustain.
#include "SoundRig.h"

#include <functional>

namespace {

struct Envelope {
    const char* name;
    float KSampleZone::*sustain;
    float KSampleZone::*decay;
    float away;      // the sustain set
    int parameter;   // that sets it, or -1
    float value;     // of the parameter
    float cutoff;    // of the zone
};

const Envelope kEnvelopes[] = {
    {"amplitude", &KSampleZone::ampSustain, &KSampleZone::ampDecay, static_cast<float>(20.0 * std::log10(0.5)), 5,
     0.5f, 100.0f},
    {"filter", &KSampleZone::filterSustain, &KSampleZone::filterDecay, 30.0f, 9, 0.3f, 100.0f},
    // The knob's top opens a low cutoff up.
    {"filter above its peak", &KSampleZone::filterSustain, &KSampleZone::filterDecay, 200.0f, -1, 0.0f, 20.0f},
};

class SustainHeard : public ::testing::Test {
protected:
    // One zone over the tone, with the zone's defaults (decays 0) but the
    // cutoff.
    std::unique_ptr<KSamplerVST> Plugin(float cutoff) {
        auto p = rig.Plugin();
        KSampleZone* zone = SoundRig::AddZone(*p, tone, 1);
        EXPECT_NE(zone, nullptr);
        if (zone != nullptr) zone->cutoff = cutoff;
        p->engine.UpdateGains();
        return p;
    }
    static KSampleZone& Zone(KSamplerVST& p) { return *p.engine.instruments[0]->zones[0]; }

    // The level of a held note once its envelopes have settled.
    static double Level(KSamplerVST& p) {
        SoundRig::Midi(p, 0x90, 60, 127);
        return SoundRig::Rms(SoundRig::RenderLeft(p, 32), 4096);
    }

    SoundRig rig;
    std::wstring tone = rig.Tone(L"5k.wav", 5000.0, false);
};

TEST_F(SustainHeard, ASustainAwayFromThePeakIsHeardWhicheverWayItIsSet) {
    struct Path {
        const char* name;
        std::function<bool(KSamplerVST&, const Envelope&)> set;
    };
    // A source whose zone holds the sustain with a decay of 0, as an older
    // file or another writer may hold it.
    auto source = [&](const Envelope& e) {
        auto s = Plugin(e.cutoff);
        Zone(*s).*e.sustain = e.away;
        Zone(*s).*e.decay = 0.0f;
        return s;
    };
    const Path paths[] = {
        {"automation",
         [](KSamplerVST& p, const Envelope& e) {
             if (e.parameter < 0) return false; // no parameter reaches it
             p.setParameter(e.parameter, e.value);
             return true;
         }},
        {"project file",
         [&](KSamplerVST& p, const Envelope& e) {
             const std::wstring file = rig.folder.File(L"sustain.kss");
             return source(e)->SaveProject(file.c_str(), -1) && p.LoadProject(file.c_str(), 0, false);
         }},
        {"state chunk",
         [&](KSamplerVST& p, const Envelope& e) {
             std::vector<uint8_t> chunk = SoundRig::ChunkOf(*source(e));
             return p.setChunk(chunk.data(), static_cast<VstInt32>(chunk.size()), false) == 1;
         }},
    };
    for (const Envelope& e : kEnvelopes) {
        const double atPeak = Level(*Plugin(e.cutoff));
        // What the sustain says: the same sustain reached through a decay
        // of 1 ms.
        auto reference = Plugin(e.cutoff);
        Zone(*reference).*e.sustain = e.away;
        Zone(*reference).*e.decay = 1.0f;
        reference->engine.UpdateGains();
        const double expected = Level(*reference);
        ASSERT_GT(std::fabs(expected - atPeak), 0.2 * atPeak) << e.name << ": the sustain must be audible";
        for (const Path& path : paths) {
            auto p = Plugin(e.cutoff);
            if (!path.set(*p, e)) continue;
            EXPECT_EQ(Zone(*p).*e.decay, 1.0f) << e.name << " by " << path.name;
            EXPECT_NEAR(Level(*p), expected, 0.01 * expected)
                << e.name << " by " << path.name << " (" << atPeak << " at the peak)";
        }
    }
}

// A sustain at the peak needs no decay: a decay of 0 stays 0.
TEST_F(SustainHeard, ASustainAtThePeakKeepsADecayOfZero) {
    auto p = Plugin(100.0f);
    p->setParameter(5, 1.0f);
    p->setParameter(9, 1.0f);
    EXPECT_EQ(Zone(*p).ampDecay, 0.0f);
    EXPECT_EQ(Zone(*p).filterDecay, 0.0f);
}

} // namespace
