/*
 * Tests how KSamplerVST maps host parameter values in 0..1 onto instrument and zone fields, how
 * those fields read back, and how out-of-range values, empty rows and a render hold are handled.
 * The tests also check that the audio thread recomputes envelope coefficients and gains after
 * edits. A plain host callback records every opcode in a global vector, so tests can count the
 * plug-in's requests for idle time. The fixture writes a square-wave WAV and then clears that
 * record, so calls made while the plug-in was constructed do not count. The last test builds its
 * own plug-in with a host that records nothing, because it is called from several threads.
 */
#include "SamplerVST.h"

#include "TempFolder.h"
#include "WavWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

// Global because the host callback is a plain function pointer. Only single-threaded tests use it.
std::vector<VstInt32> gHostCalls;

VstIntPtr RecordingHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    gHostCalls.push_back(opcode);
    // A nonzero version, so the plug-in sees a host. Every other request is answered 0.
    return opcode == audioMasterVersion ? 2400 : 0;
}

// Counts audioMasterNeedIdle among all recorded calls. Tests compare it before and after a write
// to see one request per accepted write.
int NeedIdleCalls() {
    int n = 0;
    for (VstInt32 opcode : gHostCalls) n += opcode == audioMasterNeedIdle ? 1 : 0;
    return n;
}

// Parameters per row. Row r's parameter p has index r × 19 + p, so 4 × kGroup + 3 = 79 is row 4's
// attack.
constexpr int kGroup = 19;

class SamplerParametersTest : public ::testing::Test {
protected:
    SamplerParametersTest() : plugin(RecordingHost) {
        wav = folder.File(L"p.wav");
        // 30000 mono 16-bit frames of a square wave with a 100-sample period at ±10000.
        EXPECT_TRUE(WriteBytes(wav, WavWriter(1, 16).Generate(30000, [](int64_t i, int) {
            return static_cast<int32_t>(i % 100 < 50 ? 10000 : -10000);
        }).Build()));
        // `plugin` is constructed before this body runs, so the calls it made to the host are
        // cleared here.
        gHostCalls.clear();
    }
    // The tests rely on a new plug-in having an instrument in engine slot 0, shown in row 0.
    KInstrument& First() { return *plugin.engine.instruments[0]; }
    // One zone over the whole key and velocity range on the given layer. It returns the zone's
    // index, or a negative value on failure.
    int AddZone(int layer) { return First().AddZone(wav.c_str(), 60, 0, 127, 127, 1, layer, nullptr, 0); }

    TempFolder folder;
    std::wstring wav;
    KSamplerVST plugin;
};

TEST_F(SamplerParametersTest, NamesAndLabels) {
    struct Case {
        VstInt32 index;
        const char* name;
    };
    for (const Case& c : {Case{0, "Inst1:Volume"}, Case{2, "Inst1:Current Layer"}, Case{18, "Inst1:LPF Velo to Cutoff"},
                          Case{19, "Inst2:Volume"}, Case{19 * 7 + 11, "Inst8:Reverb On/Off"},
                          Case{303, "Inst16:LPF Velo to Cutoff"}}) {
        char text[64] = "untouched";
        plugin.getParameterName(c.index, text);
        EXPECT_STREQ(text, c.name);
    }
    // Out-of-range indices must leave the buffer exactly as it was, not even writing an empty
    // string.
    for (VstInt32 index : {-1, 304, 100000}) {
        char text[64] = "untouched";
        plugin.getParameterName(index, text);
        EXPECT_STREQ(text, "untouched") << index;
    }
    char label[8] = {};
    plugin.getParameterLabel(200, label);
    EXPECT_STREQ(label, "%");
    EXPECT_TRUE(plugin.canParameterBeAutomated(303));
}

