// The samples folder of projects saved in samples-folder mode: a save never
// replaces or damages a file that is already there, whatever project it
// belongs to, and a save that fails leaves every file as it was.
#include "DiskFaults.h"
#include "FileRig.h"

#include <filesystem>
#include <map>

#ifdef _WIN32
#include "FileCalls.h"
#endif

namespace {

namespace fs = std::filesystem;

// Every file under a folder with its bytes.
std::map<fs::path, Bytes> Snapshot(const fs::path& folder) {
    std::map<fs::path, Bytes> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files[entry.path()] = ReadBytes(entry.path().wstring());
    return files;
}

Bytes Constant(int64_t frames, int value, int channels = 1) {
    return WavWriter(channels, 16).Generate(frames, [value](int64_t, int) { return value; }).Build();
}

// The first sample value the zone of a key plays, from its preload.
float FirstValue(const KSamplerEngine& engine, int zoneSlot) {
    const KSampleZone* zone = engine.instruments[0] != nullptr ? engine.instruments[0]->zones[zoneSlot] : nullptr;
    return zone != nullptr && zone->preload != nullptr ? zone->preload[0] : -99.0f;
}

class SampleCopies : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::path(folder.Path());
        fs::create_directories(root / "a");
        fs::create_directories(root / "b");
        fs::create_directories(root / "songs");
    }

    // A project of one instrument over the given samples, saved in
    // samples-folder mode (on a disk with room for that many bytes, when
    // given); its engine then lets go of the samples.
    bool SaveProject(const std::vector<std::wstring>& samples, const std::wstring& path, int64_t room = -1) {
        EngineRig rig;
        const int slot = rig.AddInstrument();
        int key = 0;
        for (const std::wstring& sample : samples) {
            if (rig.engine.instruments[slot]->AddZone(sample.c_str(), 60, key, 127, key, 1, 1, nullptr, 0) < 0)
                return false;
            ++key;
        }
        rig.engine.samplesInRelativePath = 1;
        KFileJob job;
        if (room < 0) return rig.engine.SaveFile(path.c_str(), job, false, false, -1);
        DiskFaults disk(nullptr, DiskFault::Full, room);
        EXPECT_TRUE(disk.installed());
        return rig.engine.SaveFile(path.c_str(), job, false, false, -1);
    }

    // A sample's path in a project's samples folder, as the loader makes it.
    static std::wstring InSamplesFolder(const fs::path& projectFolder, const std::wstring& name) {
        return projectFolder.wstring() + L"\\samples\\" + name;
    }

    TempFolder folder;
    fs::path root;
};

TEST_F(SampleCopies, TwoProjectsInOneFolderEachPlayTheirOwnSamples) {
    const std::wstring kickA = (root / "a" / "kick.wav").wstring(), kickB = (root / "b" / "kick.wav").wstring();
    ASSERT_TRUE(WriteBytes(kickA, Constant(1000, 1000)));
    ASSERT_TRUE(WriteBytes(kickB, Constant(1000, 3000))); // as long, other bytes
    const std::wstring a = (root / "songs" / "A.kss").wstring(), b = (root / "songs" / "B.kss").wstring();
    ASSERT_TRUE(SaveProject({kickA}, a));
    const Bytes copyOfA = ReadBytes((root / "songs" / "samples" / "kick.wav").wstring());
    ASSERT_EQ(copyOfA, ReadBytes(kickA));

    ASSERT_TRUE(SaveProject({kickB}, b));
    EXPECT_EQ(ReadBytes((root / "songs" / "samples" / "kick.wav").wstring()), copyOfA)
        << "B's kick does not replace A's";

    Loader loadA, loadB;
    ASSERT_TRUE(loadA.Load(a));
    ASSERT_TRUE(loadB.Load(b));
    EXPECT_EQ(loadA.prompts + loadB.prompts, 0);
    EXPECT_EQ(FirstValue(loadA.engine, 0), 1000 / 32768.0f) << "A plays its own kick";
    EXPECT_EQ(FirstValue(loadB.engine, 0), 3000 / 32768.0f) << "B plays its own kick";

    // A third project whose kick is A's, byte for byte, shares A's copy.
    fs::create_directories(root / "c");
    const std::wstring kickC = (root / "c" / "kick.wav").wstring();
    ASSERT_TRUE(WriteBytes(kickC, ReadBytes(kickA)));
    const size_t before = Snapshot(root / "songs" / "samples").size();
    ASSERT_TRUE(SaveProject({kickC}, (root / "songs" / "C.kss").wstring()));
    EXPECT_EQ(Snapshot(root / "songs" / "samples").size(), before) << "no second copy of the same bytes";
    Loader loadC;
    ASSERT_TRUE(loadC.Load((root / "songs" / "C.kss").wstring()));
    EXPECT_EQ(std::wstring(loadC.engine.instruments[0]->zones[0]->path), InSamplesFolder(root / "songs", L"kick.wav"));
}

