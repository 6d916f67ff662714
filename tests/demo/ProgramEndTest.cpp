// How the test and demonstration programs run under the test runner: they
// end with the code they were given and with everything they printed in
// their output, and they run without address-space randomisation.
#include "TempFolder.h"
#include "WavWriter.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

struct Ended {
    bool started = false;
    DWORD code = 0;
    std::string output;
};

// The child program, built beside this one.
std::wstring ChildProgram() {
    wchar_t self[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path = self;
    return path.substr(0, path.find_last_of(L'\\') + 1) + L"program_end_child.exe";
}

// Starts a program with its standard output and errors in the file log, as
// the test runner runs programs.
bool StartWithOutputIn(const std::wstring& program, std::wstring command, const std::wstring& log,
                       PROCESS_INFORMATION& process) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE file = ::CreateFileW(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = file;
    startup.hStdError = file;
    process = PROCESS_INFORMATION{};
    const bool started = ::CreateProcessW(program.c_str(), &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                          &startup, &process) != FALSE;
    ::CloseHandle(file);
    return started;
}

// Runs the child program and waits for it.
Ended RunChild(const std::wstring& arguments) {
    TempFolder folder;
    const std::wstring log = folder.File(L"out.txt");
    const std::wstring program = ChildProgram();
    PROCESS_INFORMATION process{};
    Ended ended;
    ended.started = StartWithOutputIn(program, L"\"" + program + L"\" " + arguments, log, process);
    if (!ended.started) return ended;
    ::WaitForSingleObject(process.hProcess, 30000);
    ::GetExitCodeProcess(process.hProcess, &ended.code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    const Bytes output = ReadBytes(log);
    ended.output.assign(output.begin(), output.end());
    return ended;
}

TEST(EndProgram, EndsWithItsCodeAndAllThatWasPrinted) {
    const struct {
        const wchar_t* arguments;
        DWORD code;
        const char* output;
    } cases[] = {
        {L"0 done", 0, "done"},
        {L"1 \"one failed test\"", 1, "one failed test"},
        {L"137 \"the code a killed program has\"", 137, "the code a killed program has"},
    };
    for (const auto& c : cases) {
        const Ended ended = RunChild(c.arguments);
        ASSERT_TRUE(ended.started) << c.output;
        EXPECT_EQ(ended.code, c.code) << c.output;
        EXPECT_EQ(ended.output, c.output);
    }
}

// Debian's Wine has no preloader to keep the system's shared page
// (0x7ffe0000) free for it, and the kernel may start a 64-bit program's C
// heap anywhere in the gigabyte above the Wine loader: a heap that reached
// that page made the program fail as it started ("failed to map the shared
// user data"), about one start in a few thousand, and a program starting
// another saw that start fail. The runner turns address-space randomisation
// off, for the programs it starts and those they start: a Unix program
// started from here shows the setting it inherited.
TEST(TestRunner, ProgramsRunWithoutAddressSpaceRandomisation) {
    TempFolder folder;
    const std::wstring log = folder.File(L"personality.txt");
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(StartWithOutputIn(L"Z:\\bin\\cat", L"Z:\\bin\\cat /proc/self/personality", log, process));
    // Wine hands out no handle of a Unix process to wait on: its line is.
    std::string text;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (text.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const Bytes printed = ReadBytes(log);
        text.assign(printed.begin(), printed.end());
    }
    ASSERT_NE(text.find('\n'), std::string::npos) << "printed: " << text;
    constexpr unsigned long kAddressNoRandomize = 0x0040000;
    EXPECT_NE(std::strtoul(text.c_str(), nullptr, 16) & kAddressNoRandomize, 0u) << "personality " << text;
}

} // namespace
