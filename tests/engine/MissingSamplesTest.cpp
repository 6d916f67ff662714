// Zones whose samples are away when a project is loaded: they are kept,
// silent, written back by every save as they were read, and play again once
// a later load finds their samples.
#include "FileRig.h"
#include "RenderLeft.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;

constexpr size_t kProjectZones = 20 + 3668 + 6824; // the first zone record of a one-instrument project
constexpr size_t kInstrumentZones = 20 + 6824;     // of an instrument file
constexpr size_t kZoneRecord = 680;
constexpr uint8_t kAwayKey = 64;  // the key of the zone whose sample goes away
constexpr uint8_t kHereKey = 40;  // the key of the zone whose sample stays

// A zone record of a file: its settings (from +528 on) and its stored path.
struct StoredZone {
    Bytes settings;
    std::wstring path;
};

StoredZone ZoneAt(const Bytes& file, size_t at) {
    StoredZone z;
    if (file.size() < at + kZoneRecord) return z;
    z.settings.assign(file.begin() + static_cast<std::ptrdiff_t>(at + 528),
                      file.begin() + static_cast<std::ptrdiff_t>(at + kZoneRecord));
    KZoneRecord r;
    DecodeZone(file.data() + at, r);
    z.path = r.samplePath;
    return z;
}

// One note of the engine, rendered: what the zones of that key sound like.
std::vector<float> Play(KSamplerEngine& engine, uint8_t key) {
    engine.UpdateGains();
    KMidiEvent& on = engine.events.events[0];
    on = KMidiEvent{0x90, key, 100, 0};
    engine.events.count = 1;
    return RenderLeft(engine, 12, 256);
}

bool Silent(const std::vector<float>& frames) {
    for (float f : frames)
        if (f != 0.0f) return false;
    return true;
}

class MissingSamples : public ProjectFileTest, public ::testing::WithParamInterface<bool> {
protected:
    // here.wav answers keys 0..59, away.wav keys 60..127 with settings of
    // its own, both in a folder of their own; the project in "project".
    void SetUp() override {
        root = fs::path(rig.folder.Path());
        fs::create_directories(root / "sources");
        fs::create_directories(root / "project");
        fs::create_directories(root / "elsewhere");
        here = (root / "sources" / "here.wav").wstring();
        away = (root / "sources" / "away.wav").wstring();
        ASSERT_TRUE(WriteBytes(here, WavWriter(1, 16).Generate(6000, [](int64_t i, int) {
            return static_cast<int32_t>((i * 37) % 9000 - 4500);
        }).Build()));
        ASSERT_TRUE(WriteBytes(away, WavWriter(2, 24).Generate(5000, [](int64_t i, int c) {
            return static_cast<int32_t>(((i * 911 + c * 5000) % 300000) - 150000);
        }).Build()));
        const int slot = rig.AddInstrument();
        KInstrument& in = *rig.engine.instruments[slot];
        ASSERT_EQ(in.AddZone(here.c_str(), 50, 0, 127, 59, 1, 1, nullptr, 0), 0);
        ASSERT_EQ(in.AddZone(away.c_str(), 62, 60, 127, 127, 1, 1, nullptr, 0), 1);
        KSampleZone& z = *in.zones[1];
        z.volumeDb = -3.0f;
        z.pan = 30.0f;
        z.loopMode = kLoop;
        z.loopStart = 100;
        z.loopEnd = 2000;
        z.ampDecay = 40.0f;
        z.ampSustain = -6.0f;
        z.cutoff = 70.0f;
        z.resonance = 2.0f;
        z.coarseTune = 1;
        z.fineTune = -20;
        z.exclusiveGroup = 2;
        z.FillPreload();
        rig.engine.samplesInRelativePath = GetParam() ? 1 : 0;
        project = (root / "project" / "p.kss").wstring();
        ASSERT_TRUE(Save(project));
        rig.engine.DeleteInstrument(slot); // lets go of the samples, which Windows would not move
        // Where the project looks for the sample that goes away, as a file
        // and as the loader writes its path.
        soughtFile = GetParam() ? root / "project" / "samples" / "away.wav" : fs::path(away);
        sought = GetParam() ? (root / "project").wstring() + L"\\samples\\away.wav" : away;
    }

    void TakeAway() { fs::rename(soughtFile, root / "elsewhere" / "away.wav"); }
    void PutBack() { fs::rename(root / "elsewhere" / "away.wav", soughtFile); }

