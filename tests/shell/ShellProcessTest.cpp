// The installed program file itself: copied under another name beside a copy
// of the sampler, started as its own process, closed as a user closes it.
#include "DialogFinder.h"
#include "MessageBoxAnswerer.h"
#include "PluginHost.h"
#include "PluginState.h"
#include "ProjectChunk.h"
#include "ShellRig.h"
#include "TestAsioRig.h"
#include "WindowRig.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

class Program {
public:
    explicit Program(const std::wstring& path) {
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        std::wstring command = L"\"" + path + L"\"";
        ok_ = ::CreateProcessW(path.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &info_) != 0;
    }
    ~Program() {
        if (!ok_) return;
        if (::WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) ::TerminateProcess(info_.hProcess, 99);
        ::CloseHandle(info_.hThread);
        ::CloseHandle(info_.hProcess);
    }
    bool Started() const { return ok_; }
    DWORD Id() const { return info_.dwProcessId; }
    // Ends it at once, as the system does to a program once the session
    // has ended.
    void Kill() {
        ::TerminateProcess(info_.hProcess, 98);
        ::WaitForSingleObject(info_.hProcess, INFINITE);
    }
    // The exit code once it ended, or -1 when it did not end in time.
    long WaitForExit(int timeoutMs) {
        if (::WaitForSingleObject(info_.hProcess, static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0) return -1;
        DWORD code = 0;
        ::GetExitCodeProcess(info_.hProcess, &code);
        return static_cast<long>(code);
    }

private:
    bool ok_ = false;
    PROCESS_INFORMATION info_ = {};
};

class ShellProgramFile : public testing::Test {
protected:
    void SetUp() override {
        driverIndex = TestDriverIndex();
        ASSERT_GE(driverIndex, 0);
        const std::wstring spaced = folder.File(L"My Sounds");
        ASSERT_TRUE(::CreateDirectoryW(spaced.c_str(), nullptr));
        program = spaced + L"\\Strings.exe";
        ini = spaced + L"\\Strings.ini";
        plugin = spaced + L"\\Strings.dll";
        ASSERT_TRUE(::CopyFileW(WinePath(KORVO_SHELL_PROGRAM).c_str(), program.c_str(), FALSE));
    }

    // The stateful test plug-in beside the program, giving the state of
    // `size` bytes (seed) to programs started from now on.
    void PlaceStatefulPlugin() {
        ASSERT_TRUE(::CopyFileW(WinePath(std::string(KORVO_TEST_PLUGINS) + "/test_plugin_stateful.dll").c_str(),
                                plugin.c_str(), FALSE));
    }
    static void GiveState(size_t size, uint32_t seed) {
        const std::string text = std::to_string(size) + ":" + std::to_string(seed);
        ::SetEnvironmentVariableA(kPluginStateVariable, text.c_str());
    }
    void TearDown() override { ::SetEnvironmentVariableA(kPluginStateVariable, nullptr); }

    // [device] without audio (no driver's index), "Save Last:" on.
    static std::string QuietDevices() { return "[device]\r\nasio=-7\r\nmidi=-1\r\nautosave=1\r\n"; }
    // The kept state: its hex digits when its size matches them, else "".
    std::string KeptHex() const {
        const std::string size = IniValue(ini, "VSTChunk", "size");
        const std::string data = IniValue(ini, "VSTChunk", "data");
        return !size.empty() && data.size() == 2 * std::stoul(size) ? data : std::string();
    }

    TestAsioRig rig;
    TempFolder folder;
    int driverIndex = -1;
    std::wstring program, ini, plugin;
};

std::string StateHex(size_t size, uint32_t seed) {
    const std::vector<uint8_t> bytes = LargeStateBytes(size, seed);
    return Hex(bytes.data(), bytes.size());
}

} // namespace

TEST_F(ShellProgramFile, RunsBesideACopyOfTheSamplerAndKeepsItsProjectAcrossRuns) {
    ASSERT_TRUE(::CopyFileW(WinePath(KORVO_SAMPLER_DLL).c_str(), plugin.c_str(), FALSE));
    const std::vector<uint8_t> chunk = OneZoneChunk(folder);
    ASSERT_FALSE(chunk.empty());
    WriteTextFile(ini, "[device]\r\nasio=" + std::to_string(driverIndex) +
                           "\r\nmidi=-1\r\nsamplerate=44100\r\nautosave=1\r\n[VSTChunk]\r\nsize=" +
                           std::to_string(chunk.size()) + "\r\ndata=" + Hex(chunk.data(), chunk.size()) + "\r\n");
    GdiplusSession gdiplus;
    std::string saved;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        rig.Record().switches.store(0);
        Program shell(program);
        ASSERT_TRUE(shell.Started());
        HWND frame = WaitForWindow(L"Strings", 60000, shell.Id());
        ASSERT_NE(frame, nullptr);
        // The driver the program created switches, in this test's record.
        EXPECT_TRUE(rig.WaitForSwitches(20));
        if (run == 0) {
            ::SetForegroundWindow(frame);
            Pause(500);
            EXPECT_TRUE(CaptureWholeWindow(frame).SavePng(ScreenshotPath(L"shell-program")));
        }
        ::PostMessageW(frame, WM_CLOSE, 0, 0);
        EXPECT_EQ(shell.WaitForExit(60000), 0);
        EXPECT_EQ(rig.Record().running, 0);
        const std::string size = IniValue(ini, "VSTChunk", "size");
        const std::string data = IniValue(ini, "VSTChunk", "data");
        ASSERT_FALSE(size.empty());
        EXPECT_EQ(data.size(), 2 * std::stoul(size));
        // What the first run restored and saved, the second restores and
        // saves again unchanged.
        if (run == 1) {
            EXPECT_EQ(data, saved);
        }
        saved = data;
    }
    EXPECT_EQ(saved, Hex(chunk.data(), chunk.size())) << "the project comes back as it was given";
}

