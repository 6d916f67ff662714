// What the sampler plays before its state is saved it plays the same after a
// reload: every value that automation or MIDI sets, at the ends of what it
// can set, comes back into a fresh instance through the state chunk and
// through a project file, field for field and sample for sample.
#include "SoundRig.h"
#include "StoredFields.h"

#include <functional>

namespace {

struct Setting {
    std::string name;
    std::function<void(KSamplerVST&)> apply;
};

// MIDI on channel 1, taken up by one block.
std::function<void(KSamplerVST&)> Played(std::vector<std::vector<uint8_t>> messages,
                                         std::function<void(KInstrument&)> before = nullptr) {
    return [=](KSamplerVST& p) {
        if (before) before(*p.engine.instruments[0]);
        for (const std::vector<uint8_t>& m : messages) SoundRig::Midi(p, m[0], m[1], m[2]);
        SoundRig::Render(p, 1);
    };
}

std::vector<Setting> Settings() {
    std::vector<Setting> settings;
    // The 19 parameters of the instrument's row.
    for (int p = 0; p < 19; ++p)
        for (float v : {0.0f, 1.0f})
            settings.push_back({"parameter " + std::to_string(p) + " at " + std::to_string(v),
                                [p, v](KSamplerVST& x) { x.setParameter(p, v); }});
    // The controllers whose values the instrument keeps (volume, balance,
    // pan, reverb send).
    for (uint8_t number : {7, 8, 10, 91})
        for (uint8_t value : {0, 127})
            settings.push_back({"controller " + std::to_string(number) + " at " + std::to_string(value),
                                Played({{0xB0, number, value}})});
    // The bend range by data entry after parameter number 0.
    for (uint8_t range : {0, 1, 12, 13, 24, 127})
        settings.push_back({"bend range " + std::to_string(range), Played({{0xB0, 100, 0}, {0xB0, 6, range}})});
    // Layers by the mod wheel and by key switches.
    for (uint8_t value : {0, 127})
        settings.push_back({"mod wheel at " + std::to_string(value),
                            Played({{0xB0, 1, value}}, [](KInstrument& in) { in.modWheelSelectsLayer = 1; })});
    for (uint8_t key : {24, 35})
        settings.push_back({"key switch " + std::to_string(key), Played({{0x90, key, 100}, {0x80, key, 0}},
                                                                        [](KInstrument& in) { in.keySwitchOn = 1; })});
    return settings;
}

class SavedState : public ::testing::Test {
protected:
    // One instrument with the reverb on and a zone on layers 1 and 12 over a
    // sawtooth.
    std::unique_ptr<KSamplerVST> Instrument() {
        auto p = rig.Plugin();
        KInstrument& in = *p->engine.instruments[0];
        in.reverbOn = 1;
        in.reverbSend = 0.5;
        EXPECT_NE(SoundRig::AddZone(*p, saw, 1), nullptr);
        EXPECT_NE(SoundRig::AddZone(*p, saw, 12), nullptr);
        p->engine.UpdateGains();
        return p;
    }

    // Silence until the gains rest, then a note bent all the way up.
    static std::vector<float> Heard(KSamplerVST& p) {
        SoundRig::Render(p, 24);
        SoundRig::Midi(p, 0xE0, 0x7F, 0x7F);
        SoundRig::Midi(p, 0x90, 60, 100);
        return SoundRig::Render(p, 8);
    }

    static std::vector<std::string> Differ(KSamplerVST& a, KSamplerVST& b) {
        const KInstrument& x = *a.engine.instruments[0];
        const KInstrument* y = b.engine.instruments[0];
        if (y == nullptr) return {"the instrument"};
        std::vector<std::string> names = StoredFieldsDiffer(x, *y);
        for (int z = 0; z < 2; ++z) {
            if (y->zones[z] == nullptr) {
                names.push_back("zone " + std::to_string(z));
                continue;
            }
            for (const std::string& name : StoredFieldsDiffer(*x.zones[z], *y->zones[z]))
                names.push_back("zone " + std::to_string(z) + " " + name);
        }
        return names;
    }

