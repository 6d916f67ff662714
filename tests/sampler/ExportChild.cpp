// A second program exporting the library of the export tests, so that two
// exports of one name can run at once in two processes.
//
// Arguments: the folder to export to, the install folder, the name of an
// event that starts each export, then WAV files. Each line read is a
// library code of four characters: the program answers "ready", waits for
// the event, exports the library "Grand" (one instrument over the WAVs) with
// that code and answers "ok", or "failed " and the message in UTF-8. It ends
// at the end of its input.
#include "PlayerExport.h"
#include "WideText.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <string>

int main() {
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (argv == nullptr || argc < 5) return 2;
    const HANDLE start = ::OpenEventW(SYNCHRONIZE, FALSE, argv[3]);
    if (start == nullptr) return 2;
    KSamplerEngine engine;
    CopyWide(engine.libraryName, L"Grand");
    KInstrument& instrument = *engine.instruments[engine.AddInstrument(1, 0)];
    for (int i = 4; i < argc; ++i) {
        const int key = 40 + 12 * (i - 4);
        if (instrument.AddZone(argv[i], key, key, 127, key + 11, 1, 1, nullptr, 0) < 0) return 3;
    }
    char line[64];
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
        if (std::strlen(line) < 4) return 4;
        std::memcpy(engine.uniqueId, line, 4);
        std::fputs("ready\n", stdout);
        std::fflush(stdout);
        ::WaitForSingleObject(start, INFINITE);
        KFileJob job;
        const KExportResult result = ExportPlayerFolder(engine, argv[1], argv[2], job);
        const std::string answer = result.ok ? "ok" : "failed " + WideToUtf8(result.message.c_str());
        std::fputs((answer + "\n").c_str(), stdout);
        std::fflush(stdout);
    }
    ::CloseHandle(start);
    ::LocalFree(argv);
    return 0;
}