TEST_F(ShellProgramFile, TellsOfAMissingPluginAndStaysOpen) {
    WriteTextFile(ini, "[device]\r\nasio=" + std::to_string(driverIndex) + "\r\nmidi=-1\r\nautosave=1\r\n");
    Program shell(program);
    ASSERT_TRUE(shell.Started());
    MessageBoxAnswerer answerer(L"Korvo Sampler", IDOK, shell.Id());
    HWND frame = WaitForWindow(L"Untitled - Shell", 60000, shell.Id());
    ASSERT_NE(frame, nullptr) << "the window stays open, empty";
    EXPECT_EQ(answerer.Texts(), std::vector<std::wstring>{L"can not load VST plug-in"});
    EXPECT_TRUE(rig.WaitForSwitches(rig.Record().switches.load() + 10)) << "the driver runs, silent";
    Pause(200);
    EXPECT_TRUE(::IsWindow(frame));
    ::PostMessageW(frame, WM_CLOSE, 0, 0);
    EXPECT_EQ(shell.WaitForExit(60000), 0);
    EXPECT_EQ(IniValue(ini, "VSTChunk", "size"), "") << "no plug-in, no state written";
}

// Two copies of the program with one INI file close at the same moment,
// round after round: the file then holds one state or the other, whole, and
// the settings beside it.
TEST_F(ShellProgramFile, TwoProgramsClosingAtOnceLeaveOneWholeState) {
    PlaceStatefulPlugin();
    const size_t size = 4u << 20;
    const std::string first = StateHex(size, 11), second = StateHex(size, 22);
    int firstWon = 0, secondWon = 0;
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        WriteTextFile(ini, QuietDevices());
        GiveState(size, 11);
        Program one(program);
        GiveState(size, 22);
        Program two(program);
        ASSERT_TRUE(one.Started() && two.Started());
        HWND frames[2] = {WaitForWindow(L"Strings", 60000, one.Id()), WaitForWindow(L"Strings", 60000, two.Id())};
        ASSERT_TRUE(frames[0] != nullptr && frames[1] != nullptr);
        ::PostMessageW(frames[0], WM_CLOSE, 0, 0);
        ::PostMessageW(frames[1], WM_CLOSE, 0, 0);
        EXPECT_EQ(one.WaitForExit(60000), 0);
        EXPECT_EQ(two.WaitForExit(60000), 0);
        const std::string kept = KeptHex();
        const bool whole = kept == first || kept == second;
        EXPECT_TRUE(whole) << "neither state whole: " << kept.size() << " digits";
        firstWon += kept == first ? 1 : 0;
        secondWon += kept == second ? 1 : 0;
        EXPECT_EQ(IniValue(ini, "device", "asio"), "-7") << "the settings stay";
        EXPECT_EQ(FilesIn(folder.File(L"My Sounds")), (std::vector<std::wstring>{L"Strings.dll", L"Strings.exe", L"Strings.ini"}))
            << "nothing else left";
    }
    std::printf("the first program's state kept %d times, the second's %d times\n", firstWon, secondWon);
}

// The Windows session ends while the program runs: the state is kept before
// the system ends the program. A session end that is called off keeps the
// program going, and its close keeps the state again.
TEST_F(ShellProgramFile, KeepsTheStateWhenTheWindowsSessionEnds) {
    PlaceStatefulPlugin();
    const size_t size = 100000;
    GiveState(size, 5);
    const std::string state = StateHex(size, 5);
    for (const bool sessionEnds : {true, false}) {
        SCOPED_TRACE(sessionEnds ? "the session ends" : "the session end is called off");
        WriteTextFile(ini, QuietDevices());
        Program shell(program);
        ASSERT_TRUE(shell.Started());
        HWND frame = WaitForWindow(L"Strings", 60000, shell.Id());
        ASSERT_NE(frame, nullptr);
        DWORD_PTR answer = 0;
        ASSERT_NE(::SendMessageTimeoutW(frame, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 30000, &answer), 0);
        EXPECT_EQ(answer, static_cast<DWORD_PTR>(TRUE)) << "the program lets the session end";
        ASSERT_NE(::SendMessageTimeoutW(frame, WM_ENDSESSION, sessionEnds ? TRUE : FALSE, ENDSESSION_LOGOFF, SMTO_NORMAL,
                                        30000, &answer),
                  0);
        if (sessionEnds) {
            shell.Kill();
            EXPECT_TRUE(KeptHex() == state) << "kept before the end";
        } else {
            Pause(200);
            EXPECT_TRUE(::IsWindowVisible(frame)) << "the program goes on";
            WriteTextFile(ini, QuietDevices());
            ::PostMessageW(frame, WM_CLOSE, 0, 0);
            EXPECT_EQ(shell.WaitForExit(60000), 0);
            EXPECT_TRUE(KeptHex() == state) << "kept again at the close";
        }
    }
}
