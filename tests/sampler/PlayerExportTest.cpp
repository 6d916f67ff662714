// The export of a player set, run as a program without the dialog runs it:
// the set it writes, the names and codes it refuses, and every way it can
// fail, each leaving the folder as it was.
#include "PlayerExport.h"

#include "ByteFields.h"
#include "FileCalls.h"
#include "MessageBoxAnswerer.h"
#include "PluginHost.h"
#include "TempFolder.h"
#include "WavWriter.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The built player library, reached through WinePath. SetUp copies it into the install folder as
// ksplayer.bin, and tests compare each exported Grand.dll against it byte for byte.
std::wstring BuiltPlayer() { return WinePath(KORVO_PLAYER_LIBRARY); }
// Written as the installed korvosampler.exe. An export copies it unchanged as Grand.exe, which the
// first test checks byte for byte.
const Bytes kHostProgram = {'M', 'Z', 'h', 'o', 's', 't'};

// Every file under a folder with its bytes, by path relative to it.
using Snapshot = std::map<std::wstring, Bytes>;
// Directories map to a single '/' byte, so they appear in a snapshot and compare equal without
// contents. Because std::map orders its keys, paths come out sorted: "Grand" < "Grand.dll" (a
// prefix), and "Grand.exe" < "Grand\\Grand.ksb" ('.' is 0x2E, '\\' is 0x5C). That is the order of
// every expected list below.
Snapshot Take(const std::wstring& folder) {
    Snapshot files;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(folder))) {
        const std::wstring relative = fs::relative(entry.path(), fs::path(folder)).wstring();
        files[relative] = entry.is_directory() ? Bytes{'/'} : ReadBytes(entry.path().wstring());
    }
    return files;
}

// Only the keys, in map order, so comparing two lists compares which paths exist, regardless of
// contents.
std::vector<std::wstring> Names(const Snapshot& files) {
    std::vector<std::wstring> names;
    for (const auto& file : files) names.push_back(file.first);
    return names;
}

// Sets or clears only the read-only bit and keeps the file's other attributes.
void SetReadOnly(const std::wstring& path, bool on) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    ::SetFileAttributesW(path.c_str(), on ? attributes | FILE_ATTRIBUTE_READONLY
                                          : attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
}

// Cuts a file short while the engine holds it open (it shares writing, not
// deleting: on Windows an open sample cannot be deleted, only changed).
bool CutShort(const std::wstring& path, int64_t bytes) {
    // All three share modes are asked for so the open succeeds while the engine still has the
    // sample open. OPEN_EXISTING makes a missing file fail instead of creating one.
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER at = {};
    at.QuadPart = bytes;
    // Moving the pointer to `bytes` and ending the file there keeps only the first `bytes` bytes
    // (100 leaves 100). Both calls must succeed, and the handle is closed either way.
    const bool ok = ::SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && ::SetEndOfFile(file);
    ::CloseHandle(file);
    return ok;
}

// Records job->progress at each callback, so a test can check how many calls came, their order and
// the last value. Note matches the callback's signature, ignores its int, and takes the Progress
// itself as user.
struct Progress {
    KFileJob* job;
    std::vector<double> seen;
    static void Note(void* user, int) {
        auto* p = static_cast<Progress*>(user);
        p->seen.push_back(p->job->progress);
    }
};

