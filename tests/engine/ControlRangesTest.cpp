// Every value a project, instrument or bank carries that a control sets is
// held to that control's range where the records are read: far beyond the
// range it takes the range's nearer end (a list's value outside the list,
// and a value that is no number, the field's default), and the ends
// themselves are kept exactly. The loud ones then let the output die away
// after the notes end.
#include "FileRig.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// A non-number is tried only on the float and double fields (see the value list below), where the
// loader is to give the field its default.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Byte offsets of the one instrument's record and of its one zone's record in the project that
// Project saves; the field offsets below are added to these, and both tests first check the file
// is exactly kZoneAt + 680 bytes long, so a changed layout fails there and not as a write to the
// wrong bytes.
constexpr size_t kInstrumentAt = 20 + 3668;
constexpr size_t kZoneAt = kInstrumentAt + 6824;
// Both the wav's length and the upper end of every frame field, so startFrame stored as 1e9 must
// load as at most 2000.
constexpr int64_t kFrames = 2000;

enum class Width { U8, I32, I64, F32, F64 };

// One stored control: where its value sits, how many bytes and what kind, its range, and how to
// read back what the loader made of it.
struct StoredField {
    const char* name;
    size_t at; // in the file
    Width width;
    double low, high;
    double (*loaded)(const KInstrument&, const KSampleZone&);
    // The loader refuses a zone whose key or velocity range this empties.
    bool refusedAbove = false, refusedBelow = false;
};

// Captureless lambdas, so they convert to the plain function pointer in StoredField::loaded.
#define INSTRUMENT(field) [](const KInstrument& in, const KSampleZone&) { return double(in.field); }
#define ZONE(field) [](const KInstrument&, const KSampleZone& z) { return double(z.field); }

const StoredField kFields[] = {
    {"midiChannel", kInstrumentAt + 524, Width::U8, 0, 16, INSTRUMENT(midiChannel)},
    {"outputPair", kInstrumentAt + 525, Width::U8, 0, 3, INSTRUMENT(outputPair)},
    // Any range data entry sets (the engine bends 12 semitones at most).
    {"bendRange", kInstrumentAt + 527, Width::U8, 0, 127, INSTRUMENT(bendRange)},
    // Layer 0, which no zone has, as automation selects it.
    {"currentLayer", kInstrumentAt + 528, Width::I32, 0, 12, INSTRUMENT(currentLayer)},
    {"reverbSize", kInstrumentAt + 536, Width::F32, 0, 1, INSTRUMENT(reverbSize)},
    {"reverbDamp", kInstrumentAt + 540, Width::F32, 0, 1, INSTRUMENT(reverbDamp)},
    {"reverbSend", kInstrumentAt + 544, Width::F64, 0, 1, INSTRUMENT(reverbSend)},
    {"volume", kInstrumentAt + 552, Width::F64, 0, 1, INSTRUMENT(volume)},
    {"pan", kInstrumentAt + 560, Width::F64, 0, 100, INSTRUMENT(pan)},
    {"startFrame", kZoneAt + 536, Width::I64, 0, kFrames, ZONE(startFrame)},
    {"endFrame", kZoneAt + 544, Width::I64, 0, kFrames, ZONE(endFrame)},
    {"loopStart", kZoneAt + 552, Width::I64, 0, kFrames, ZONE(loopStart)},
    {"loopEnd", kZoneAt + 560, Width::I64, 0, kFrames, ZONE(loopEnd)},
    {"loopMode", kZoneAt + 568, Width::I32, 0, 3, ZONE(loopMode)},
    {"keyLow", kZoneAt + 572, Width::I32, 0, 127, ZONE(keyLow), true, false},
    {"velocityHigh", kZoneAt + 576, Width::I32, 1, 127, ZONE(velocityHigh), false, true},
    {"keyHigh", kZoneAt + 580, Width::I32, 0, 127, ZONE(keyHigh), false, true},
    {"velocityLow", kZoneAt + 584, Width::I32, 1, 127, ZONE(velocityLow), true, true},
    {"volumeDb", kZoneAt + 588, Width::F32, -30, 12, ZONE(volumeDb)},
    {"zone pan", kZoneAt + 592, Width::F32, 0, 100, ZONE(pan)},
    {"ampAttack", kZoneAt + 596, Width::F32, 0, 2000, ZONE(ampAttack)},
    {"ampDecay", kZoneAt + 600, Width::F32, 0, 2000, ZONE(ampDecay)},
    {"ampSustain", kZoneAt + 604, Width::F32, -100, 0, ZONE(ampSustain)},
    {"ampRelease", kZoneAt + 608, Width::F32, 0, 2000, ZONE(ampRelease)},
    {"filterAttack", kZoneAt + 612, Width::F32, 0, 5000, ZONE(filterAttack)},
    {"filterDecay", kZoneAt + 616, Width::F32, 0, 5000, ZONE(filterDecay)},
    {"filterSustain", kZoneAt + 620, Width::F32, 0, 200, ZONE(filterSustain)},
    {"filterRelease", kZoneAt + 624, Width::F32, 0, 5000, ZONE(filterRelease)},
    {"cutoff", kZoneAt + 628, Width::F32, 0, 100, ZONE(cutoff)},
    {"resonance", kZoneAt + 632, Width::F32, 0.1f, 5, ZONE(resonance)},
    {"keyToCutoff", kZoneAt + 636, Width::F32, -10, 10, ZONE(keyToCutoff)},
    {"velocityToCutoff", kZoneAt + 640, Width::F32, -1, 1, ZONE(velocityToCutoff)},
    {"coarseTune", kZoneAt + 644, Width::I32, -12, 12, ZONE(coarseTune)},
    {"fineTune", kZoneAt + 648, Width::I32, -100, 100, ZONE(fineTune)},
    {"rootKey", kZoneAt + 652, Width::U8, 0, 127, ZONE(rootKey)},
    {"layer", kZoneAt + 656, Width::I32, 1, 12, ZONE(layer)},
    {"exclusiveGroup", kZoneAt + 660, Width::I32, 0, 12, ZONE(exclusiveGroup)},
};