    static float LargestDifference(const std::vector<float>& a, const std::vector<float>& b) {
        if (a.size() != b.size()) return 1e9f;
        float d = 0.0f;
        for (size_t i = 0; i < a.size(); ++i) d = std::max(d, std::fabs(a[i] - b[i]));
        return d;
    }

    SoundRig rig;
    std::wstring saw = rig.Tone(L"saw.wav", 220.0, true);
};

TEST_F(SavedState, WhatAutomationAndMidiSetSoundsTheSameAfterAReload) {
    for (const Setting& s : Settings()) {
        auto set = Instrument();
        s.apply(*set);
        std::vector<uint8_t> chunk = SoundRig::ChunkOf(*set);
        ASSERT_FALSE(chunk.empty()) << s.name;
        const std::wstring project = rig.folder.File(L"saved.kss");
        ASSERT_TRUE(set->SaveProject(project.c_str(), -1)) << s.name;

        auto fromChunk = rig.Plugin();
        ASSERT_EQ(fromChunk->setChunk(chunk.data(), static_cast<VstInt32>(chunk.size()), false), 1) << s.name;
        auto fromFile = rig.Plugin();
        ASSERT_TRUE(fromFile->LoadProject(project.c_str(), 0, false)) << s.name;

        EXPECT_EQ(Differ(*set, *fromChunk), std::vector<std::string>{}) << s.name << ", through the chunk";
        EXPECT_EQ(Differ(*set, *fromFile), std::vector<std::string>{}) << s.name << ", through the project file";
        const std::vector<float> before = Heard(*set);
        EXPECT_EQ(LargestDifference(before, Heard(*fromChunk)), 0.0f) << s.name << ", through the chunk";
        EXPECT_EQ(LargestDifference(before, Heard(*fromFile)), 0.0f) << s.name << ", through the project file";
    }
}

// The measured case: a bend range of 24 plays a full bend 12 semitones up
// (the pitch table's reach), before and after the song is reopened.
TEST_F(SavedState, ABendRangeOf24BendsAnOctaveAfterAReload) {
    const std::wstring sine = rig.Tone(L"a440.wav", 440.0, false);
    auto set = rig.Plugin();
    ASSERT_NE(SoundRig::AddZone(*set, sine, 1), nullptr);
    set->engine.UpdateGains();
    Played({{0xB0, 100, 0}, {0xB0, 6, 24}})(*set);
    std::vector<uint8_t> chunk = SoundRig::ChunkOf(*set);
    auto reopened = rig.Plugin();
    ASSERT_EQ(reopened->setChunk(chunk.data(), static_cast<VstInt32>(chunk.size()), false), 1);
    EXPECT_EQ(reopened->engine.instruments[0]->bendRange, 24);
    // The pitch from the rising zero crossings of output 0, after the bend's
    // glide.
    auto pitch = [](KSamplerVST& p) {
        SoundRig::Midi(p, 0xE0, 0x7F, 0x7F);
        SoundRig::Midi(p, 0x90, 60, 127);
        const std::vector<float> left = SoundRig::RenderLeft(p, 16);
        int first = -1, last = -1, crossings = 0;
        for (size_t i = 2048; i < left.size(); ++i)
            if (left[i - 1] < 0.0f && left[i] >= 0.0f) {
                if (first < 0) first = static_cast<int>(i);
                last = static_cast<int>(i);
                ++crossings;
            }
        return crossings > 1 ? 44100.0 * (crossings - 1) / (last - first) : 0.0;
    };
    EXPECT_NEAR(pitch(*set), 880.0, 2.0);
    EXPECT_NEAR(pitch(*reopened), 880.0, 2.0);
}

} // namespace