// A library "Grand" with code "AbDe": two instruments over three WAVs, a
// logo, and an install folder holding the built player and a host program.
class PlayerExport : public ::testing::Test {
protected:
    // Every test starts from an install folder holding ksplayer.bin and korvosampler.exe, three
    // WAVs, a logo, an empty out folder, and the fixture's engine filled by MakeLibrary with code
    // "AbDe".
    void SetUp() override {
        install = temp.File(L"install");
        out = temp.File(L"out");
        ASSERT_TRUE(CreateFolder(install.c_str()));
        ASSERT_TRUE(CreateFolder(out.c_str()));
        ASSERT_TRUE(CopyFileOver(BuiltPlayer().c_str(), (install + L"\\ksplayer.bin").c_str()));
        ASSERT_TRUE(WriteBytes(install + L"\\korvosampler.exe", kHostProgram));
        for (int i = 0; i < 3; ++i) {
            wavs.push_back(temp.File(L"s" + std::to_wstring(i) + L".wav"));
            // For i = 0, 1, 2 this gives 3000, 4000 and 5000 frames, with square periods of 50, 60
            // and 70 frames. Each period has 25 frames at 9000 and the rest at -9000, so no two
            // samples are alike.
            ASSERT_TRUE(WriteBytes(wavs.back(), WavWriter(1, 16).Generate(3000 + 1000 * i, [i](int64_t f, int) {
                return static_cast<int32_t>((f % (50 + 10 * i)) < 25 ? 9000 : -9000);
            }).Build()));
        }
        logo = temp.File(L"logo.png");
        ASSERT_TRUE(WriteBytes(logo, {0x89, 'P', 'N', 'G'}));
        // The logo's bytes are only ever copied, so four bytes are enough for the byte-for-byte
        // check.
        MakeLibrary(engine, "AbDe");
    }
    // Shared by the fixture and by the second engine of the thread test, so both export the same
    // library name into the same files. memcpy copies five bytes, the code and its terminating
    // zero, so every code passed must be exactly four characters.
    void MakeLibrary(KSamplerEngine& e, const char* code) {
        CopyWide(e.libraryName, L"Grand");
        std::memcpy(e.uniqueId, code, 5);
        CopyWide(e.logoPicture, logo.c_str());
        // Never written, so the export must leave it out. The first test's expected set has no
        // background picture.
        CopyWide(e.backgroundPicture, temp.File(L"gone.png").c_str()); // set, but not there
        // AddZone returns the new zone's index. The asserts pin the layout later steps rely on:
        // instrument 0 holds wavs[0] on keys 0..63 as zone 0 and wavs[1] on keys 64..127 as zone
        // 1, and instrument 1 holds wavs[2] on keys 0..127.
        KInstrument& a = *e.instruments[e.AddInstrument(1, 0)];
        ASSERT_EQ(a.AddZone(wavs[0].c_str(), 60, 0, 127, 63, 1, 1, nullptr, 0), 0);
        ASSERT_EQ(a.AddZone(wavs[1].c_str(), 72, 64, 127, 127, 1, 1, nullptr, 0), 1);
        KInstrument& b = *e.instruments[e.AddInstrument(2, 1)];
        ASSERT_EQ(b.AddZone(wavs[2].c_str(), 48, 0, 127, 127, 1, 1, nullptr, 0), 0);
    }
    void TearDown() override {
        // Read-only files would outlive the temporary folder.
        for (const auto& entry : fs::recursive_directory_iterator(fs::path(temp.Path())))
            SetReadOnly(entry.path().wstring(), false);
    }

    // A fresh KFileJob without a progress callback, the fixture's engine and its install folder.
    // Only the target folder varies.
    KExportResult Export(const std::wstring& into) {
        KFileJob job;
        return ExportPlayerFolder(engine, into.c_str(), install.c_str(), job);
    }
    KExportResult Export() { return Export(out); }

    TempFolder temp;
    std::wstring install, out, logo;
    std::vector<std::wstring> wavs;
    KSamplerEngine engine;
};

TEST_F(PlayerExport, WritesTheSetWithTheCodeStampedAndNothingElseLeftBehind) {
    KFileJob job;
    Progress progress{&job, {}};
    job.progressCallback = Progress::Note;
    job.progressUser = &progress;
    // The folder is given with a trailing backslash, yet the returned paths below have a single
    // one, so the export accepts a folder that ends in a separator.
    const KExportResult result = ExportPlayerFolder(engine, (out + L"\\").c_str(), install.c_str(), job);
    ASSERT_TRUE(result.ok) << std::string(result.message.begin(), result.message.end());
    EXPECT_TRUE(result.message.empty());
    EXPECT_EQ(result.playerLibrary, out + L"\\Grand.dll");
    EXPECT_EQ(result.bank, out + L"\\Grand\\Grand.ksb");

    const Snapshot set = Take(out);
    const std::vector<std::wstring> expected = {L"Grand", L"Grand.dll", L"Grand.exe", L"Grand\\Grand.ksb",
                                                L"Grand\\logo.png"};
    EXPECT_EQ(Names(set), expected) << "no temporary file stays; a picture that is not there is left out";
    const Bytes player = ReadBytes(BuiltPlayer());
    const Bytes& copy = set.at(L"Grand.dll");
    // Same size, and equal everywhere outside 0x70..0x73. Those four bytes are the stamp checked
    // on the next line.
    ASSERT_EQ(copy.size(), player.size());
    for (size_t i = 0; i < copy.size(); ++i) {
        if (i < 0x70 || i > 0x73) {
            ASSERT_EQ(copy[i], player[i]) << "only the stamp differs, not byte " << i;
        }
    }
    EXPECT_EQ(std::string(copy.begin() + 0x70, copy.begin() + 0x74), "AbDe");
    EXPECT_EQ(set.at(L"Grand.exe"), kHostProgram);
    EXPECT_EQ(set.at(L"Grand\\logo.png"), ReadBytes(logo));

    // One callback per zone: three zones give three calls. The values never decrease, and the last
    // is 1.0 within 1e-9.
    ASSERT_EQ(progress.seen.size(), 3u) << "once per zone";
    EXPECT_TRUE(std::is_sorted(progress.seen.begin(), progress.seen.end()));
    EXPECT_NEAR(progress.seen.back(), 1.0, 1e-9);

    {
        KSamplerEngine loaded;
        KFileJob read;
        // Reading the bank back with the Player reader shows it holds all three zones, the code
        // and the name.
        ASSERT_TRUE(loaded.LoadFile(result.bank.c_str(), read, false, KSamplerEngine::Reader::Player));
        EXPECT_EQ(loaded.CountZones(), 3);
        EXPECT_EQ(std::memcmp(loaded.uniqueId, "AbDe", 4), 0);
        EXPECT_STREQ(loaded.libraryName, L"Grand");
        // Its zones read from the bank: while they do, it cannot be replaced.
        const KExportResult held = Export();
        EXPECT_FALSE(held.ok);
        EXPECT_NE(held.message.find(L"Grand.ksb\" cannot be replaced"), std::wstring::npos);
    }

    // Exported again over itself: everything replaced without a question.
    engine.instruments[1]->zones[0]->ampRelease = 77.0f;
    ASSERT_TRUE(Export().ok);
    EXPECT_EQ(Names(Take(out)), expected);
    EXPECT_NE(ReadBytes(result.bank), set.at(L"Grand\\Grand.ksb"));
}

