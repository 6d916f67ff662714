// An edit costs the audio thread only what it changed: the zone fields and
// instrument gains an edit marks are worked out before the next block, and
// nothing else is (every other coefficient keeps a value no working-out
// gives). Edits that race with blocks leave every coefficient matching its
// fields.
#include "Engine.h"
#include "RenderLeft.h"

#include "TempFolder.h"
#include "WavWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kBlock = 64;
// Six zones per instrument: the racing test edits zones 0 to 4 of instrument 0 and keeps zone 5 as
// the one never edited.
constexpr int kZones = 6;
// No coefficient or gain is ever worked out to this.
constexpr float kUntouched = -7.0f;

// Each coefficient field with the bit that names it.
struct CoefficientField {
    // A member pointer, so one table entry can read or write the same coefficient on any zone.
    float KSampleZone::*field;
    // Both pan gains share kPanGains, so a pan edit marks two of the ten table entries with one
    // bit.
    uint32_t bit;
};
const CoefficientField kCoefficients[] = {
    {&KSampleZone::ampAttackCoef, KSampleZone::kAmpAttackCoef},
    {&KSampleZone::ampDecayCoef, KSampleZone::kAmpDecayCoef},
    {&KSampleZone::ampReleaseCoef, KSampleZone::kAmpReleaseCoef},
    {&KSampleZone::ampSustainLevel, KSampleZone::kAmpSustainLevel},
    {&KSampleZone::panGainLeft, KSampleZone::kPanGains},
    {&KSampleZone::panGainRight, KSampleZone::kPanGains},
    {&KSampleZone::filterAttackCoef, KSampleZone::kFilterAttackCoef},
    {&KSampleZone::filterDecayCoef, KSampleZone::kFilterDecayCoef},
    {&KSampleZone::filterReleaseCoef, KSampleZone::kFilterReleaseCoef},
    {&KSampleZone::filterSustainLevel, KSampleZone::kFilterSustainLevel},
};
// Ten entries; Coefficients and every loop over them are sized by this.
constexpr int kCoefficientCount = sizeof kCoefficients / sizeof kCoefficients[0];

struct Coefficients {
    float values[kCoefficientCount];
    // memcmp compares bit patterns, so 0.0f and -0.0f differ here while a NaN matches itself.
    bool operator==(const Coefficients& o) const { return std::memcmp(values, o.values, sizeof values) == 0; }
};
Coefficients CoefficientsOf(const KSampleZone& z) {
    Coefficients c;
    for (int i = 0; i < kCoefficientCount; ++i) c.values[i] = z.*kCoefficients[i].field;
    return c;
}
// What the zone's fields give, worked out afresh (the zone is left so).
Coefficients WorkedOut(KSampleZone& z, int rate) {
    // This overwrites the zone's coefficients, so read what the render left before calling it.
    z.UpdateCoefficients(rate);
    return CoefficientsOf(z);
}

struct Rig {
    Rig() {
        wav = folder.File(L"z.wav");
        EXPECT_TRUE(WriteBytes(wav, WavWriter(1, 16).Generate(2000, [](int64_t, int) { return 4000; }).Build()));
        for (int i = 0; i < 2; ++i) {
            engine.AddInstrument(0, 0);
            // The EXPECT_EQ requires slots to come back as 0 to 5 in order; every later
            // zones[slot] index relies on that.
            for (int z = 0; z < kZones; ++z)
                EXPECT_EQ(engine.instruments[i]->AddZone(wav.c_str(), 60, 0, 127, 127, 1, 1, nullptr, 0), z);
        }
        engine.UpdateGains();
    }
    KInstrument& In(int i) { return *engine.instruments[i]; }
    // Sets every coefficient and target gain to kUntouched; any other value seen after a block
    // shows the audio thread worked that value out.
    void MarkEverythingUntouched() {
        for (int i = 0; i < 2; ++i) {
            // Null slots are skipped; zones[slot] is dereferenced directly elsewhere, so the rig's
            // zones are expected to be non-null.
            for (KSampleZone* z : In(i).zones)
                if (z != nullptr)
                    for (const CoefficientField& c : kCoefficients) z->*c.field = kUntouched;
            // Of the two gains, only the left is checked later for needless work.
            In(i).targetGainLeft = In(i).targetGainRight = kUntouched;
        }
    }
    TempFolder folder;
    std::wstring wav;
    KSamplerEngine engine;
};

