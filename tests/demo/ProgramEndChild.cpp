// program_end_child <code> <text> [threads]: prints the text, without a line
// end and without flushing, starts that many threads that never return (none
// when not given) and ends through EndProgram with the code at once, while
// the threads may still be starting.
#include "ProgramEnd.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

DWORD WINAPI Forever(LPVOID) {
    ::Sleep(INFINITE);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) EndProgram(99);
    std::printf("%s", argv[2]);
    const int threads = argc == 4 ? std::atoi(argv[3]) : 0;
    for (int i = 0; i < threads; ++i) {
        HANDLE thread = ::CreateThread(nullptr, 0, Forever, nullptr, 0, nullptr);
        if (thread == nullptr) EndProgram(98);
        ::CloseHandle(thread);
    }
    EndProgram(std::atoi(argv[1]));
}