TEST_F(PlayerExport, AChineseNameExportsAndItsPlayerPairsWithItsBank) {
    CopyWide(engine.libraryName, L"\u94A2\u7434"); // 钢琴
    const KExportResult result = Export();
    ASSERT_TRUE(result.ok);
    EXPECT_EQ(result.playerLibrary, out + L"\\\u94A2\u7434.dll");
    // Collects the texts of any message box titled for the player while the host runs. It must
    // stay empty: no box about a bank that does not match.
    MessageBoxAnswerer mismatch(L"Korvo Sampler Player");
    {
        PluginHost host(result.playerLibrary);
        ASSERT_NE(host.effect(), nullptr);
        host.Open();
        void* data = nullptr;
        // effGetChunk returns the chunk's size. The two bytes checked next are the ones whose
        // meaning the messages state.
        ASSERT_EQ(host.Dispatch(effGetChunk, 0, 0, &data), 3712);
        const auto* records = static_cast<const uint8_t*>(data);
        EXPECT_EQ(records[0], 1) << "the first instrument, on channel 1, is loaded";
        EXPECT_EQ(records[232], 2) << "and the second, on channel 2";
        // 0x91 is a MIDI note-on on the second channel (0x90 plus channel index 1), with note 48
        // at velocity 120. Note 48 lies in the second instrument's zone on keys 0..127.
        host.SendMidi({{0x91, 48, 120, 0}});
        host.Render(2048);
        EXPECT_GT(host.PairPeak(1), 0.1f) << "the second instrument sounds on its pair";
    }
    // Checked after the host is destroyed, so any box it raised while loading or playing has been
    // counted.
    EXPECT_TRUE(mismatch.Texts().empty()) << "the player found its own bank";
}

// Without an installed korvosampler.exe the export still succeeds and only leaves out Grand.exe.
TEST_F(PlayerExport, WithoutAnInstalledHostProgramTheSetHasNone) {
    ASSERT_TRUE(RemoveFile((install + L"\\korvosampler.exe").c_str()));
    ASSERT_TRUE(Export().ok);
    const std::vector<std::wstring> expected = {L"Grand", L"Grand.dll", L"Grand\\Grand.ksb", L"Grand\\logo.png"};
    EXPECT_EQ(Names(Take(out)), expected);
}

