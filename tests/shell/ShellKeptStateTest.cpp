// The plug-in's state kept in the standalone host's INI file when it cannot
// be written (a full disk, a read-only file), and a kept state that did not
// come back whole at the start (damaged, refused, samples away): the INI
// file stays as it was, and the user hears of a state that was not kept.
#include "DialogFinder.h"
#include "MessageBoxAnswerer.h"
#include "PluginHost.h"
#include "ProjectChunk.h"
#include "ShellProgramFixture.h"
#include "WavWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string FileText(const std::wstring& path) {
    const Bytes bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// The system's text for an error, as the host quotes it: without its
// closing full stop.
std::wstring SystemText(DWORD error) {
    wchar_t text[512] = {};
    ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text, 512, nullptr);
    std::wstring quoted = text;
    while (!quoted.empty() && (quoted.back() == L'\r' || quoted.back() == L'\n' || quoted.back() == L' ' ||
                               quoted.back() == L'.'))
        quoted.pop_back();
    return quoted;
}

// What the host says when the state could not be kept, with a state kept
// before that stays.
std::wstring NotKeptText(const std::wstring& ini, DWORD error) {
    return L"The plug-in's state could not be kept in " + ini + L" (" + SystemText(error) +
           L"), so it will not be restored next time. The state saved before stays and will be restored instead.";
}

void SetState(PluginState& state, const std::vector<uint8_t>& bytes) {
    std::memcpy(state.getChunk, bytes.data(), bytes.size());
    state.getChunkSize = static_cast<VstIntPtr>(bytes.size());
}

// The volume the test fixture mounted for this test alone: small, and
// filled by the test to the room it leaves.
class FullVolume {
public:
    FullVolume() : path_(WinePath(KORVO_FULL_VOLUME)) {}
    const std::wstring& Path() const { return path_; }
    std::wstring File(const wchar_t* name) const { return path_ + L"\\" + name; }
    uint64_t FreeBytes() const {
        ULARGE_INTEGER free = {};
        if (!::GetDiskFreeSpaceExW(path_.c_str(), &free, nullptr, nullptr)) return 0;
        return free.QuadPart;
    }
    // A filler file that leaves about `room` bytes free (whole pages).
    bool LeaveRoom(uint64_t room) {
        const uint64_t free = FreeBytes();
        if (free < room) return false;
        const uint64_t fill = (free - room) / kPage * kPage;
        return WriteBytes(File(kFiller), Bytes(static_cast<size_t>(fill), 0x5A)) && FreeBytes() >= room &&
               FreeBytes() < room + 2 * kPage;
    }
    void Empty() { ::DeleteFileW(File(kFiller).c_str()); }
    // The small volume itself, not the plain folder a machine that mounts
    // nothing leaves there.
    bool Mounted() const {
        ULARGE_INTEGER total = {};
        return ::GetDiskFreeSpaceExW(path_.c_str(), nullptr, &total, nullptr) && total.QuadPart <= kMostBytes;
    }

    static constexpr const wchar_t* kFiller = L"filler.bin";

private:
    static constexpr uint64_t kPage = 4096;
    static constexpr uint64_t kMostBytes = 4u << 20;
    std::wstring path_;
};

} // namespace

