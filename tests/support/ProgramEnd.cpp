#include "ProgramEnd.h"

#include <windows.h>

#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The program's threads that have started running their own code, and those
// that have ended, as the loader reports them to the TLS callback below.
volatile LONG gThreadsStarted = 0;
volatile LONG gThreadsEnded = 0;

void NTAPI CountThreads(PVOID, DWORD reason, PVOID) {
    if (reason == DLL_THREAD_ATTACH) ::InterlockedIncrement(&gThreadsStarted);
    if (reason == DLL_THREAD_DETACH) ::InterlockedIncrement(&gThreadsEnded);
}

// The threads the system lists for this process, the caller among them; -1
// when it lists none.
int ThreadsListed() {
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    const DWORD self = ::GetCurrentProcessId();
    int count = 0;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Thread32First(snapshot, &entry); more; more = ::Thread32Next(snapshot, &entry))
        count += entry.th32OwnerProcessID == self;
    ::CloseHandle(snapshot);
    return count;
}

// Waits until every thread but the calling (first) one has started: a
// thread still starting is listed but has not yet been reported started.
// A thread that never reports (none is known here) only holds the end for
// the time limit.
void WaitUntilTheThreadsHaveStarted() {
    constexpr int kLimitMs = 10000;
    for (int waited = 0; waited < kLimitMs; ++waited) {
        const int listed = ThreadsListed();
        if (listed < 0 || listed - 1 <= gThreadsStarted - gThreadsEnded) return;
        ::Sleep(1);
    }
    std::fprintf(stderr, "EndProgram: a thread had not started after %d ms\n", kLimitMs);
}

} // namespace

// The loader calls the TLS callbacks listed between the C runtime's .CRT$XLA
// and .CRT$XLZ for every thread that starts or ends.
extern "C" __attribute__((used, section(".CRT$XLK"))) const PIMAGE_TLS_CALLBACK korvoCountThreads = CountThreads;

void EndProgram(int code) {
    WaitUntilTheThreadsHaveStarted();
    std::fflush(nullptr);
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(code));
    std::_Exit(code);
}