// A read-only source must not give a read-only copy. The second export, stamping "Wxyz" at 0x70,
// proves the copy could be replaced.
TEST_F(PlayerExport, AReadOnlyInstalledPlayerGivesAWritableCopy) {
    SetReadOnly(install + L"\\ksplayer.bin", true);
    ASSERT_TRUE(Export().ok);
    EXPECT_EQ(::GetFileAttributesW((out + L"\\Grand.dll").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    std::memcpy(engine.uniqueId, "Wxyz", 5);
    ASSERT_TRUE(Export().ok) << "and the next export replaces it";
    const Bytes copy = ReadBytes(out + L"\\Grand.dll");
    EXPECT_EQ(std::string(copy.begin() + 0x70, copy.begin() + 0x74), "Wxyz");
}

TEST_F(PlayerExport, ANameThatIsNoFileNameIsRefusedBeforeAnythingIsWritten) {
    const struct {
        const wchar_t* name;
        bool refused;
    } cases[] = {
        {L"", true},          {L"..\\x", true},   {L"a\\b", true},      {L"a/b", true},    {L":", true},
        {L"C:x", true},       {L"..", true},      {L".", true},         {L"what?", true},  {L"x*", true},
        {L"a\"b", true},      {L"a<b>", true},    {L"a|b", true},       {L"tab\there", true},
        {L"ends.", true},     {L"ends ", true},   {L"CON", true},       {L"con", true},    {L"NUL.txt", true},
        {L"Aux .x", true},    {L"COM1", true},    {L"lpt9", true},      {L"COM\u00B9", true},
        {L"CONIN$", true},    {L"Grand", false},  {L"Con Brio", false}, {L"COM10", false}, {L"Nullify", false},
        {L"a.b", false},      {L".hidden", false}, {L"\u94A2\u7434", false},
    };
    for (const auto& c : cases) {
        // An empty result means the name is accepted. For a refused name the export must return
        // this very message.
        const std::wstring problem = LibraryNameProblem(c.name);
        // Prints the length and the narrowed name so cases such as the tab or the empty name can
        // be told apart in a failure.
        EXPECT_EQ(!problem.empty(), c.refused) << std::wstring(c.name).size() << " " << fs::path(c.name).string();
        if (!c.refused) continue;
        CopyWide(engine.libraryName, c.name);
        const KExportResult result = Export();
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.message, problem);
        // Nothing may appear in out, and "..\\x" must not create x beside it. The refusal comes
        // before any file is written.
        EXPECT_TRUE(Take(temp.Path() + L"\\out").empty()) << "nothing written for " << fs::path(c.name).string();
        EXPECT_FALSE(fs::exists(fs::path(temp.Path()) / "x")) << "nor beside the folder";
    }
}

// Each failure, into an empty folder and over an earlier export: the folder
// is left as it was, with no player beside a bank it was not made with.
TEST_F(PlayerExport, AFailedExportLeavesTheFolderAsItWasAndSaysWhatFailed) {
    // Each value sets up one failure before the export, in the switch below.
    enum class Fault { CutSample, NoPlayer, ShortPlayer, ReadOnlyPlayerCopy, ReadOnlyBank, ReadOnlyHostCopy,
                       PlayerInUse, NoFolder, LongPath, BankUnwritable, NotFlushed, PlayerNotPlaced };
    const struct {
        const char* what;
        Fault fault;
        std::wstring told;   // a part of the message
        bool needsEarlier;   // the fault is in a file of an earlier export
    } cases[] = {
        {"a sample cut short since it was loaded", Fault::CutSample, L"s1.wav", false},
        {"no player installed", Fault::NoPlayer, L"ksplayer.bin\" is not installed", false},
        {"a player too short to take the stamp", Fault::ShortPlayer, L"is too short", false},
        {"a folder that does not exist", Fault::NoFolder, L"does not exist", false},
        {"a path too long", Fault::LongPath, L"is too long", false},
        {"a bank the writer cannot write", Fault::BankUnwritable, L"Grand.ksb\" cannot be written", false},
        {"a staged file that cannot be flushed, the first of the set", Fault::NotFlushed,
         L"logo.png\" cannot be written to the disk.", false},
        {"a read-only player copy", Fault::ReadOnlyPlayerCopy, L"Grand.dll\" cannot be replaced", true},
        {"a read-only bank", Fault::ReadOnlyBank, L"Grand.ksb\" cannot be replaced", true},
        {"a read-only host copy", Fault::ReadOnlyHostCopy, L"Grand.exe\" cannot be replaced", true},
        {"the player set loaded by a host", Fault::PlayerInUse, L"\" cannot be replaced", true},
        {"a player copy that cannot be put in place, the last of the set", Fault::PlayerNotPlaced,
         L"Grand.dll\" cannot be put in place", false},
    };
    // First into an empty folder, then over an earlier export. Cases marked needsEarlier are
    // skipped in the first pass, since their failing file exists only after an earlier export.
    for (const bool earlier : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (earlier ? ", over an earlier export" : ", into an empty folder"));
            if (c.needsEarlier && !earlier) continue;
            // A fresh folder per case, so no case sees another's files.
            TempFolder place;
            std::wstring into = place.Path();
            KSamplerEngine& e = engine;
            if (earlier) {
                // The earlier pair is stamped "Old1", so it differs from the failing export's
                // "AbDe". After this the fixture's code is restored.
                std::memcpy(e.uniqueId, "Old1", 5);
                ASSERT_TRUE(Export(into).ok);
                std::memcpy(e.uniqueId, "AbDe", 5);
            }
            std::unique_ptr<PluginHost> user;
            std::unique_ptr<FileCalls> calls;
            const std::wstring player = install + L"\\ksplayer.bin";
            switch (c.fault) {
            // wavs[1] is cut to 100 bytes while the engine holds it. The expected message names
            // s1.wav.
            case Fault::CutSample: ASSERT_TRUE(CutShort(wavs[1], 100)); break;
            case Fault::NoPlayer: ASSERT_TRUE(RemoveFile(player.c_str())); break;
            // 0x73 bytes, one short of the 0x74 needed to hold the four-byte stamp at 0x70..0x73.
            case Fault::ShortPlayer: ASSERT_TRUE(WriteBytes(player, Bytes(0x73, 'M'))); break;
            case Fault::ReadOnlyPlayerCopy: SetReadOnly(into + L"\\Grand.dll", true); break;
            case Fault::ReadOnlyBank: SetReadOnly(into + L"\\Grand\\Grand.ksb", true); break;
            case Fault::ReadOnlyHostCopy: SetReadOnly(into + L"\\Grand.exe", true); break;
            // Loading the earlier Grand.dll in a host holds it open. Only the shared suffix of
            // "cannot be replaced" is expected, since the message may name any file of the set.
            case Fault::PlayerInUse: user = std::make_unique<PluginHost>(into + L"\\Grand.dll"); break;
            // into now names a subfolder that does not exist. The snapshots still read `place`,
            // which must stay unchanged.
            case Fault::NoFolder: into += L"\\missing"; break;
            // 120 characters of name make the export's paths too long. The name is restored after
            // the case.
            case Fault::LongPath: CopyWide(e.libraryName, std::wstring(120, L'n').c_str()); break;
            case Fault::BankUnwritable:
                // The writer's temporary file.
                calls = std::make_unique<FileCalls>();
                calls->FailCreating(L".tmp");
                break;
            case Fault::NotFlushed:
                calls = std::make_unique<FileCalls>();
                calls->FailFlushes(L".part");
                break;
            case Fault::PlayerNotPlaced:
                calls = std::make_unique<FileCalls>();
                calls->FailMovingOnto(L"\\Grand.dll");
                break;
            }
            // Without the interception the export would run unhindered and the case would not test
            // its failure.
            ASSERT_TRUE(calls == nullptr || calls->Installed());
            // Taken after the failure is set up, so the comparison covers only what the export
            // itself changes.
            const Snapshot before = Take(place.Path());
            const KExportResult result = Export(into);
            EXPECT_FALSE(result.ok);
            EXPECT_NE(result.message.find(c.told), std::wstring::npos) << fs::path(result.message).string();
            // The host and the interception are released before the folder is read again.
            user.reset();
            calls.reset();
            // Names first, so a failure shows which files appeared or vanished. Then the full
            // comparison, bytes included.
            EXPECT_EQ(Names(Take(place.Path())), Names(before));
            EXPECT_EQ(Take(place.Path()), before);

            // Undo the fault for the next case.
            for (const auto& entry : fs::recursive_directory_iterator(fs::path(place.Path())))
                SetReadOnly(entry.path().wstring(), false);
            // Undoes NoPlayer and ShortPlayer. The copy is harmless for the other cases.
            ASSERT_TRUE(CopyFileOver(BuiltPlayer().c_str(), player.c_str()));
            // Undoes LongPath.
            CopyWide(e.libraryName, L"Grand");
            // The cut zone is deleted and added again after s1.wav is rewritten (4000 frames,
            // period 60), so the engine holds the whole sample. The new zone must get index 1
            // again to keep MakeLibrary's layout.
            if (c.fault == Fault::CutSample) {
                ASSERT_TRUE(e.instruments[0]->DeleteZone(1));
                ASSERT_TRUE(WriteBytes(wavs[1], WavWriter(1, 16).Generate(4000, [](int64_t f, int) {
                    return static_cast<int32_t>(f % 60 < 30 ? 9000 : -9000);
                }).Build()));
                ASSERT_EQ(e.instruments[0]->AddZone(wavs[1].c_str(), 72, 64, 127, 127, 1, 1, nullptr, 0), 1);
            }
        }
    }
}

