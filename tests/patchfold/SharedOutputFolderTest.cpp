// Banks converted into one output folder share its samples folder: each
// project keeps playing its own samples, a conversion that fails leaves
// every file it did not make as it was, and converting a bank again
// replaces its own project and samples only once the new ones are whole.
#include "ConverterRig.h"
#include "FailingSink.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

namespace {

namespace fs = std::filesystem;

Bytes Pcm(const std::vector<int16_t>& frames) {
    Bytes b;
    for (int16_t f : frames) Put16(b, static_cast<uint16_t>(f));
    return b;
}

Bytes Interleaved(const std::vector<int16_t>& left, const std::vector<int16_t>& right) {
    Bytes b;
    for (size_t i = 0; i < left.size(); ++i) {
        Put16(b, static_cast<uint16_t>(left[i]));
        Put16(b, static_cast<uint16_t>(right[i]));
    }
    return b;
}

// A bank whose every sample holds frames of its own (seed tells banks
// apart), and the sample data each of its zones must play, in zone order.
struct TestBank {
    Bytes bytes;
    std::vector<Bytes> zoneData;
};

std::vector<int16_t> Frames(int count, int seed) {
    std::vector<int16_t> v;
    for (int i = 0; i < count; ++i) v.push_back(static_cast<int16_t>(seed * 97 + (i % 61) * 13 - 400));
    return v;
}

TestBank MakeBank(int seed, int monos, int frames = 300) {
    SoundFontWriter w;
    TestBank bank;
    std::vector<std::vector<SfGen>> zones;
    for (int i = 0; i < monos; ++i) {
        const std::vector<int16_t> f = Frames(frames + 10 * i, seed * 10 + i);
        zones.push_back({{53, static_cast<int16_t>(w.AddSample("M" + std::to_string(i), f))}});
        bank.zoneData.push_back(Pcm(f));
    }
    const std::vector<int16_t> left = Frames(frames, seed * 10 + 8), right = Frames(frames, seed * 10 + 9);
    const int pair = w.AddStereoPair("S", left, right);
    zones.push_back({{53, static_cast<int16_t>(pair)}});
    zones.push_back({{53, static_cast<int16_t>(pair + 1)}}); // the partner: no zone of its own
    bank.zoneData.push_back(Interleaved(left, right));
    w.AddInstrument("Keys", zones);
    bank.bytes = w.Build();
    return bank;
}

// The names the zones of a converted project give, in zone order.
std::vector<std::wstring> ZoneNames(const Bytes& project) {
    std::vector<std::wstring> names;
    if (project.size() < kProjectHeader + kProjectInfo) return names;
    const int32_t instruments = I32At(project, kProjectHeader + 2612);
    size_t at = kProjectHeader + kProjectInfo;
    for (int32_t i = 0; i < instruments && at + kInstrument1000 <= project.size(); ++i) {
        const int32_t zones = I32At(project, at + 520);
        at += kInstrument1000;
        for (int32_t z = 0; z < zones && at + kZone1000 <= project.size(); ++z, at += kZone1000)
            names.push_back(WideTextAt(project, at));
    }
    return names;
}

// The sample data of the WAVs a project's zones point to, in zone order.
std::vector<Bytes> PointedData(const ConverterRig& rig, const std::wstring& project) {
    std::vector<Bytes> data;
    for (const std::wstring& name : ZoneNames(rig.Project(project))) {
        const Bytes wave = ReadBytes(rig.Out(L"samples/" + name));
        data.push_back(wave.size() >= 44 ? Bytes(wave.begin() + 44, wave.end()) : Bytes());
    }
    return data;
}

// Every file under a folder with its bytes, by its path in the folder.
using Snapshot = std::map<std::wstring, Bytes>;
Snapshot Take(const std::wstring& folder) {
    Snapshot files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(fs::path(folder), ec); !ec && it != fs::recursive_directory_iterator();
         ++it) {
        const std::wstring relative = fs::relative(it->path(), fs::path(folder)).wstring();
        files[relative] = it->is_directory() ? Bytes{'/'} : ReadBytes(it->path().wstring());
    }
    return files;
}

// The paths whose bytes differ between two snapshots, or that only one has.
std::vector<std::wstring> Changed(const Snapshot& before, const Snapshot& after) {
    std::vector<std::wstring> changed;
    for (const auto& file : before) {
        const auto now = after.find(file.first);
        if (now == after.end() || now->second != file.second) changed.push_back(file.first);
    }
    for (const auto& file : after)
        if (before.count(file.first) == 0) changed.push_back(file.first);
    return changed;
}