#undef INSTRUMENT
#undef ZONE

// The value as the field's width stores it.
void Store(Bytes& b, const StoredField& f, double value) {
    // Writes n bytes from f.at, lowest byte first: 0x01020304 with n = 4 gives 04 03 02 01.
    auto put = [&](uint64_t bits, int n) {
        for (int i = 0; i < n; ++i) b[f.at + i] = static_cast<uint8_t>(bits >> (8 * i));
    };
    switch (f.width) {
    // Clamped before the cast, since converting a double outside 0..255 to uint8_t is undefined:
    // 1e9 is written as 255 and -1e9 as 0.
    case Width::U8: put(static_cast<uint8_t>(std::clamp(value, 0.0, 255.0)), 1); break;
    // 1e9 and -1e9 both fit an int32_t, so the far values reach the file as themselves; the
    // unsigned cast keeps the two's-complement bits.
    case Width::I32: put(static_cast<uint32_t>(static_cast<int32_t>(value)), 4); break;
    case Width::I64: put(static_cast<uint64_t>(static_cast<int64_t>(value)), 8); break;
    // The float's own bit pattern is copied, so a NaN is stored as a NaN and not converted.
    case Width::F32: {
        const float x = static_cast<float>(value);
        uint32_t bits;
        std::memcpy(&bits, &x, 4);
        put(bits, 4);
        break;
    }
    case Width::F64: {
        uint64_t bits;
        std::memcpy(&bits, &value, 8);
        put(bits, 8);
        break;
    }
    }
}

// What the field's width makes of a value: a float end as a float.
double Stored(const StoredField& f, double value) {
    // Makes the range ends comparable with what a float field loads: resonance's low end 0.1f read
    // back as a float must equal this, not the double 0.1.
    return f.width == Width::F32 ? double(static_cast<float>(value)) : value;
}

// Saves a real project through the rig once; each case then edits a copy of its bytes and loads
// that copy.
class ControlRangesTest : public ProjectFileTest {
protected:
    // One instrument with one zone over keys 0..127 and velocities 1..127.
    Bytes Project(const std::wstring& wav, int64_t frames) {
        const int slot = rig.AddInstrument();
        EXPECT_GE(AddZone(slot, wav), 0);
        KSampleZone& z = *rig.engine.instruments[slot]->zones[0];
        EXPECT_EQ(z.frameCount, frames);
        // Saved with the zone: a release of 20 within ampRelease's 0..2000 range, and the zone
        // playing to its end.
        z.ampRelease = 20.0f;
        z.loopMode = kPlayToEnd;
        const std::wstring path = rig.folder.File(L"held.kss");
        EXPECT_TRUE(Save(path));
        return ReadBytes(path);
    }
};