// A project loaded while samples of it were missing keeps their zones, and a
// bank must hold every sample: the export is refused, naming each of them,
// before anything is written.
TEST_F(PlayerExport, SamplesMissingSinceTheLoadAreNamedAndNothingIsWritten) {
    const std::wstring project = temp.File(L"p.kss");
    KFileJob job;
    // Saves the fixture's library as a project, whose bytes are patched next.
    ASSERT_TRUE(engine.SaveFile(project.c_str(), job, false, false, -1));
    // The second zone of the first instrument and the zone of the second
    // look for samples that are not there.
    Bytes bytes = ReadBytes(project);
    // Byte offsets, in the saved project, of the first instrument's zone records and of the second
    // instrument's zone. Records are 680 bytes apart, so the first instrument's second zone starts
    // at firstZones + 680.
    const size_t firstZones = 20 + 3668 + 6824, secondZone = firstZones + 2 * 680 + 6824;
    // Neither file is ever written, so the two patched zones point at samples that are not there.
    const std::wstring gone = temp.File(L"gone.wav"), lost = temp.File(L"lost.wav");
    EncodeZonePlace(gone.c_str(), I64At(bytes, firstZones + 680 + 520), bytes.data() + firstZones + 680);
    EncodeZonePlace(lost.c_str(), I64At(bytes, secondZone + 520), bytes.data() + secondZone);
    ASSERT_TRUE(WriteBytes(project, bytes));
    KSamplerEngine loaded;
    KFileJob load;
    // Declining every folder prompt leaves the two zones missing instead of searched for.
    load.folderPrompt = [](void*, const wchar_t*, wchar_t*, size_t) { return false; };
    ASSERT_TRUE(loaded.LoadFile(project.c_str(), load, false));
    // Missing zones are kept on load: all three remain.
    ASSERT_EQ(loaded.CountZones(), 3);

    const Snapshot before = Take(out);
    KFileJob exportJob;
    const KExportResult result = ExportPlayerFolder(loaded, out.c_str(), install.c_str(), exportJob);
    EXPECT_FALSE(result.ok);
    // Both paths are named, in zone order, in one sentence with a plural count.
    EXPECT_EQ(result.message, L"2 samples are missing (\"" + gone + L"\", \"" + lost +
                                  L"\"), and a bank holds every sample: find them, or delete their zones, and export "
                                  L"again.");
    EXPECT_EQ(Take(out), before);

    // With only gone.wav still missing, the message turns singular ("it", "its zones"). Deleting
    // the last missing zone next lets the export succeed.
    ASSERT_TRUE(loaded.instruments[1]->DeleteZone(0));
    EXPECT_EQ(ExportPlayerFolder(loaded, out.c_str(), install.c_str(), exportJob).message,
              L"The sample \"" + gone +
                  L"\" is missing, and a bank holds every sample: find it, or delete its zones, and export again.");
    ASSERT_TRUE(loaded.instruments[0]->DeleteZone(1));
    EXPECT_TRUE(ExportPlayerFolder(loaded, out.c_str(), install.c_str(), exportJob).ok);
}