// Which zones do not point to the data they must play ("missing" when the
// project has fewer zones).
std::vector<std::string> WrongZones(const std::vector<Bytes>& pointed, const std::vector<Bytes>& expected) {
    std::vector<std::string> wrong;
    for (size_t z = 0; z < expected.size(); ++z)
        if (z >= pointed.size() || pointed[z] != expected[z]) wrong.push_back("zone " + std::to_string(z));
    if (pointed.size() != expected.size()) wrong.push_back(std::to_string(pointed.size()) + " zones");
    return wrong;
}

PatchfoldResult ConvertInto(ConverterRig& rig, const TestBank& bank, const std::wstring& name, OutputSink& out) {
    const std::wstring path = rig.Bank(bank.bytes, name);
    std::wstring failed;
    return ConvertBank(path.c_str(), rig.Prefix().c_str(), out, failed);
}

// How many bytes a conversion of the bank writes.
int64_t BytesWritten(const TestBank& bank, const std::wstring& name) {
    ConverterRig scratch;
    FailingSink roomy;
    EXPECT_EQ(ConvertInto(scratch, bank, name, roomy), PatchfoldResult::kConverted);
    return INT64_MAX - roomy.bytesLeft;
}

// Room for every 53rd byte, and for none and all but one.
std::vector<int64_t> CutPoints(int64_t total) {
    std::vector<int64_t> cuts;
    for (int64_t n = 0; n < total; n += 53) cuts.push_back(n);
    cuts.push_back(total - 1);
    return cuts;
}

TEST(SharedOutputFolderTest, TwoBanksConvertedIntoOneFolderEachPlayTheirOwnSamples) {
    ConverterRig rig;
    const TestBank piano = MakeBank(1, 3), organ = MakeBank(2, 4);
    ASSERT_EQ(rig.Convert(piano.bytes, L"Piano.sf2"), PatchfoldResult::kConverted);
    ASSERT_EQ(rig.Convert(organ.bytes, L"Organ.sf2"), PatchfoldResult::kConverted);
    EXPECT_EQ(WrongZones(PointedData(rig, L"Piano.kss"), piano.zoneData), std::vector<std::string>())
        << "the piano's zones play the piano's samples";
    EXPECT_EQ(WrongZones(PointedData(rig, L"Organ.kss"), organ.zoneData), std::vector<std::string>());

    // Each in its turn again: still apart.
    ASSERT_EQ(rig.Convert(piano.bytes, L"Piano.sf2"), PatchfoldResult::kConverted);
    EXPECT_EQ(WrongZones(PointedData(rig, L"Organ.kss"), organ.zoneData), std::vector<std::string>());
    EXPECT_EQ(WrongZones(PointedData(rig, L"Piano.kss"), piano.zoneData), std::vector<std::string>());
}

// A second bank's conversion into the folder of the first on a disk that
// fills up anywhere: every file of the first stays byte for byte, and
// nothing of the second is left.
TEST(SharedOutputFolderTest, ASecondBankOnAFullDiskLeavesTheFirstAsItWas) {
    const TestBank piano = MakeBank(1, 3), organ = MakeBank(2, 4);
    const int64_t total = BytesWritten(organ, L"Organ.sf2");
    ConverterRig rig;
    ASSERT_EQ(rig.Convert(piano.bytes, L"Piano.sf2"), PatchfoldResult::kConverted);
    const Snapshot first = Take(rig.Out(L""));
    for (int64_t bytes : CutPoints(total)) {
        SCOPED_TRACE(testing::Message() << "room for " << bytes << " of " << total << " bytes");
        FailingSink full;
        full.bytesLeft = bytes;
        EXPECT_NE(ConvertInto(rig, organ, L"Organ.sf2", full), PatchfoldResult::kConverted);
        ASSERT_EQ(Changed(first, Take(rig.Out(L""))), std::vector<std::wstring>());
    }
    EXPECT_EQ(WrongZones(PointedData(rig, L"Piano.kss"), piano.zoneData), std::vector<std::string>());
}

