#include "ConverterRig.h"
#include "MalformedBanks.h"

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

SoundFontWriter TwoSampleBank() {
    SoundFontWriter w;
    w.AddSample("A", std::vector<int16_t>(40, 1));
    w.AddSample("B", std::vector<int16_t>(30, 2));
    w.AddInstrument("Keys", {{{53, 0}}, {{53, 1}}});
    return w;
}

TEST(PatchfoldTest, TheBaseNameIsTheFileNameWithoutItsLastFourCharacters) {
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"C:\\banks\\Piano.sf2", L"Piano"},
        {L"Piano.sf2", L"Piano"},
        {L"C:\\x\\My.Bank.SF2", L"My.Bank"},
        {L"C:\\x\\Piano.sf", L"Pian"},
        {L"C:\\x\\abc", L""},
        {L"C:\\x\\", L""},
        {L"C:/banks/Piano.sf2", L"C:/banks/Piano"},
        {L"C:\\\u0411\u0430\u043d\u043a\\\u94a2\u7434.sf2", L"\u94a2\u7434"},
    };
    for (const auto& c : cases) EXPECT_EQ(BankBaseName(c.first), c.second) << testing::PrintToString(std::wstring(c.first));
}

TEST(PatchfoldTest, WritesOneWavePerSampleAndTheProjectUnderThePrefix) {
    ConverterRig rig;
    fs::create_directories(fs::path(rig.folder.File(L"banks")));
    const std::wstring bank = ConverterPath(rig.folder.File(L"banks/Piano.sf2"));
    ASSERT_TRUE(WriteBytes(rig.folder.File(L"banks/Piano.sf2"), TwoSampleBank().Build()));
    const std::wstring prefix = rig.Prefix();
    const wchar_t* argv[] = {L"patchfold.exe", bank.c_str(), prefix.c_str()};
    EXPECT_EQ(Patchfold(3, argv), 0);
    EXPECT_EQ(rig.Wave(0).size(), 44u + 80);
    EXPECT_EQ(rig.Wave(1).size(), 44u + 60);
    EXPECT_EQ(rig.WaveCount(), 2);
    const Bytes project = rig.Project();
    ASSERT_EQ(project.size(), kProjectHeader + kProjectInfo + kInstrument1000 + 2 * kZone1000);
    EXPECT_EQ(WideTextAt(project, kProjectHeader), prefix + L"Piano.kss");
}

TEST(PatchfoldTest, WithoutABankNothingHappens) {
    const wchar_t* argv[] = {L"patchfold.exe", nullptr};
    EXPECT_EQ(Patchfold(1, argv), 0);
    EXPECT_EQ(ConvertBank(nullptr, L"c:\\"), PatchfoldResult::kNoArgument);
}

// What each damaged bank gives: no output at all for a bank that does not
// load; otherwise the WAVs and zones that can be made, the rest skipped.
TEST(PatchfoldTest, DamagedBanksConvertWhatTheyCan) {
    for (const MalformedBank& m : MalformedBanks()) {
        ConverterRig rig;
        const PatchfoldResult result = rig.Convert(m.bytes);
        if (m.status != 0) {
            EXPECT_EQ(result, PatchfoldResult::kNoBank) << m.name;
            EXPECT_FALSE(rig.AnythingWritten()) << m.name;
            continue;
        }
        EXPECT_EQ(result, PatchfoldResult::kConverted) << m.name;
        EXPECT_EQ(rig.WaveCount(), m.waves) << m.name;
        const Bytes b = rig.Project();
        ASSERT_GE(b.size(), kProjectHeader + kProjectInfo) << m.name;
        EXPECT_EQ(I32At(b, kProjectHeader + 2612), static_cast<int32_t>(m.zones.size())) << m.name;
        std::vector<int> zones;
        size_t at = kProjectHeader + kProjectInfo;
        while (at + kInstrument1000 <= b.size()) {
            const int32_t n = I32At(b, at + 520);
            zones.push_back(n);
            at += kInstrument1000 + static_cast<size_t>(n) * kZone1000;
        }
        EXPECT_EQ(at, b.size()) << m.name;
        EXPECT_EQ(zones, m.zones) << m.name;
    }
}