// Four bytes exactly, whatever the text: longer texts give their first four
// characters, shorter ones zeros after them, and a character that takes no
// single byte in the ANSI code page is refused.
TEST(LibraryCode, KeepsExactlyFourBytesOfOneCharacterEach) {
    const struct {
        std::wstring text;
        bool taken;
        std::string bytes;
    } cases[] = {
        {L"AbDe", true, "AbDe"},
        {L"Abcdef", true, "Abcd"},
        {L"Ab", true, std::string("Ab\0\0", 4)},
        {L"", true, std::string(4, '\0')},
        {L"abc\u4E2D", false, ""},       // 中 takes two bytes or none
        {L"\u4E2D\u6587ab", false, ""},
        {L"ab\U0001F3B9", false, ""},    // a surrogate pair
        {L"abcd\u4E2D", true, "abcd"},   // the fifth character is not read
    };
    for (const auto& c : cases) {
        // Filled with 'x' so a refusal can be seen to leave the code untouched.
        char code[4] = {'x', 'x', 'x', 'x'};
        std::wstring problem;
        EXPECT_EQ(LibraryCodeFromText(c.text, code, problem), c.taken) << c.text.size();
        if (c.taken) {
            EXPECT_EQ(std::string(code, 4), c.bytes);
            EXPECT_TRUE(problem.empty());
        } else {
            EXPECT_EQ(std::string(code, 4), "xxxx") << "a refused text leaves the code";
            EXPECT_NE(problem.find(L"unique ID"), std::wstring::npos);
        }
    }
    // LibraryCodeText reads at most four bytes and stops at the first zero: "Ab\0\0" gives L"Ab",
    // and "Abcdefgh" gives L"Abcd".
    EXPECT_EQ(LibraryCodeText("Krvs"), L"Krvs");
    EXPECT_EQ(LibraryCodeText(std::string("Ab\0\0", 4).c_str()), L"Ab");
    EXPECT_EQ(LibraryCodeText("Abcdefgh"), L"Abcd") << "never more than four";
}

// The pair in a folder: the player copy's stamp and its bank's library code.
struct PairInPlace {
    bool player = false, bank = false;
    std::string stamp, code;
};
// A player read shorter than 0x74 bytes, or a bank shorter than kCodeAt + 4, counts as absent, and
// its field stays false.
PairInPlace ReadPair(const std::wstring& folder) {
    PairInPlace pair;
    const Bytes player = ReadBytes(folder + L"\\Grand.dll");
    const Bytes bank = ReadBytes(folder + L"\\Grand\\Grand.ksb");
    pair.player = player.size() >= 0x74;
    if (pair.player) pair.stamp.assign(player.begin() + 0x70, player.begin() + 0x74);
    constexpr size_t kCodeAt = 20 + 2600; // the header, then the library block's uniqueId
    pair.bank = bank.size() >= kCodeAt + 4;
    if (pair.bank) pair.code.assign(bank.begin() + kCodeAt, bank.begin() + kCodeAt + 4);
    return pair;
}

// One export's result in the concurrency tests: the code it stamped, whether it reported success,
// and its message.
struct ExportOutcome {
    std::string code;
    bool ok;
    std::wstring message;
};

// After exports of one library into one folder at once: a player is there
// beside the bank and carries the bank's code, the code of an export that
// said it succeeded (or, where none did, the pair from before), and every
// export either succeeded or said why it did not.
void ExpectOnePairInPlace(const std::wstring& folder, const std::string& before,
                          const std::vector<ExportOutcome>& outcomes) {
    // The pair must exist and match. If any export succeeded, the code in place must be one of
    // theirs. For example, A007 succeeding and B007 failing with a message requires code A007. If
    // both failed, the pair from before must still be there.
    const PairInPlace pair = ReadPair(folder);
    ASSERT_TRUE(pair.player) << "the player is gone";
    ASSERT_TRUE(pair.bank) << "the bank is gone";
    EXPECT_EQ(pair.stamp, pair.code) << "a player beside a bank it was not made with";
    bool anyOk = false, inPlaceOk = false;
    for (const ExportOutcome& o : outcomes) {
        anyOk = anyOk || o.ok;
        inPlaceOk = inPlaceOk || (o.ok && o.code == pair.code);
        // A failure with an empty message breaks the rule that every failed export says why.
        EXPECT_TRUE(o.ok || !o.message.empty()) << o.code << " failed without saying why";
    }
    if (anyOk) EXPECT_TRUE(inPlaceOk) << "the pair in place, " << pair.code << ", is of no export that succeeded";
    else EXPECT_EQ(pair.code, before) << "nothing succeeded, yet the pair from before is gone";
}