struct FieldEdit {
    const char* what;
    float KSampleZone::*field;
    float value;
    // A mask of KSampleZone bits; zero means the field is read as it is and marks no coefficient.
    uint32_t coefficients; // what follows from the field
};
const FieldEdit kFieldEdits[10] = {
    {"amp attack", &KSampleZone::ampAttack, 250.0f, KSampleZone::kAmpAttackCoef},
    {"amp decay", &KSampleZone::ampDecay, 40.0f, KSampleZone::kAmpDecayCoef},
    {"amp sustain", &KSampleZone::ampSustain, -12.0f, KSampleZone::kAmpSustainLevel},
    {"amp release", &KSampleZone::ampRelease, 900.0f, KSampleZone::kAmpReleaseCoef},
    {"filter attack", &KSampleZone::filterAttack, 30.0f, KSampleZone::kFilterAttackCoef},
    {"filter decay", &KSampleZone::filterDecay, 70.0f, KSampleZone::kFilterDecayCoef},
    {"filter sustain", &KSampleZone::filterSustain, 40.0f, KSampleZone::kFilterSustainLevel},
    {"filter release", &KSampleZone::filterRelease, 15.0f, KSampleZone::kFilterReleaseCoef},
    {"pan", &KSampleZone::pan, 80.0f, KSampleZone::kPanGains},
    {"cutoff (read as it is)", &KSampleZone::cutoff, 40.0f, 0},
};

// Checks the engine's own field-to-bits map against this table before the other tests rely on it.
TEST(StaleCoefficients, EachFieldNamesTheCoefficientsThatFollowFromIt) {
    for (const FieldEdit& e : kFieldEdits) EXPECT_EQ(KSampleZone::CoefficientsOf(e.field), e.coefficients) << e.what;
}

TEST(StaleCoefficients, AnEditOfOneZoneWorksOutItsChangedCoefficientsAndNothingElse) {
    for (const FieldEdit& e : kFieldEdits) {
        SCOPED_TRACE(e.what);
        Rig rig;
        KInstrument& in = rig.In(1);
        // Zone 3 of instrument 1 has untouched neighbours on both sides, and all of instrument 0
        // serves as a control.
        const int edited = 3;
        rig.MarkEverythingUntouched();
        // Store, then mark, then render one block: the block must rework exactly the marked
        // coefficients.
        StoreSetting(in.zones[edited]->*e.field, e.value);
        in.MarkZoneStale(edited, KSampleZone::CoefficientsOf(e.field));
        RenderLeft(rig.engine, 1, kBlock);

        KSampleZone& z = *in.zones[edited];
        // Taken before WorkedOut, which would replace what the render left.
        const Coefficients rendered = CoefficientsOf(z);
        const Coefficients right = WorkedOut(z, rig.engine.sampleRate);
        for (int i = 0; i < kCoefficientCount; ++i) {
            // For the pan edit the mask is kPanGains: entries 4 and 5 must match a fresh
            // working-out, and the other eight must still read -7.
            if (e.coefficients & kCoefficients[i].bit) {
                EXPECT_EQ(rendered.values[i], right.values[i]) << "coefficient " << i << " follows its field";
            } else {
                EXPECT_EQ(rendered.values[i], kUntouched) << "coefficient " << i << " worked out needlessly";
            }
        }
        int needless = 0;
        for (int i = 0; i < 2; ++i) {
            for (int slot = 0; slot < kZones; ++slot) {
                // The edited zone's own coefficients were checked just above.
                if (i == 1 && slot == edited) continue;
                for (const CoefficientField& c : kCoefficients)
                    needless += rig.In(i).zones[slot]->*c.field == kUntouched ? 0 : 1;
            }
            needless += rig.In(i).targetGainLeft == kUntouched ? 0 : 1;
        }
        EXPECT_EQ(needless, 0) << "coefficients and gains worked out that the edit did not change";
    }
}