    fs::path root, soughtFile;
    std::wstring here, away, project, sought;
};

TEST_P(MissingSamples, AreWrittenBackByEverySaveAndPlayAgainOnceFound) {
    std::vector<float> before;
    {
        Loader reference;
        ASSERT_TRUE(reference.Load(project));
        before = Play(reference.engine, kAwayKey);
    }
    ASSERT_FALSE(Silent(before));
    const Bytes saved = ReadBytes(project);
    const StoredZone stored = ZoneAt(saved, kProjectZones + kZoneRecord);

    TakeAway();
    Loader l;
    ASSERT_TRUE(l.Load(project));
    EXPECT_EQ(l.prompts, 1);
    ASSERT_NE(l.engine.instruments[0], nullptr);
    EXPECT_EQ(l.engine.instruments[0]->zoneCount, 2) << "the zone whose sample is away is kept";
    EXPECT_EQ(OpenZones(l.engine), 1);

    // Every save writes the zone back: the project in place byte for byte,
    // the state chunk with the sample's full path, the instrument file.
    KFileJob job;
    ASSERT_TRUE(l.engine.SaveFile(project.c_str(), job, false, false, -1));
    EXPECT_EQ(ReadBytes(project), saved);
    const std::wstring chunk = rig.folder.File(L"chunk.kss");
    ASSERT_TRUE(l.engine.SaveFile(chunk.c_str(), job, false, true, -1));
    const StoredZone inChunk = ZoneAt(ReadBytes(chunk), kProjectZones + kZoneRecord);
    EXPECT_EQ(inChunk.settings, stored.settings);
    EXPECT_EQ(inChunk.path, sought);
    const std::wstring instrument = (root / "project" / "i.kis").wstring();
    ASSERT_TRUE(l.engine.SaveFile(instrument.c_str(), job, false, false, 0));
    const StoredZone inInstrument = ZoneAt(ReadBytes(instrument), kInstrumentZones + kZoneRecord);
    EXPECT_EQ(inInstrument.settings, stored.settings);
    EXPECT_EQ(inInstrument.path, stored.path);

    // Loaded again while the sample is still away, the chunk keeps it too.
    Loader restored;
    ASSERT_TRUE(restored.Load(chunk, true));
    const std::wstring again = rig.folder.File(L"again.kss");
    ASSERT_TRUE(restored.engine.SaveFile(again.c_str(), job, false, true, -1));
    EXPECT_EQ(ReadBytes(again), ReadBytes(chunk));

    PutBack();
    struct Case {
        const char* name;
        std::wstring path;
        bool asStored;
    };
    for (const Case& c : {Case{"project", project, false}, Case{"chunk", chunk, true},
                          Case{"instrument file", instrument, false}}) {
        Loader found;
        ASSERT_TRUE(found.Load(c.path, c.asStored)) << c.name;
        EXPECT_EQ(found.prompts, 0) << c.name;
        EXPECT_EQ(OpenZones(found.engine), 2) << c.name;
        EXPECT_EQ(Play(found.engine, kAwayKey), before) << c.name << ": the zone plays as before";
    }
}

TEST_P(MissingSamples, NeverSoundAndGoWhenDeleted) {
    TakeAway();
    Loader l;
    ASSERT_TRUE(l.Load(project));
    KInstrument& in = *l.engine.instruments[0];
    EXPECT_TRUE(Silent(Play(l.engine, kAwayKey)));
    for (const KVoice& v : in.voices) EXPECT_FALSE(v.active) << "no voice starts on it";
    EXPECT_FALSE(Silent(Play(l.engine, kHereKey))) << "the zone whose sample is there plays";

    // A bank must hold every sample: it is not written.
    const std::wstring bank = rig.folder.File(L"b.ksb");
    KFileJob job;
    EXPECT_FALSE(l.engine.SaveFile(bank.c_str(), job, true, false, -1));
    EXPECT_FALSE(fs::exists(fs::path(bank)));

    ASSERT_TRUE(in.DeleteZone(1));
    EXPECT_EQ(in.zoneCount, 1);
    ASSERT_TRUE(l.engine.SaveFile(project.c_str(), job, false, false, -1));
    EXPECT_EQ(ReadBytes(project).size(), kProjectZones + kZoneRecord) << "its record goes with it";
}

INSTANTIATE_TEST_SUITE_P(PathsAndSamplesFolder, MissingSamples, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "SamplesFolder" : "FullPaths";
                         });

} // namespace