// Each parameter, a host value, the field it lands in and what reads back.
TEST_F(SamplerParametersTest, EveryParameterScalesIntoItsField) {
    // Each case sets one parameter, checks the field it lands in, the value read back, and one
    // more idle request. Worked scales include: pan ×100 (0.75 → 75), amp times ×2000 (0.5 → 1000
    // ms), filter times ×5000, cutoff ×100, resonance ×5, key to cutoff (v − 0.5) × 20, and
    // velocity to cutoff (v − 0.5) × 2 (0.0 → −1).
    ASSERT_EQ(AddZone(1), 0);
    KInstrument& in = First();
    KSampleZone& z = *in.zones[0];
    struct Case {
        int p;
        float v;
        std::function<double()> field;
        double expected;
        float readBack;
    };
    const std::vector<Case> cases = {
        {0, 0.25f, [&] { return in.volume; }, 0.25, 0.25f},
        {1, 0.75f, [&] { return in.pan; }, 75.0, 0.75f},
        {3, 0.5f, [&] { return z.ampAttack; }, 1000.0, 0.5f},
        {4, 0.25f, [&] { return z.ampDecay; }, 500.0, 0.25f},
        {5, 1.0f, [&] { return z.ampSustain; }, 0.0, 1.0f},
        {5, 0.5f, [&] { return z.ampSustain; }, 20.0 * std::log10(0.5), 0.5f},
        {6, 0.1f, [&] { return z.ampRelease; }, 0.1f * 2000.0, 0.1f},
        {7, 0.2f, [&] { return z.filterAttack; }, 0.2f * 5000.0, 0.2f},
        {8, 0.4f, [&] { return z.filterDecay; }, 0.4f * 5000.0, 0.4f},
        {9, 0.6f, [&] { return z.filterSustain; }, 0.6f * 100.0, 0.6f},
        {10, 0.8f, [&] { return z.filterRelease; }, 0.8f * 5000.0, 0.8f},
        {11, 1.0f, [&] { return in.reverbOn; }, 1, 1.0f},
        {11, 0.99f, [&] { return in.reverbOn; }, 0, 0.0f},
        {12, 0.3f, [&] { return in.reverbSend; }, 0.3f, 0.3f},
        {13, 0.4f, [&] { return in.reverbSize; }, 0.4f, 0.4f},
        {14, 0.6f, [&] { return in.reverbDamp; }, 0.6f, 0.6f},
        {15, 0.5f, [&] { return z.cutoff; }, 50.0, 0.5f},
        {16, 0.4f, [&] { return z.resonance; }, 0.4f * 5.0, 0.4f},
        {17, 0.5f, [&] { return z.keyToCutoff; }, 0.0, 0.5f},
        {17, 1.0f, [&] { return z.keyToCutoff; }, 10.0, 1.0f},
        {18, 0.5f, [&] { return z.velocityToCutoff; }, 0.0, 0.5f},
        {18, 0.0f, [&] { return z.velocityToCutoff; }, -1.0, 0.0f},
    };
    for (const Case& c : cases) {
        const int before = NeedIdleCalls();
        plugin.setParameter(c.p, c.v);
        EXPECT_NEAR(c.field(), c.expected, 1e-4) << "parameter " << c.p << " at " << c.v;
        EXPECT_NEAR(plugin.getParameter(c.p), c.readBack, 1e-6) << "parameter " << c.p << " at " << c.v;
        EXPECT_EQ(NeedIdleCalls(), before + 1) << "the host is asked for idle time";
    }
    // Attack 0 must give an attack coefficient of 1, read here with no block rendered after the
    // write.
    plugin.setParameter(3, 0.0f);
    EXPECT_EQ(z.ampAttackCoef, 1.0f) << "gains and coefficients follow at once";
}

TEST_F(SamplerParametersTest, EmptyRowsAndForeignIndicesAreInert) {
    ASSERT_EQ(AddZone(1), 0);
    // Three rows that show nothing usable: unmapped, mapped to empty slot 9, and mapped to 16,
    // past the engine's slots.
    plugin.slotMap[3] = -1;
    plugin.slotMap[4] = 9; // an empty engine slot
    plugin.slotMap[5] = 16; // no engine slot at all
    // Indices 57, 79 and 97 fall in those rows, and −1 and 304 fall outside all rows. Each must
    // read 0, ask no idle time and leave the first instrument's volume at 1.0.
    for (VstInt32 index : {3 * kGroup, 4 * kGroup + 3, 5 * kGroup + 2, -1, 304}) {
        plugin.setParameter(index, 0.3f);
        EXPECT_EQ(plugin.getParameter(index), 0.0f) << index;
    }
    EXPECT_EQ(NeedIdleCalls(), 0);
    EXPECT_EQ(First().volume, 1.0);
}