// Output paths longer than the 255 characters a project stores are refused
// before anything is written. Where the prefix folder does not exist, a name
// that fits is taken and then its samples folder fails to be created; in a
// folder that exists, the conversion's temporary names count too.
TEST(PatchfoldTest, AnOutputPathThatDoesNotFitIsRefused) {
    ConverterRig rig;
    const std::wstring base = rig.Prefix() + L"missing\\";
    auto prefixOf = [&](size_t length) { return base + std::wstring(length - base.size() - 1, L'x') + L"\\"; };
    ASSERT_EQ(prefixOf(200).size(), 200u);

    SoundFontWriter many;
    for (int i = 0; i < 20; ++i) many.AddSample("S", std::vector<int16_t>(4, 1));
    SoundFontWriter none;
    none.AddInstrument("Empty", {});
    const struct {
        const char* what;
        SoundFontWriter bank;
        const wchar_t* name;
        size_t longest;   // the longest name under the prefix
        PatchfoldResult fits;
    } cases[] = {
        {"the last WAV, \"samples\\LongerBankName 1.wav\"", TwoSampleBank(), L"LongerBankName.sf2", 28,
         PatchfoldResult::kNoSample},
        {"the last WAV, \"samples\\Q 19.wav\"", many, L"Q.sf2", 16, PatchfoldResult::kNoSample},
        {"the project, \"LongerBankName.kss\", of a bank without samples", none, L"LongerBankName.sf2", 18,
         PatchfoldResult::kNoProject},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring bank = rig.Bank(c.bank.Build(), c.name);
        EXPECT_EQ(ConvertBank(bank.c_str(), prefixOf(kMaxOutputPath - c.longest).c_str()), c.fits);
        EXPECT_EQ(ConvertBank(bank.c_str(), prefixOf(kMaxOutputPath + 1 - c.longest).c_str()),
                  PatchfoldResult::kPathTooLong);
        EXPECT_FALSE(rig.AnythingWritten());
    }

    // Twenty samples staged and the project: the last file set aside,
    // "~patchfold1\\old20" (17), is longer than "samples\\Q 19.wav".
    const std::wstring bank = rig.Bank(many.Build(), L"Q.sf2");
    for (const size_t room : {17, 16}) {
        const std::wstring folder(kMaxOutputPath - room - rig.Prefix().size() - 1, L'y');
        ASSERT_TRUE(CreateFolder(rig.Out(folder).c_str()));
        const std::wstring prefix = rig.Prefix() + folder + L"\\";
        ASSERT_EQ(prefix.size(), kMaxOutputPath - room);
        if (room == 17) {
            EXPECT_EQ(ConvertBank(bank.c_str(), prefix.c_str()), PatchfoldResult::kConverted);
        } else {
            EXPECT_EQ(ConvertBank(bank.c_str(), prefix.c_str()), PatchfoldResult::kPathTooLong);
            EXPECT_TRUE(fs::is_empty(fs::path(rig.Out(folder)))) << "nothing left";
        }
    }
}

// A name of the bank's set that something has (here a folder) moves the set
// to the next names that are all free; the conversion does not fail.
TEST(PatchfoldTest, ASampleNameThatIsTakenMovesTheSetToFreeNames) {
    ConverterRig rig;
    fs::create_directories(fs::path(rig.Out(L"samples/Piano 1.wav")));
    ASSERT_EQ(rig.Convert(TwoSampleBank().Build()), PatchfoldResult::kConverted);
    EXPECT_EQ(ReadBytes(rig.Out(L"samples/Piano 0 (2).wav")).size(), 44u + 80);
    EXPECT_EQ(ReadBytes(rig.Out(L"samples/Piano 1 (2).wav")).size(), 44u + 60);
    EXPECT_FALSE(fs::exists(fs::path(rig.Out(L"samples/Piano 0.wav"))));
    EXPECT_TRUE(fs::is_directory(fs::path(rig.Out(L"samples/Piano 1.wav"))));
}

// Something that is not a file where the project goes: the conversion fails
// and leaves nothing of itself.
TEST(PatchfoldTest, AProjectThatCannotBePutInPlaceLeavesNothing) {
    ConverterRig rig;
    fs::create_directories(fs::path(rig.Out(L"Piano.kss")));
    EXPECT_EQ(rig.Convert(TwoSampleBank().Build()), PatchfoldResult::kNoProject);
    EXPECT_EQ(rig.WaveCount(), 0);
    EXPECT_FALSE(fs::exists(fs::path(rig.Out(L"samples"))));
    EXPECT_TRUE(fs::is_directory(fs::path(rig.Out(L"Piano.kss"))));
}