// A disk that fills while the state is written, at its first byte, part-way
// or near its end: the INI file stays as it was, byte for byte, nothing is
// left beside it, and the user is told once. With room enough it is kept.
TEST_F(ShellProgram, OnAFullDiskTheKeptStateStaysAsItWasAndTheUserIsTold) {
    FullVolume volume;
    if (!volume.Mounted()) GTEST_SKIP() << "this machine mounts no volume for a test";
    ASSERT_GT(volume.FreeBytes(), 1u << 20) << "the test volume is not mounted";
    home = volume.Path();
    PluginState* state = PlaceStatefulPlugin();
    ASSERT_NE(state, nullptr);
    const std::string before = DeviceSection(1) + ChunkSection("3", "00AB10");
    const size_t given = 256 * 1024;   // half a megabyte of hex digits
    const std::vector<uint8_t> givenBytes = LargeStateBytes(given, 7);
    const uint64_t newFile = before.size() + 2 * given + 64;
    const struct {
        const char* what;
        uint64_t room;
        bool kept;
    } cases[] = {
        {"no room at all", 0, false},
        {"room for an eighth", newFile / 8, false},
        {"room for all but its end", newFile - 8192, false},
        {"room enough", newFile + 65536, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteTextFile(Ini(), before);
        ASSERT_TRUE(volume.LeaveRoom(c.room));
        SetState(*state, {0x00, 0xAB, 0x10});   // restored whole
        state->getChunkSeed = 0;
        state->setChunkCalls = 0;
        std::vector<std::wstring> boxes;
        {
            MessageBoxAnswerer answerer(L"Korvo Sampler");
            ShellRun run(Program());
            ASSERT_NE(run.WaitForFrame(), nullptr);
            EXPECT_EQ(state->setChunkCalls, 1);
            // The user changes the state.
            state->getChunkSeed = 7;
            state->getChunkSize = static_cast<VstIntPtr>(given);
            EXPECT_TRUE(run.Close());
            boxes = answerer.Texts();
        }
        if (c.kept) {
            EXPECT_EQ(boxes, std::vector<std::wstring>{});
            EXPECT_EQ(IniValue(Ini(), "VSTChunk", "size"), std::to_string(given));
            EXPECT_TRUE(IniValue(Ini(), "VSTChunk", "data") == Hex(givenBytes.data(), givenBytes.size()));
        } else {
            EXPECT_EQ(boxes, std::vector<std::wstring>{NotKeptText(Ini(), ERROR_DISK_FULL)});
            EXPECT_TRUE(FileText(Ini()) == before) << "the INI file as it was";
        }
        EXPECT_EQ(FilesIn(volume.Path()), (std::vector<std::wstring>{L"Strings.dll", L"Strings.ini", FullVolume::kFiller}))
            << "nothing else left on the volume";
        volume.Empty();
    }
    state->getChunkSize = 0;
}

// A read-only INI file is not replaced; the user is told (pictured).
TEST_F(ShellProgram, AReadOnlyIniFileStaysAsItWasAndTheUserIsTold) {
    PluginState* state = PlaceStatefulPlugin();
    ASSERT_NE(state, nullptr);
    const std::string before = DeviceSection(1) + ChunkSection("3", "00AB10");
    WriteTextFile(Ini(), before);
    ASSERT_TRUE(::SetFileAttributesW(Ini().c_str(), FILE_ATTRIBUTE_READONLY));
    SetState(*state, {0x00, 0xAB, 0x10});
    std::wstring shown;
    {
        ShellRun run(Program());
        HWND frame = run.WaitForFrame();
        ASSERT_NE(frame, nullptr);
        SetState(*state, {0xC0, 0xFF, 0xEE});   // changed
        shown = CloseThroughBox(frame, L"shell-state-not-kept", NotKeptText(Ini(), ERROR_ACCESS_DENIED));
        EXPECT_TRUE(run.Close());
    }
    EXPECT_EQ(shown, NotKeptText(Ini(), ERROR_ACCESS_DENIED));
    EXPECT_TRUE(FileText(Ini()) == before) << "the INI file as it was";
    EXPECT_EQ(FilesIn(home), (std::vector<std::wstring>{L"Strings.dll", L"Strings.ini"})) << "nothing else left";
    ::SetFileAttributesW(Ini().c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A kept state that did not come back whole stays as it is at the end, to
// the byte, unless the user changed the plug-in's state meanwhile.
TEST_F(ShellProgram, AKeptStateThatDidNotComeBackWholeStaysUntilTheStateIsChanged) {
    PluginState* state = PlaceStatefulPlugin();
    ASSERT_NE(state, nullptr);
    const std::vector<uint8_t> fresh = {0xF0};          // a plug-in that took nothing
    const std::vector<uint8_t> changed = {0xC0, 0xFF, 0xEE};
    const struct {
        const char* what;
        std::string section;
        int refuses;
        std::vector<uint8_t> afterRestore;   // what the plug-in gives right after the start
    } cases[] = {
        {"data not hex", ChunkSection("3", "00XB10"), 0, fresh},
        {"an odd digit count", ChunkSection("3", "00AB1"), 0, fresh},
        {"a size larger than its data", ChunkSection("4", "00AB10"), 0, fresh},
        {"refused by the plug-in", ChunkSection("3", "00AB10"), 1, fresh},
        {"taken only in part", ChunkSection("3", "00AB10"), 0, {0x00, 0xAB}},
    };
    for (const auto& c : cases) {
        for (const bool userChanges : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (userChanges ? ", then changed" : ", unchanged"));
            const std::string before = DeviceSection(1) + c.section;
            WriteTextFile(Ini(), before);
            state->refuseChunk = c.refuses;
            SetState(*state, c.afterRestore);
            {
                ShellRun run(Program());
                ASSERT_NE(run.WaitForFrame(), nullptr);
                if (userChanges) SetState(*state, changed);
                EXPECT_TRUE(run.Close());
            }
            if (userChanges) {
                EXPECT_EQ(IniValue(Ini(), "VSTChunk", "size"), "3");
                EXPECT_EQ(IniValue(Ini(), "VSTChunk", "data"), "C0FFEE");
            } else {
                EXPECT_EQ(FileText(Ini()), before);
            }
        }
    }
    state->refuseChunk = 0;
}

// The sampler's project whose sample is away at the start (its drive not
// there): the zone the load skipped is not lost from the kept state, and
// once the sample is back the project comes back whole.
TEST_F(ShellProgram, AProjectWhoseSampleIsAwayIsKeptAsItWasUntilItIsBack) {
    PlacePlugin(WinePath(KORVO_SAMPLER_DLL));
    const std::wstring drive = folder.File(L"drive"), away = folder.File(L"drive-away");
    ASSERT_TRUE(::CreateDirectoryW(drive.c_str(), nullptr));
    const std::wstring wav = drive + L"\\strings.wav";
    ASSERT_TRUE(WriteBytes(wav, WavWriter(1, 16, 44100).Generate(44100, [](int64_t i, int) {
        return static_cast<int32_t>(i % 100 < 50 ? 12000 : -12000);
    }).Build()));
    KSamplerEngine engine;
    const int slot = engine.AddInstrument(1, 0);
    ASSERT_EQ(engine.instruments[slot]->AddZone(wav.c_str(), 60, 0, 127, 127, 1, 1, nullptr, 0), 0);
    const std::vector<uint8_t> chunk = ChunkOf(engine, folder);
    ASSERT_FALSE(chunk.empty());
    const std::string kept = Hex(chunk.data(), chunk.size());
    WriteTextFile(Ini(), DeviceSection(1) + ChunkSection(std::to_string(chunk.size()), kept));

    ASSERT_TRUE(::MoveFileW(drive.c_str(), away.c_str()));
    {
        ShellRun run(Program());
        // The load asks where the samples are; the user does not know.
        HWND prompt = WaitForDialogWithChild(L"SysTreeView32", 60000);
        ASSERT_NE(prompt, nullptr) << "the load's prompt for the samples";
        ::PostMessageW(prompt, WM_COMMAND, IDCANCEL, 0);
        ASSERT_NE(run.WaitForFrame(), nullptr);
        EXPECT_TRUE(run.Close());
    }
    EXPECT_EQ(IniValue(Ini(), "VSTChunk", "size"), std::to_string(chunk.size()));
    EXPECT_TRUE(IniValue(Ini(), "VSTChunk", "data") == kept) << "the zone is still in the kept state";

    ASSERT_TRUE(::MoveFileW(away.c_str(), drive.c_str()));
    {
        ShellRun run(Program());
        ASSERT_NE(run.WaitForFrame(), nullptr);
        EXPECT_EQ(FindDialogWithChild(L"SysTreeView32"), nullptr) << "no prompt: the sample is back";
        EXPECT_TRUE(run.Close());
    }
    EXPECT_TRUE(IniValue(Ini(), "VSTChunk", "data") == kept) << "the project came back whole and is kept so";
}