TEST_F(SamplerParametersTest, CurrentLayerSurvivesARoundTripThroughTheHost) {
    KInstrument& in = First();
    plugin.setParameter(2, 0.0f);
    EXPECT_EQ(in.currentLayer, 0);
    EXPECT_EQ(plugin.getParameter(2), 0.0f);
    plugin.setParameter(2, 1.0f);
    EXPECT_EQ(in.currentLayer, 12);
    // Just below 1/12, the value times 12 is below 1 and truncates to layer 0.
    plugin.setParameter(2, std::nextafter(1.0f / 12.0f, 0.0f));
    EXPECT_EQ(in.currentLayer, 0) << "below 1/12 is layer 0";
    for (int layer = 1; layer <= 12; ++layer) {
        // Set directly on the instrument, so only the read-back and the re-write go through the
        // parameter code.
        in.currentLayer = layer;
        const float read = plugin.getParameter(2);
        EXPECT_NEAR(read, layer / 12.0, 1e-6);
        plugin.setParameter(2, read); // what automation playback does
        EXPECT_EQ(in.currentLayer, layer);
    }
}

TEST_F(SamplerParametersTest, ZoneParametersFollowTheCurrentLayer) {
    ASSERT_EQ(AddZone(1), 0);
    ASSERT_EQ(AddZone(2), 1);
    ASSERT_EQ(AddZone(1), 2);
    KInstrument& in = First();
    in.zones[0]->ampAttack = 100.0f;
    in.zones[1]->ampAttack = 700.0f;
    in.zones[2]->ampAttack = 300.0f;
    // Parameter 3 reads the first zone of the current layer (layer 1 here), so zone 0's 100 ms
    // gives 0.05.
    EXPECT_FLOAT_EQ(plugin.getParameter(3), 100.0f / 2000.0f) << "the first zone of the layer";
    plugin.setParameter(3, 0.25f);
    EXPECT_EQ(in.zones[0]->ampAttack, 500.0f);
    EXPECT_EQ(in.zones[2]->ampAttack, 500.0f) << "every zone of the layer";
    EXPECT_EQ(in.zones[1]->ampAttack, 700.0f) << "other layers keep theirs";
    plugin.setParameter(2, 2.0f / 12.0f);
    EXPECT_EQ(in.currentLayer, 2);
    EXPECT_FLOAT_EQ(plugin.getParameter(3), 700.0f / 2000.0f);
    // Layer 5 holds no zones, so there is nothing to read and 0 comes back.
    plugin.setParameter(2, 5.0f / 12.0f);
    EXPECT_EQ(plugin.getParameter(3), 0.0f) << "a layer without zones reads 0";
}

// Values no host range can hold read back inside 0..1; values that have no
// meaning as a field are stored as the nearest that has.
TEST_F(SamplerParametersTest, ReadBacksStayInRangeAndFieldsStayFinite) {
    ASSERT_EQ(AddZone(1), 0);
    KSampleZone& z = *First().zones[0];
    // 20·log10(0) is −∞. The field must instead be finite and at most −100 dB, which reads back
    // within 1e-4 of 0.
    plugin.setParameter(5, 0.0f);
    EXPECT_TRUE(std::isfinite(z.ampSustain));
    EXPECT_LE(z.ampSustain, -100.0f + 1e-3f);
    EXPECT_NEAR(plugin.getParameter(5), 0.0f, 1e-4);
    plugin.setParameter(16, 0.0f);
    // A Q of 0 is stored as 0.1.
    EXPECT_FLOAT_EQ(z.resonance, 0.1f) << "Q 0 has no filter";
    struct Case {
        const char* what;
        std::function<void()> edit;
        int p;
        float read;
    };
    // Fields written past what a parameter can set must still read back inside 0..1. For example,
    // 9000 ms / 2000 = 4.5 reads 1, resonance 8 / 5 = 1.6 reads 1, and key to cutoff −30 gives
    // −30/20 + 0.5 = −1, which reads 0.
    for (const Case& c : {Case{"filter sustain 150 %", [&] { z.filterSustain = 150.0f; }, 9, 1.0f},
                          Case{"attack 9 s", [&] { z.ampAttack = 9000.0f; }, 3, 1.0f},
                          Case{"sustain +6 dB", [&] { z.ampSustain = 6.0f; }, 5, 1.0f},
                          Case{"key to cutoff -30", [&] { z.keyToCutoff = -30.0f; }, 17, 0.0f},
                          Case{"resonance 8", [&] { z.resonance = 8.0f; }, 16, 1.0f},
                          Case{"pan 130", [&] { First().pan = 130.0; }, 1, 1.0f}}) {
        c.edit();
        EXPECT_EQ(plugin.getParameter(c.p), c.read) << c.what;
    }
}

