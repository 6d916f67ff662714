#include "ConverterLaunch.h"

#include "OutputNames.h"
#include "Patchfold.h"

#include <windows.h>

namespace {

// The converter writes nothing when one of its output names is longer than
// it allows; refused here, the user learns why. Its names are counted at
// their longest (a 5-digit sample index), since the bank is not read.
bool OutputNamesFit(const std::wstring& bank, const std::wstring& output) {
    return LongestOutputPath(output + L"\\", BankBaseName(bank)) <= kMaxOutputPath;
}

} // namespace

LaunchCheck MakeConverterLaunch(const std::wstring& programPath, const std::wstring& bank, const std::wstring& output,
                                ConverterLaunch& launch) {
    launch = ConverterLaunch();
    const size_t slash = programPath.find_last_of(L'\\');
    if (slash == std::wstring::npos) return LaunchCheck::kProgramFolderTooLong;
    const std::wstring application = programPath.substr(0, slash) + L"\\patchfold.exe";
    if (application.size() >= MAX_PATH) return LaunchCheck::kProgramFolderTooLong;
    if (!OutputNamesFit(bank, output)) return LaunchCheck::kPathsTooLong;
    // Quoted, so that a folder with spaces stays one argument; the doubled
    // backslash before the last quote reaches the converter as one.
    const std::wstring command = L"\"" + application + L"\" \"" + bank + L"\" \"" + output + L"\\\\\"";
    if (command.size() >= kCommandChars) return LaunchCheck::kPathsTooLong;
    launch.application = application;
    launch.commandLine = command;
    return LaunchCheck::kReady;
}