// The same bank converted again replaces its own project and samples, under
// the same names; a conversion of it that fails, wherever it fails, leaves
// the earlier one whole.
TEST(SharedOutputFolderTest, ConvertingABankAgainReplacesItsOwnFilesOnlyOnceTheNewOnesAreWhole) {
    ConverterRig rig;
    const TestBank before = MakeBank(1, 3), after = MakeBank(5, 3);
    ASSERT_EQ(rig.Convert(before.bytes), PatchfoldResult::kConverted);
    const std::vector<std::wstring> names = ZoneNames(rig.Project());
    ASSERT_EQ(rig.Convert(after.bytes), PatchfoldResult::kConverted);
    EXPECT_EQ(WrongZones(PointedData(rig, L"Piano.kss"), after.zoneData), std::vector<std::string>());
    EXPECT_EQ(ZoneNames(rig.Project()), names) << "its own names, taken again";
    std::set<std::wstring> samples;
    for (const auto& file : Take(rig.Out(L"samples"))) samples.insert(file.first);
    EXPECT_EQ(samples.size(), 5u) << "three monos and the pair's two WAVs, nothing else";

    const Snapshot done = Take(rig.Out(L""));
    for (int64_t bytes : CutPoints(BytesWritten(before, L"Piano.sf2"))) {
        SCOPED_TRACE(testing::Message() << "room for " << bytes << " bytes");
        FailingSink full;
        full.bytesLeft = bytes;
        EXPECT_NE(ConvertInto(rig, before, L"Piano.sf2", full), PatchfoldResult::kConverted);
        ASSERT_EQ(Changed(done, Take(rig.Out(L""))), std::vector<std::wstring>());
    }
    // Every sample written and some in place when the project cannot be.
    FailingSink noProject;
    noProject.unwritable = rig.Prefix() + L"Piano.kss";
    EXPECT_EQ(ConvertInto(rig, before, L"Piano.sf2", noProject), PatchfoldResult::kNoProject);
    EXPECT_EQ(Changed(done, Take(rig.Out(L""))), std::vector<std::wstring>());
    EXPECT_EQ(WrongZones(PointedData(rig, L"Piano.kss"), after.zoneData), std::vector<std::string>());
}

// Files already in the samples folder that belong to no earlier conversion
// of this bank, under names this one would choose or under the index names
// of older conversions, are not touched: the bank's samples take the first
// set of names that is free, and keep it when the bank is converted again.
TEST(SharedOutputFolderTest, FilesOfOtherProjectsInTheSamplesFolderAreNotTouched) {
    ConverterRig rig;
    const TestBank piano = MakeBank(1, 3);
    ASSERT_TRUE(CreateFolder(rig.Out(L"samples").c_str()));
    const Bytes foreign(123, 9), older(77, 4);
    for (const wchar_t* name : {L"Piano 0.wav", L"Piano 2.wav", L"Piano 0 (2).wav"})
        ASSERT_TRUE(WriteBytes(rig.Out(L"samples/") + name, foreign));
    for (const wchar_t* name : {L"0.wav", L"1.wav", L"2.wav", L"3.wav", L"4.wav"})
        ASSERT_TRUE(WriteBytes(rig.Out(L"samples/") + name, older));
    const Snapshot there = Take(rig.Out(L"samples"));

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "converted" : "converted again");
        ASSERT_EQ(rig.Convert(piano.bytes), PatchfoldResult::kConverted);
        EXPECT_EQ(WrongZones(PointedData(rig, L"Piano.kss"), piano.zoneData), std::vector<std::string>());
        const Snapshot now = Take(rig.Out(L"samples"));
        for (const auto& file : there)
            EXPECT_TRUE(now.count(file.first) == 1 && now.at(file.first) == file.second)
                << testing::PrintToString(file.first);
        EXPECT_EQ(now.size(), there.size() + 5) << "the bank's five WAVs, the second time under the same names";
    }
    const std::vector<std::wstring> names = ZoneNames(rig.Project());
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Piano 0 (3).wav", L"Piano 1 (3).wav", L"Piano 2 (3).wav",
                                                L"Piano 3 (3).wav"}));
}

// What a conversion asks of its sink, in order.
class RecordingSink : public DiskSink {
public:
    struct Step {
        char what;   // 'w' wrote, 'f' flushed, 'm' moved
        std::wstring path, to;
    };
    std::vector<Step> steps;