TEST_F(SamplerParametersTest, AnAutomatedVolumeChangesWhatIsHeard) {
    ASSERT_EQ(AddZone(1), 0);
    plugin.open();
    std::vector<std::vector<float>> buffers(8, std::vector<float>(256));
    float* out[8];
    for (int i = 0; i < 8; ++i) out[i] = buffers[i].data();
    const uint8_t on[3] = {0x90, 60, 127};
    plugin.QueueMidiEvent(on, 0);
    auto block = [&] {
        // A null input array is passed, since the plug-in has no inputs. Only the first output's
        // peak is measured.
        plugin.processReplacing(nullptr, out, 256);
        float peak = 0;
        for (float v : buffers[0]) peak = std::max(peak, std::fabs(v));
        return peak;
    };
    for (int i = 0; i < 4; ++i) block();
    const float full = block();
    ASSERT_GT(full, 0.1f);
    plugin.setParameter(0, 0.5f);
    // Going from 1.0 to 0.5 takes 5000 frames, fewer than the 40 × 256 = 10240 rendered before
    // measuring.
    for (int i = 0; i < 40; ++i) block(); // the gain ramps 0.0001 a frame
    EXPECT_NEAR(block() / full, 0.5f, 0.01f);
}

// Hosts automate zone parameters many times a block: the zones' coefficients
// are worked out once, before the next block renders, so a note of that
// block already plays with them.
TEST_F(SamplerParametersTest, ZoneAutomationReachesTheCoefficientsByTheNextBlock) {
    ASSERT_EQ(AddZone(1), 0);
    ASSERT_EQ(AddZone(1), 1);
    KSampleZone& z = *First().zones[0];
    KSampleZone& reference = *First().zones[1];
    plugin.open();
    std::vector<std::vector<float>> buffers(8, std::vector<float>(64));
    float* out[8];
    for (int i = 0; i < 8; ++i) out[i] = buffers[i].data();
    // Only the last of several writes in a row must count: 0.25 × 2000 = 500 ms.
    for (float v : {0.1f, 0.2f, 0.25f}) plugin.setParameter(3, v); // attack 500 ms
    plugin.setParameter(5, 0.5f);                                 // sustain -6 dB
    plugin.setParameter(9, 0.4f);                                 // filter sustain 40 %
    const uint8_t on[3] = {0x90, 60, 127};
    plugin.QueueMidiEvent(on, 0);
    plugin.processReplacing(nullptr, out, 64);
    // The second zone is given the first zone's fields and recomputed directly. The plug-in's
    // coefficients must equal it bit for bit.
    reference.ampAttack = z.ampAttack;
    reference.ampSustain = z.ampSustain;
    reference.filterSustain = z.filterSustain;
    reference.UpdateCoefficients(plugin.engine.sampleRate);
    EXPECT_EQ(z.ampAttack, 500.0f);
    EXPECT_EQ(z.ampAttackCoef, reference.ampAttackCoef);
    EXPECT_EQ(z.ampSustainLevel, reference.ampSustainLevel);
    EXPECT_EQ(z.filterSustainLevel, reference.filterSustainLevel);
    // Both zones sound; 64 frames into a 500 ms attack is far from full.
    ASSERT_TRUE(First().voices[0].active);
    EXPECT_EQ(First().voices[0].zone.load(), &z);
    // 64 frames of a 500 ms attack, which is 22050 frames at 44.1 kHz, leave the envelope far
    // below full.
    EXPECT_LT(First().voices[0].ampEnvelope, 0.05);
}