// A re-save that runs out of disk at any point: the project, its samples and
// the other project's files are left byte for byte, and nothing is added.
TEST_F(SampleCopies, ASaveThatFailsMidwayLeavesEveryFileAsItWas) {
    const std::wstring kick = (root / "a" / "kick.wav").wstring(), pad = (root / "a" / "pad.wav").wstring();
    const std::wstring snare = (root / "b" / "snare.wav").wstring(), lead = (root / "a" / "lead.wav").wstring();
    ASSERT_TRUE(WriteBytes(kick, Constant(2000, 1000)));
    ASSERT_TRUE(WriteBytes(pad, Constant(30000, 2000, 2)));
    ASSERT_TRUE(WriteBytes(snare, Constant(1500, 3000)));
    const std::wstring a = (root / "songs" / "A.kss").wstring();
    ASSERT_TRUE(SaveProject({kick, pad}, a));
    ASSERT_TRUE(SaveProject({snare}, (root / "songs" / "B.kss").wstring()));
    const auto saved = Snapshot(root / "songs");

    // A's kick changed since, and A got a long lead.
    ASSERT_TRUE(WriteBytes(kick, Constant(2000, 1500)));
    ASSERT_TRUE(WriteBytes(lead, Constant(100000, 2500)));
    for (const int64_t room : {0, 100, 5000, 11000, 13000, 20000, 60000}) {
        EXPECT_FALSE(SaveProject({kick, pad, lead}, a, room)) << room << " bytes of room cannot hold the lead's copy";
        EXPECT_EQ(Snapshot(root / "songs"), saved) << "with room for " << room << " bytes";
    }

    // Into a folder with no samples folder yet: the folder goes too.
    fs::create_directories(root / "fresh");
    EXPECT_FALSE(SaveProject({kick, lead}, (root / "fresh" / "F.kss").wstring(), 20000));
    EXPECT_TRUE(fs::is_empty(root / "fresh"));

    // With room, A keeps its old copies and plays its new kick.
    ASSERT_TRUE(SaveProject({kick, pad, lead}, a));
    for (const auto& [path, bytes] : saved) {
        if (path.filename() == "A.kss") continue;
        EXPECT_EQ(ReadBytes(path.wstring()), bytes) << path;
    }
    Loader l;
    ASSERT_TRUE(l.Load(a));
    EXPECT_EQ(FirstValue(l.engine, 0), 1500 / 32768.0f);
    EXPECT_EQ(FirstValue(l.engine, 2), 2500 / 32768.0f);
}

#ifdef _WIN32
// The file calls of a save: "flush", or "put <file name>", in the order
// they came.
std::vector<std::wstring> SaveLog(const FileCalls& calls) {
    std::vector<std::wstring> log;
    for (const FileCalls::Step& step : calls.Steps())
        log.push_back(step.what == 'f' ? L"flush" : L"put " + fs::path(step.to).filename().wstring());
    return log;
}

// A power cut right after a save must find the old file or the whole new
// one: the new file and the copies it names are on the disk before its
// name replaces the old file's.
TEST_F(SampleCopies, ASaveFlushesItsFilesBeforeItPutsTheProjectInPlace) {
    const std::wstring kick = (root / "a" / "kick.wav").wstring(), pad = (root / "a" / "pad.wav").wstring();
    ASSERT_TRUE(WriteBytes(kick, Constant(2000, 1000)));
    ASSERT_TRUE(WriteBytes(pad, Constant(3000, 2000)));
    const std::wstring a = (root / "songs" / "A.kss").wstring();
    {
        FileCalls calls;
        ASSERT_TRUE(calls.Installed());
        ASSERT_TRUE(SaveProject({kick, pad}, a));
        const std::vector<std::wstring> expected = {L"flush", L"flush", L"flush", L"put A.kss"};
        EXPECT_EQ(SaveLog(calls), expected) << "both copies and the project flushed, then put in place";
    }

    // A flush that fails fails the save, and leaves the files as they were.
    const auto saved = Snapshot(root / "songs");
    ASSERT_TRUE(WriteBytes(kick, Constant(2000, 1500)));
    FileCalls calls;
    calls.FailFlushes();
    EXPECT_FALSE(SaveProject({kick, pad}, a));
    EXPECT_EQ(Snapshot(root / "songs"), saved);
    for (const std::wstring& call : SaveLog(calls)) EXPECT_NE(call, L"put A.kss");
}
#endif

} // namespace