// Enough rounds for exports without exclusion to collide in most runs.
constexpr int kRounds = 100;

// ('B', 7) gives "B007". round % 1000 keeps three digits, so the four characters and the zero fit
// the five-byte buffer that the five-byte memcpy copies.
std::string RoundCode(char export_, int round) {
    char code[5];
    std::snprintf(code, sizeof code, "%c%03d", export_, round % 1000);
    return code;
}

// Two exports of one library into one folder at once, on two threads, round
// after round, each with a code of its own.
TEST_F(PlayerExport, TwoExportsOfOneNameAtOnceInOneProgramPlaceOneWholePair) {
    // Same name, so both exports write the same files, but with its own code so the pair in place
    // shows which export it came from.
    KSamplerEngine second;
    MakeLibrary(second, "B000");
    ASSERT_TRUE(Export().ok);
    std::string before = "AbDe";
    std::vector<std::wstring> failures;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        std::vector<ExportOutcome> outcomes = {{RoundCode('A', round), false, L""}, {RoundCode('B', round), false, L""}};
        KSamplerEngine* engines[] = {&engine, &second};
        // Both threads wait on one shared future, so a single set_value releases them together and
        // their exports overlap.
        std::promise<void> go;
        std::shared_future<void> start = go.get_future().share();
        std::vector<std::thread> exports;
        for (size_t i = 0; i < 2; ++i) {
            // Set before the threads start, so neither export reads a code that is still being
            // written.
            std::memcpy(engines[i]->uniqueId, outcomes[i].code.c_str(), 5);
            // Captures by reference. Each thread writes only its own outcome slot, and join comes
            // before the slots are read.
            exports.emplace_back([&, i] {
                start.wait();
                KFileJob job;
                const KExportResult result = ExportPlayerFolder(*engines[i], out.c_str(), install.c_str(), job);
                outcomes[i].ok = result.ok;
                outcomes[i].message = result.message;
            });
        }
        go.set_value();
        for (std::thread& t : exports) t.join();
        ExpectOnePairInPlace(out, before, outcomes);
        // An ASSERT inside ExpectOnePairInPlace returns only from the helper, so the loop stops
        // here.
        if (HasFatalFailure()) return;
        // The pair now in place is what the next round falls back on if both its exports fail.
        before = ReadPair(out).code;
        for (const ExportOutcome& o : outcomes)
            if (!o.ok) failures.push_back(o.message);
    }
    // After all rounds, no temporary file may remain. The failure messages are printed only to
    // help read a mismatch.
    EXPECT_EQ(Names(Take(out)), (std::vector<std::wstring>{L"Grand", L"Grand.dll", L"Grand.exe", L"Grand\\Grand.ksb",
                                                           L"Grand\\logo.png"}))
        << "nothing temporary left; the exports that failed said: " << testing::PrintToString(failures);
}

// The second program: the export tests' library from another process, one
// export per line it is sent, each started by an event (see ExportChild.cpp).
class ExportProgram {
public:
    // The event name carries this process's id, so separate test runs do not share one. The event
    // is auto-reset, so each Start releases a single wait. On any failure the constructor returns
    // early, leaving process_ null so Started is false.
    ExportProgram(const std::wstring& folder, const std::wstring& install, const std::vector<std::wstring>& wavs) {
        const std::wstring event = L"KorvoExportTestStart-" + std::to_wstring(::GetCurrentProcessId());
        start_ = ::CreateEventW(nullptr, FALSE, FALSE, event.c_str());
        if (start_ == nullptr) return;
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        HANDLE childInput = nullptr, childOutput = nullptr;
        // Both pipes are inheritable. The parent's own ends then have inheritance removed, so the
        // child holds only its ends.
        if (!::CreatePipe(&childInput, &input_, &inherit, 0)) return;
        if (!::CreatePipe(&output_, &childOutput, &inherit, 0)) return;
        ::SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
        ::SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
        const std::wstring program = WinePath(KORVO_EXPORT_CHILD);
        // Program, target folder, install folder, event name, then each WAV path, all quoted
        // except the event name.
        std::wstring command = L"\"" + program + L"\" \"" + folder + L"\" \"" + install + L"\" " + event;
        for (const std::wstring& wav : wavs) command += L" \"" + wav + L"\"";
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = childInput;
        startup.hStdOutput = childOutput;
        startup.hStdError = childOutput;
        PROCESS_INFORMATION process = {};
        // bInheritHandles is TRUE so the child gets the pipe ends set as its standard handles.
        if (::CreateProcessW(program.c_str(), &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                             &process)) {
            process_ = process.hProcess;
            ::CloseHandle(process.hThread);
        }
        ::CloseHandle(childInput);
        ::CloseHandle(childOutput);
    }
    // Closing input_ first lets the child end before the wait of up to 60 seconds. The remaining
    // handles are closed after it.
    ~ExportProgram() {
        if (input_ != nullptr) ::CloseHandle(input_); // its input ends: so does it
        if (process_ != nullptr) {
            ::WaitForSingleObject(process_, 60000);
            ::CloseHandle(process_);
        }
        if (output_ != nullptr) ::CloseHandle(output_);
        if (start_ != nullptr) ::CloseHandle(start_);
    }
    ExportProgram(const ExportProgram&) = delete;
    ExportProgram& operator=(const ExportProgram&) = delete;