TEST_F(ControlRangesTest, EveryStoredControlValueIsHeldToItsRange) {
    const Bytes project = Project(Wav(L"held.wav", kFrames), kFrames);
    // Guards every offset in kFields before any field is written.
    ASSERT_EQ(project.size(), kZoneAt + 680);
    for (const StoredField& f : kFields) {
        // Far beyond each end, then each end itself; with 1e9 a U8 field is written as 255 and an
        // I32 field as 1e9.
        std::vector<double> values = {1e9, -1e9, f.low, f.high};
        if (f.width == Width::F32 || f.width == Width::F64) values.push_back(kNaN);
        for (double value : values) {
            const std::string what = std::string(f.name) + " stored as " + std::to_string(value);
            // A fresh copy for each value, so exactly one field differs from the saved project.
            Bytes b = project;
            Store(b, f, value);
            const std::wstring path = rig.folder.File(L"field.kss");
            ASSERT_TRUE(WriteBytes(path, b));
            Loader l;
            ASSERT_TRUE(l.Load(path)) << what;
            ASSERT_EQ(l.engine.instrumentCount, 1) << what;
            const KInstrument& in = *l.engine.instruments[0];
            const KSampleZone* zone = in.zones[0];
            if (zone == nullptr) {
                // A refused zone is accepted only where the field is marked for it: keyLow stored
                // as 1e9 lies above the keyHigh of 127 and empties the key range, which
                // refusedAbove allows.
                EXPECT_TRUE((value > f.high && f.refusedAbove) || (value < f.high && f.refusedBelow))
                    << what << ": the zone was refused";
                continue;
            }
            const double loaded = f.loaded(in, *zone);
            // Both ends go through Stored, so the bounds match the field's width; a loaded NaN
            // would fail both checks.
            EXPECT_GE(loaded, Stored(f, f.low)) << what;
            EXPECT_LE(loaded, Stored(f, f.high)) << what;
            // Only the exact ends are held to their value: for a far value or a NaN only the range
            // is checked.
            if (value == f.low || value == f.high) {
                EXPECT_EQ(loaded, Stored(f, value)) << what << ": an end is kept";
            }
        }
    }
}

double Rms(const std::vector<float>& samples, size_t from) {
    double sum = 0.0;
    // Squares summed in double over samples [from, end), then averaged over that count.
    for (size_t i = from; i < samples.size(); ++i) sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(samples.size() - from));
}

// The loud values, with the reverb on: a note, then its end; a second
// five seconds later the outputs are all but silent.
TEST_F(ControlRangesTest, LoudValuesBeyondTheirRangeStillDieAway) {
    constexpr int kRate = 44100;
    constexpr int kBlock = 512;
    const std::wstring wav = rig.folder.File(L"tone.wav");
    ASSERT_TRUE(WriteBytes(wav, WavWriter(1, 16).Generate(kRate, [](int64_t i, int) {
        return static_cast<int32_t>(12000 * std::sin(i * 0.0627));
    }).Build()));
    Bytes project = Project(wav, kRate);
    ASSERT_EQ(project.size(), kZoneAt + 680);
    // The reverb on, half the sound sent to it.
    project[kInstrumentAt + 568] = 1;
    const double send = 0.5;
    std::memcpy(project.data() + kInstrumentAt + 544, &send, 8);
    const char* loud[] = {"reverbSend", "volume", "resonance", "volumeDb"};
    for (const char* name : loud) {
        const StoredField* field = nullptr;
        for (const StoredField& f : kFields)
            if (std::string(f.name) == name) field = &f;
        ASSERT_NE(field, nullptr);
        // The upper end is tried beside the far values and the NaN, since it is the loudest value
        // the range allows.
        for (double value : {1e9, -1e9, kNaN, field->high}) {
            const std::string what = std::string(name) + " stored as " + std::to_string(value);
            Bytes b = project;
            Store(b, *field, value);
            const std::wstring path = rig.folder.File(L"loud.kss");
            ASSERT_TRUE(WriteBytes(path, b));
            Loader l;
            ASSERT_TRUE(l.Load(path)) << what;
            KSamplerEngine& e = l.engine;
            // Gains are computed once after the load and before the first block is rendered.
            e.UpdateGains();
            std::vector<float> all, block(8 * kBlock);
            float* out[8];
            for (int i = 0; i < 8; ++i) out[i] = block.data() + kBlock * i;
            size_t noteOff = 0;
            // Each block appends 512 left then 512 right samples, so 2 * 6 * kRate floats is six
            // seconds of output.
            for (int n = 0; all.size() < size_t(2 * 6 * kRate); ++n) {
                // Events are cleared for each block, so the note-on is sent only in block 0 and
                // the note-off only in block 20.
                e.events.count = 0;
                if (n == 0) e.events.events[e.events.count++] = KMidiEvent{0x90, 60, 127, 0};
                if (n == 20) {
                    e.events.events[e.events.count++] = KMidiEvent{0x80, 60, 0, 0};
                    // The note-off comes after 20 blocks, that is 20 * 1024 floats or about 0.23
                    // s, and "during" covers only those.
                    noteOff = all.size();
                }
                std::fill(block.begin(), block.end(), 0.0f);
                ASSERT_TRUE(e.Process(out, kBlock));
                all.insert(all.end(), out[0], out[0] + kBlock);
                all.insert(all.end(), out[1], out[1] + kBlock);
            }
            const double during = Rms(std::vector<float>(all.begin(), all.begin() + noteOff), 0);
            // The last 2 * kRate floats are the final second of both outputs, which starts about
            // five seconds after the note-off.
            const double tail = Rms(all, all.size() - 2 * kRate);
            // A loaded value that made the output infinite or a NaN fails here even if the tail
            // were silent.
            EXPECT_TRUE(std::isfinite(during)) << what;
            EXPECT_LT(tail, 1e-3) << what << ": the output must die away (RMS " << during << " while the note sounded, "
                                  << tail << " five seconds after)";
        }
    }
}

} // namespace