TEST(StaleCoefficients, AnEditOfAnInstrumentsGainsWorksOutItsGainsAndNoZone) {
    // Volume 0.5 is expected to give left and right gains of 0.5; pan 25 is expected to give left
    // 1.0 and right 0.5.
    for (bool volume : {true, false}) {
        Rig rig;
        KInstrument& in = rig.In(0);
        rig.MarkEverythingUntouched();
        if (volume) StoreSetting(in.volume, 0.5);
        else StoreSetting(in.pan, 25.0);
        in.MarkGainsStale();
        RenderLeft(rig.engine, 1, kBlock);
        EXPECT_EQ(in.targetGainLeft, volume ? 0.5f : 1.0f) << volume;
        EXPECT_EQ(in.targetGainRight, 0.5f) << volume;
        // Only the marked instrument may have its gains worked out.
        EXPECT_EQ(rig.In(1).targetGainLeft, kUntouched) << "the other instrument";
        int needless = 0;
        for (int i = 0; i < 2; ++i)
            for (int slot = 0; slot < kZones; ++slot)
                for (const CoefficientField& c : kCoefficients)
                    needless += rig.In(i).zones[slot]->*c.field == kUntouched ? 0 : 1;
        EXPECT_EQ(needless, 0) << "zone coefficients worked out for a gain edit";
    }
}

// The editor's thread edits the zones of instrument 0 (never the last one)
// and its gains while the audio thread renders: once the edits end, the
// next block leaves every edited coefficient matching its fields, and the
// zones never edited keep what they had.
TEST(StaleCoefficients, EditsRacingWithBlocksLeaveEveryCoefficientMatchingItsFields) {
    Rig rig;
    rig.MarkEverythingUntouched();
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        std::vector<float> out(8 * kBlock);
        float* o[8];
        for (int i = 0; i < 8; ++i) o[i] = out.data() + kBlock * i;
        while (!stop.load()) {
            rig.engine.Process(o, kBlock);
            ++blocks;
        }
    });
    KInstrument& in = rig.In(0);
    // Zone 5, the last one, is never edited and must keep kUntouched.
    const int edited = kZones - 1;
    for (int round = 0; round < 20000; ++round) {
        const FieldEdit& e = kFieldEdits[round % 10];
        // Ten consecutive rounds edit all ten fields of one zone before moving to the next: round
        // 37 gives slot 3 and kFieldEdits[7], stored as 15 + 11 = 26.
        const int slot = round / 10 % edited; // every field of every zone edited
        // Adding round % 13 makes successive stores of one field differ, so a stale coefficient
        // cannot match by chance.
        StoreSetting(in.zones[slot]->*e.field, e.value + static_cast<float>(round % 13));
        in.MarkZoneStale(slot, KSampleZone::CoefficientsOf(e.field));
        // Every seventh round also stores a volume from 0.0 to 1.0 in tenths and marks the gains,
        // racing with the zone edits.
        if (round % 7 == 0) {
            StoreSetting(in.volume, (round % 11) / 10.0);
            in.MarkGainsStale();
        }
    }
    // A whole block after the last edit.
    const int seen = blocks.load();
    while (blocks.load() < seen + 2) std::this_thread::yield();
    // Waiting for two more completed blocks guarantees that at least one whole block began after
    // the last mark.
    stop = true;
    audio.join();

    int mismatched = 0;
    for (int slot = 0; slot < edited; ++slot) {
        KSampleZone& z = *in.zones[slot];
        const Coefficients rendered = CoefficientsOf(z);
        // A fresh working-out from the fields as they now stand; any disagreement means an edit's
        // mark was lost in the race.
        const Coefficients right = WorkedOut(z, rig.engine.sampleRate);
        for (int i = 0; i < kCoefficientCount; ++i) mismatched += rendered.values[i] == right.values[i] ? 0 : 1;
    }
    EXPECT_EQ(mismatched, 0) << "coefficients that disagree with their fields";
    for (const CoefficientField& c : kCoefficients) EXPECT_EQ(in.zones[edited]->*c.field, kUntouched);
    const float left = in.targetGainLeft;
    // Recomputes the gains from the current volume; if the last block missed the final mark, the
    // value changes and the test fails.
    in.UpdateGainTargets();
    EXPECT_EQ(left, in.targetGainLeft) << "the gains agree with the volume";
}

} // namespace