    bool Started() const { return process_ != nullptr; }
    // Gives it the code and waits until it is ready to export.
    bool Prepare(const std::string& code) {
        const std::string line = code + "\n";
        DWORD written = 0;
        std::string answer;
        return ::WriteFile(input_, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
               written == line.size() && Receive(answer) && answer == "ready";
    }
    // Releases the child's waiting export. Call it only after Prepare has returned true.
    void Start() { ::SetEvent(start_); }
    // Its next line, without the line end; false when it ended first.
    bool Receive(std::string& line) {
        line.clear();
        for (char c; ;) {
            DWORD read = 0;
            if (!::ReadFile(output_, &c, 1, &read, nullptr) || read != 1) return false;
            if (c == '\n') return true;
            if (c != '\r') line += c;
        }
    }

private:
    HANDLE input_ = nullptr, output_ = nullptr, process_ = nullptr, start_ = nullptr;
};

// Two exports of one library into one folder at once, from two programs,
// round after round, each with a code of its own.
TEST_F(PlayerExport, TwoExportsOfOneNameAtOnceInTwoProgramsPlaceOneWholePair) {
    // The first export puts the "AbDe" pair in place, which the first round falls back on.
    ASSERT_TRUE(Export().ok);
    ExportProgram other(out, install, wavs);
    ASSERT_TRUE(other.Started());
    std::string before = "AbDe";
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        std::vector<ExportOutcome> outcomes = {{RoundCode('A', round), false, L""}, {RoundCode('P', round), false, L""}};
        std::memcpy(engine.uniqueId, outcomes[0].code.c_str(), 5);
        // The child is waiting on the event before Start, so both exports begin at nearly the same
        // moment.
        ASSERT_TRUE(other.Prepare(outcomes[1].code)) << "the other program ended";
        other.Start();
        const KExportResult mine = Export();
        outcomes[0].ok = mine.ok;
        outcomes[0].message = mine.message;
        std::string answer;
        ASSERT_TRUE(other.Receive(answer)) << "the other program ended";
        // "ok" means success. "failed <message>" gives the text after its seven-character prefix.
        // Any other answer counts as a failure with no message, which ExpectOnePairInPlace
        // reports.
        outcomes[1].ok = answer == "ok";
        outcomes[1].message = answer.rfind("failed ", 0) == 0 ? std::wstring(answer.begin() + 7, answer.end()) : L"";
        ExpectOnePairInPlace(out, before, outcomes);
        if (HasFatalFailure()) return;
        before = ReadPair(out).code;
    }
}

// Every file of the set is on the disk before it is put in place: a machine
// that stops just after finds whole files there, never a player, a bank or
// a host program cut short.
TEST_F(PlayerExport, EveryFileIsFlushedBeforeItIsPutInPlace) {
    // The second round exports over the set the first one placed.
    for (const char* round : {"into an empty folder", "over the set from before"}) {
        SCOPED_TRACE(round);
        FileCalls calls;
        ASSERT_TRUE(calls.Installed());
        ASSERT_TRUE(Export().ok);
        // Each recorded step has a kind: 'm' is a move from path to `to`, and 'f' is a flush of
        // path.
        const std::vector<FileCalls::Step> steps = calls.Steps();
        std::vector<std::wstring> placed;
        for (size_t i = 0; i < steps.size(); ++i) {
            const FileCalls::Step& move = steps[i];
            // Only moves onto one of the four files of the set count. Moves elsewhere are skipped.
            const bool intoTheSet = move.what == 'm' && (move.to == out + L"\\Grand.dll" || move.to == out + L"\\Grand.exe" ||
                                                         move.to == out + L"\\Grand\\Grand.ksb" ||
                                                         move.to == out + L"\\Grand\\logo.png");
            if (!intoTheSet) continue;
            placed.push_back(move.to);
            bool flushed = false;
            // Any earlier flush of the very file being moved counts.
            for (size_t j = 0; j < i; ++j) flushed = flushed || (steps[j].what == 'f' && steps[j].path == move.path);
            EXPECT_TRUE(flushed) << fs::path(move.to).filename().string() << " put in place from "
                                 << fs::path(move.path).filename().string() << " without a flush";
        }
        // Exactly four placements per export, one for each file of the set.
        EXPECT_EQ(placed.size(), 4u) << "the player, the host program, the bank and the logo, each by a rename";
    }
}

} // namespace