// A zone parameter reaches the zones of the row's current layer only: the
// audio thread works out no coefficient of another layer's zones or of
// another instrument's.
TEST_F(SamplerParametersTest, ZoneAutomationWorksOutOnlyTheZonesItWrote) {
    for (int layer : {1, 1, 2, 2}) ASSERT_GE(AddZone(layer), 0);
    const int other = plugin.engine.AddInstrument(0, 0);
    ASSERT_GE(plugin.engine.instruments[other]->AddZone(wav.c_str(), 60, 0, 127, 127, 1, 1, nullptr, 0), 0);
    plugin.open();
    std::vector<std::vector<float>> buffers(8, std::vector<float>(64));
    float* out[8];
    for (int i = 0; i < 8; ++i) out[i] = buffers[i].data();
    // One block first, so any work pending from adding zones and opening is done before the
    // sentinel is written.
    plugin.processReplacing(nullptr, out, 64);
    // A value no working-out gives.
    constexpr float kUntouched = -7.0f;
    for (KInstrument* in : {&First(), plugin.engine.instruments[other]})
        for (KSampleZone* z : in->zones)
            if (z != nullptr) z->ampReleaseCoef = kUntouched;
    plugin.setParameter(6, 0.25f); // release 500 ms, layer 1 of the first row
    plugin.processReplacing(nullptr, out, 64);
    // With a 500 ms release, the coefficient is 1 − e^(−1/(rate × 0.5)). At 44100 Hz this is about
    // 4.535e-5.
    const float worked = static_cast<float>(1.0 - std::exp(-1.0 / (plugin.engine.sampleRate * 0.5)));
    EXPECT_FLOAT_EQ(First().zones[0]->ampReleaseCoef, worked);
    EXPECT_FLOAT_EQ(First().zones[1]->ampReleaseCoef, worked);
    EXPECT_EQ(First().zones[2]->ampReleaseCoef, kUntouched) << "layer 2";
    EXPECT_EQ(First().zones[3]->ampReleaseCoef, kUntouched) << "layer 2";
    EXPECT_EQ(plugin.engine.instruments[other]->zones[0]->ampReleaseCoef, kUntouched) << "another instrument";
}

// A host value beyond 0..1 is held at the end it passed (a reverb size of 2
// would run away); NaN changes nothing.
TEST_F(SamplerParametersTest, HostValuesBeyondTheRangeAreHeldAtItsEnds) {
    // Each case checks that a value past 0..1 lands on the field's end. Infinities and 1e30 count
    // as past the range too.
    KInstrument& in = First();
    struct Case {
        int p;
        float v;
        std::function<double()> field;
        double expected;
    };
    const Case cases[] = {
        {0, 1.5f, [&] { return in.volume; }, 1.0},
        {0, -3.0f, [&] { return in.volume; }, 0.0},
        {13, 2.0f, [&] { return in.reverbSize; }, 1.0},
        {14, 1e30f, [&] { return in.reverbDamp; }, 1.0},
        {12, std::numeric_limits<float>::infinity(), [&] { return in.reverbSend; }, 1.0},
        {1, -std::numeric_limits<float>::infinity(), [&] { return in.pan; }, 0.0},
    };
    for (const Case& c : cases) {
        plugin.setParameter(c.p, c.v);
        EXPECT_EQ(c.field(), c.expected) << c.p << " " << c.v;
    }
    plugin.setParameter(0, 0.25f);
    // NaN must leave the 0.25 set just before.
    plugin.setParameter(0, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(in.volume, 0.25);
}

// While a project is replaced (a hold is on) a parameter write reaches no
// instrument, as a block renders none: it is dropped.
TEST_F(SamplerParametersTest, AWriteWhileAProjectIsReplacedIsDropped) {
    // The only write outside the hold. It is the one idle request counted below.
    plugin.setParameter(0, 0.25f);
    {
        KRenderHold hold(&plugin.engine.structure);
        // Under the hold, the write must not change the instrument, even though it is visible to
        // this thread right away.
        plugin.setParameter(0, 0.75f);
        EXPECT_EQ(First().volume, 0.25);
    }
    EXPECT_EQ(NeedIdleCalls(), 1) << "nor is the host asked for idle time";
    plugin.setParameter(0, 0.75f);
    EXPECT_EQ(First().volume, 0.75);
}

} // namespace