// Files of other names in the samples folder stay as they are.
TEST(PatchfoldTest, AnExistingSamplesFolderIsUsedAndItsOtherFilesKept) {
    ConverterRig rig;
    fs::create_directories(fs::path(rig.Out(L"samples")));
    ASSERT_TRUE(WriteBytes(rig.Out(L"samples/0.wav"), Bytes(5000, 1)));
    ASSERT_EQ(rig.Convert(TwoSampleBank().Build()), PatchfoldResult::kConverted);
    EXPECT_EQ(rig.Wave(0).size(), 44u + 80);
    EXPECT_EQ(ReadBytes(rig.Out(L"samples/0.wav")), Bytes(5000, 1));
}

// The program itself: it ends with 0 and prints nothing when it converted
// or was given no bank; otherwise it ends with 1 and says on stderr what
// failed.
TEST(PatchfoldTest, TheProgramEndsWithZeroOnlyWhenItConverted) {
    ConverterRig rig;
    const std::wstring log = rig.folder.File(L"log.txt");
    EXPECT_EQ(RunProgram({}, log), 0);
    EXPECT_TRUE(ReadBytes(log).empty());
    const std::wstring missing = ConverterPath(rig.folder.File(L"missing.sf2"));
    EXPECT_EQ(RunProgram({missing, rig.Prefix()}, log), 1);
    EXPECT_EQ(PrintedText(ReadBytes(log)), WideToUtf8((L"Can not read the sf2 file " + missing).c_str()) + "\n");
    EXPECT_FALSE(rig.AnythingWritten());

    const std::wstring bank = rig.Bank(TwoSampleBank().Build());
    EXPECT_EQ(RunProgram({bank, rig.Prefix()}, log), 0);
    EXPECT_TRUE(ReadBytes(log).empty());
    EXPECT_EQ(rig.WaveCount(), 2);
    EXPECT_FALSE(rig.Project().empty());
}

#ifdef _WIN32
// The drive D: of the test prefix is a folder of the build tree.
TEST(PatchfoldTest, ConvertsFromDriveCIntoDriveD) {
    ASSERT_TRUE(CreateFolder(L"C:\\banks"));
    ASSERT_TRUE(WriteBytes(L"C:\\banks\\Piano.sf2", TwoSampleBank().Build()));
    ASSERT_TRUE(CreateFolder(L"D:\\out")) << "no drive D: in this prefix";
    RemoveFile(L"D:\\out\\Piano.kss");
    RemoveFile(L"D:\\out\\samples\\Piano 0.wav");
    RemoveFile(L"D:\\out\\samples\\Piano 1.wav");
    const wchar_t* argv[] = {L"patchfold.exe", L"C:\\banks\\Piano.sf2", L"D:\\out\\"};
    EXPECT_EQ(Patchfold(3, argv), 0);
    EXPECT_EQ(ReadBytes(L"D:\\out\\samples\\Piano 0.wav").size(), 44u + 80);
    EXPECT_EQ(ReadBytes(L"D:\\out\\samples\\Piano 1.wav").size(), 44u + 60);
    const Bytes project = ReadBytes(L"D:\\out\\Piano.kss");
    ASSERT_FALSE(project.empty());
    EXPECT_EQ(TextAt(project, kProjectHeader), "D:\\out\\Piano.kss");
}

TEST(PatchfoldTest, TheDefaultPrefixIsDriveC) {
    ASSERT_TRUE(CreateFolder(L"C:\\banks"));
    ASSERT_TRUE(WriteBytes(L"C:\\banks\\Default.sf2", TwoSampleBank().Build()));
    const wchar_t* argv[] = {L"patchfold.exe", L"C:\\banks\\Default.sf2"};
    EXPECT_EQ(Patchfold(2, argv), 0);
    EXPECT_TRUE(FileExists(L"C:\\Default.kss"));
    EXPECT_TRUE(FileExists(L"C:\\samples\\Default 1.wav"));
    RemoveFile(L"C:\\Default.kss");
    RemoveFile(L"C:\\samples\\Default 0.wav");
    RemoveFile(L"C:\\samples\\Default 1.wav");
    fs::remove(fs::path(L"C:\\samples"));
}
#endif

} // namespace
