// Stands in for the converter where a test must see how the front end
// started it, decide when it ends and how. It appends how it was started to
// the file named by KORVO_STANDIN_REPORT (one line each, in UTF-8: "run",
// the argument count, every argument, the start-up show state or -1), then
// waits until the event named by KORVO_STANDIN_RELEASE is set, writes a
// project where the converter writes its own, and ends. Its arguments are
// read as the converter reads its own.
//
// The file named by KORVO_STANDIN_PLAN, when there is one, says how it
// ends, in one line "<exit code> <project> <threads>":
// - project: "empty" (the default), "none", "partial" (4 bytes of a
//   project cut short), or "same" (the project there rewritten with its
//   own bytes and its own write time, as a quick conversion looks on a
//   volume that keeps file times to 2 seconds);
// - threads: "1" when its main thread is to end first, before the rest of
//   the work is done by a second thread (the report gets the line "main
//   thread ended" then), "0" otherwise.
#include "Patchfold.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::wstring Environment(const wchar_t* name) {
    wchar_t value[MAX_PATH * 2];
    const DWORD n = ::GetEnvironmentVariableW(name, value, MAX_PATH * 2);
    return n > 0 && n < MAX_PATH * 2 ? std::wstring(value, n) : std::wstring();
}

std::string Utf8(const std::wstring& text) {
    std::string out(text.size() * 3 + 1, '\0');
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0],
                                        static_cast<int>(out.size()), nullptr, nullptr);
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

void Report(const std::string& lines) {
    const std::wstring report = Environment(L"KORVO_STANDIN_REPORT");
    if (report.empty()) return;
    if (FILE* file = ::_wfopen(report.c_str(), L"ab")) {
        std::fputs(lines.c_str(), file);
        std::fclose(file);
    }
}

struct Plan {
    int exitCode = 0;
    std::string project = "empty";
    int mainThreadEndsFirst = 0;
};

Plan ReadPlan() {
    Plan plan;
    const std::wstring path = Environment(L"KORVO_STANDIN_PLAN");
    if (path.empty()) return plan;
    FILE* file = ::_wfopen(path.c_str(), L"rb");
    if (file == nullptr) return plan;
    char project[16] = {};
    if (std::fscanf(file, "%d %15s %d", &plan.exitCode, project, &plan.mainThreadEndsFirst) == 3)
        plan.project = project;
    std::fclose(file);
    return plan;
}

void WaitForRelease() {
    const std::wstring release = Environment(L"KORVO_STANDIN_RELEASE");
    if (release.empty()) return;
    if (HANDLE event = ::OpenEventW(SYNCHRONIZE, FALSE, release.c_str())) {
        ::WaitForSingleObject(event, 60000);
        ::CloseHandle(event);
    }
}

void WriteProject(const std::wstring& path, const std::string& how) {
    if (path.empty() || how == "none") return;
    std::vector<char> bytes;
    FILETIME written = {};
    const bool same = how == "same";
    if (same) {
        HANDLE before = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (before != INVALID_HANDLE_VALUE) {
            bytes.resize(::GetFileSize(before, nullptr));
            DWORD read = 0;
            if (!bytes.empty()) ::ReadFile(before, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
            ::GetFileTime(before, nullptr, nullptr, &written);
            ::CloseHandle(before);
        }
    } else if (how == "partial") {
        bytes = {'K', 'R', 'V', 'O'};
    }
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD done = 0;
    if (!bytes.empty()) ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
    if (same) ::SetFileTime(file, nullptr, nullptr, &written);
    ::CloseHandle(file);
}

struct Work {
    Plan plan;
    std::wstring project;
    HANDLE mainThread;
};

int Finish(const Work& work) {
    WaitForRelease();
    WriteProject(work.project, work.plan.project);
    return work.plan.exitCode;
}

DWORD WINAPI FinishAfterMainThread(void* context) {
    const Work& work = *static_cast<const Work*>(context);
    ::WaitForSingleObject(work.mainThread, INFINITE);
    Report("main thread ended\n");
    ::ExitProcess(static_cast<UINT>(Finish(work)));
}

} // namespace

int main() {
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (argv == nullptr) return 1;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    ::GetStartupInfoW(&startup);
    std::string lines = "run\n" + std::to_string(argc) + "\n";
    for (int i = 0; i < argc; ++i) lines += Utf8(argv[i]) + "\n";
    const bool showSet = (startup.dwFlags & STARTF_USESHOWWINDOW) != 0;
    lines += std::to_string(showSet ? static_cast<int>(startup.wShowWindow) : -1) + "\n";
    Report(lines);

    static Work work;
    work.plan = ReadPlan();
    if (argc > 1) work.project = (argc > 2 ? argv[2] : L"c:\\") + BankBaseName(argv[1]) + L".kss";
    ::LocalFree(argv);
    if (work.plan.mainThreadEndsFirst != 0) {
        ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(), &work.mainThread,
                          SYNCHRONIZE, FALSE, 0);
        ::CloseHandle(::CreateThread(nullptr, 0, FinishAfterMainThread, &work, 0, nullptr));
        // Returning would end the process with this thread.
        ::ExitThread(0);
    }
    return Finish(work);
}