// The editor's edits (fields written on its thread, then the engine told)
// and host automation from a thread of its own, while the audio thread
// renders: no coefficient or gain is left computed from a value its field
// no longer holds. The audio thread is their only writer, so the thread
// sanitizer's build sees no two threads write one.
TEST_F(SamplerParametersTest, EditorEditsAndAutomationTogetherLeaveEveryCoefficientMatchingItsFields) {
    // A host whose answers keep nothing: it is called from every thread.
    KSamplerVST plugin([](AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) -> VstIntPtr {
        // Records nothing, because a shared vector written from three threads would race.
        return opcode == audioMasterVersion ? 2400 : 0;
    });
    KInstrument& in = *plugin.engine.instruments[0];
    // 48 zones give the editor loop and the audio thread plenty of zones to meet on at once.
    for (int z = 0; z < 48; ++z) ASSERT_EQ(in.AddZone(wav.c_str(), 60, 0, 127, 127, 1, 1, nullptr, 0), z);
    plugin.open();
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        std::vector<std::vector<float>> buffers(8, std::vector<float>(64));
        float* out[8];
        for (int i = 0; i < 8; ++i) out[i] = buffers[i].data();
        // Renders until stopped, counting blocks so the main thread can wait for fresh ones.
        while (!stop) {
            plugin.processReplacing(nullptr, out, 64);
            ++blocks;
        }
    });
    std::thread automation([&] {
        for (int round = 0; round < 3000; ++round)
            for (int p : {0, 1, 3, 4, 5, 6, 7, 8, 9, 10})
                plugin.setParameter(p, static_cast<float>((round * 7 + p) % 101) / 100.0f);
    });
    // What the editor's envelope, filter and zone controls write.
    float KSampleZone::*const edited[] = {&KSampleZone::ampAttack,    &KSampleZone::ampDecay,
                                          &KSampleZone::ampSustain,   &KSampleZone::ampRelease,
                                          &KSampleZone::filterAttack, &KSampleZone::filterDecay,
                                          &KSampleZone::filterSustain, &KSampleZone::filterRelease,
                                          &KSampleZone::pan};
    for (int round = 0; round < 600; ++round) {
        for (int slot = 0; slot < KInstrument::kZones; ++slot) {
            KSampleZone* zone = in.zones[slot];
            if (zone == nullptr) continue;
            uint32_t stale = 0;
            for (auto field : edited) {
                // Values from 30 down to 30 − 36 × 0.8 = 1.2. Every zone gets the same value in a
                // round.
                StoreSetting(zone->*field, static_cast<float>(round % 37) * -0.8f + 30.0f);
                // The coefficients that depend on each written field are gathered as bits, so the
                // zone is marked stale once with all of them.
                stale |= KSampleZone::CoefficientsOf(field);
            }
            in.MarkZoneStale(slot, stale);
        }
        StoreSetting(in.volume, (round % 11) / 10.0);
        StoreSetting(in.pan, static_cast<double>(round % 101));
        in.MarkGainsStale();
    }
    automation.join();
    // A whole block after the last edit takes what is still marked.
    const int seen = blocks.load();
    while (blocks.load() < seen + 2) std::this_thread::yield();
    stop = true;
    audio.join();

    struct Coefficients {
        float values[10];
        // Compared byte by byte, so two equal NaNs match and no rounding tolerance hides a
        // coefficient left from an older value.
        bool operator==(const Coefficients& o) const { return std::memcmp(values, o.values, sizeof values) == 0; }
    };
    auto coefficientsOf = [](const KSampleZone& z) {
        return Coefficients{{z.ampAttackCoef, z.ampDecayCoef, z.ampReleaseCoef, z.ampSustainLevel, z.panGainLeft,
                             z.panGainRight, z.filterAttackCoef, z.filterDecayCoef, z.filterReleaseCoef,
                             z.filterSustainLevel}};
    };
    int mismatched = 0;
    for (KSampleZone* zone : in.zones) {
        if (zone == nullptr) continue;
        const Coefficients rendered = coefficientsOf(*zone);
        // Recomputes the coefficients from the fields as they now stand. Any zone whose rendered
        // values differ kept a coefficient from an earlier value.
        zone->UpdateCoefficients(plugin.engine.sampleRate);
        mismatched += rendered == coefficientsOf(*zone) ? 0 : 1;
    }
    EXPECT_EQ(mismatched, 0) << "zones whose coefficients disagree with their fields";
    const float left = in.targetGainLeft, right = in.targetGainRight;
    in.UpdateGainTargets();
    EXPECT_EQ(left, in.targetGainLeft) << "the gains agree with volume and pan";
    EXPECT_EQ(right, in.targetGainRight);
}