    bool Create(const wchar_t* path) override {
        open_ = path;
        return DiskSink::Create(path);
    }
    bool Write(const void* bytes, int64_t count) override {
        steps.push_back({'w', open_, L""});
        return DiskSink::Write(bytes, count);
    }
    bool Flush(const wchar_t* path) override {
        steps.push_back({'f', path, L""});
        return DiskSink::Flush(path);
    }
    bool Move(const wchar_t* from, const wchar_t* to) override {
        steps.push_back({'m', from, to});
        return DiskSink::Move(from, to);
    }

private:
    std::wstring open_;
};

// Every file is put in place by a rename, and flushed to the disk after its
// last write and before that rename: a machine that stops just after it
// finds the whole file there, not an empty or a partly written one.
TEST(SharedOutputFolderTest, EveryFileIsOnTheDiskBeforeItIsPutInPlace) {
    ConverterRig rig;
    const TestBank piano = MakeBank(1, 3);
    const std::wstring project = rig.Prefix() + L"Piano.kss";
    for (const char* round : {"converted", "converted again, over its own files"}) {
        SCOPED_TRACE(round);
        RecordingSink out;
        ASSERT_EQ(ConvertInto(rig, piano, L"Piano.sf2", out), PatchfoldResult::kConverted);
        std::set<std::wstring> placed;
        for (size_t i = 0; i < out.steps.size(); ++i) {
            const RecordingSink::Step& move = out.steps[i];
            const bool output = move.to == project || move.to.rfind(rig.Prefix() + L"samples\\", 0) == 0;
            if (move.what != 'm' || !output) continue;
            placed.insert(move.to);
            size_t lastWrite = i, flushed = i;
            for (size_t j = 0; j < i; ++j) {
                if (out.steps[j].path != move.path) continue;
                if (out.steps[j].what == 'w') lastWrite = j;
                if (out.steps[j].what == 'f') flushed = j;
            }
            EXPECT_LT(lastWrite, i) << "written before: " << testing::PrintToString(move.to);
            EXPECT_TRUE(flushed > lastWrite && flushed < i) << "flushed in between: " << testing::PrintToString(move.to);
        }
        EXPECT_EQ(placed.size(), 6u) << "five WAVs and the project, each put in place";
        EXPECT_EQ(WrongZones(PointedData(rig, L"Piano.kss"), piano.zoneData), std::vector<std::string>());
    }
}

#ifndef _WIN32
// The program on a real volume mounted in a namespace of the test's own
// (where the machine allows one without privileges): the first bank fits,
// the second overfills the volume. What the volume holds after each is
// copied out before the volume goes with its namespace.
TEST(SharedOutputFolderTest, OnAVolumeTheSecondBankOverfillsTheFirstBankStaysAsItWas) {
    if (std::system("unshare -rm true > /dev/null 2>&1") != 0) GTEST_SKIP() << "this machine mounts no volume for a test";
    ConverterRig rig;
    const TestBank piano = MakeBank(1, 3, 20000), organ = MakeBank(2, 6, 200000);
    const std::string first = WideToUtf8(rig.Bank(piano.bytes, L"Piano.sf2").c_str());
    const std::string second = WideToUtf8(rig.Bank(organ.bytes, L"Organ.sf2").c_str());
    const std::string volume = WideToUtf8(rig.Out(L"volume").c_str());
    const std::string after1 = WideToUtf8(rig.folder.File(L"after1").c_str());
    const std::string after2 = WideToUtf8(rig.folder.File(L"after2").c_str());
    const std::string codes = WideToUtf8(rig.folder.File(L"codes.txt").c_str());
    fs::create_directories(volume);
    const std::string program = "\"" PATCHFOLD_PROGRAM "\" ";
    const std::string command = "unshare -rm sh -c 'mount -t tmpfs -o size=2m none \"" + volume + "\" || exit 99; " +
                                program + "\"" + first + "\" \"" + volume + "/\" 2> /dev/null; echo $? > \"" + codes +
                                "\"; cp -r \"" + volume + "\" \"" + after1 + "\"; " + program + "\"" + second + "\" \"" +
                                volume + "/\" 2> /dev/null; echo $? >> \"" + codes + "\"; cp -r \"" + volume + "\" \"" +
                                after2 + "\"'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(PrintedText(ReadBytes(rig.folder.File(L"codes.txt"))), "0\n1\n") << "the first converted, the second not";
    const Snapshot kept = Take(rig.folder.File(L"after1"));
    ASSERT_EQ(kept.count(L"Piano.kss"), 1u);
    EXPECT_EQ(Changed(kept, Take(rig.folder.File(L"after2"))), std::vector<std::wstring>());
}
#endif

} // namespace
