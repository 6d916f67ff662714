// The SoundFont converter: one bank into one WAV per sample header in a
// "samples" folder and a version-1000 project that maps them onto keys and
// velocities for up to 16 instruments. The WAVs are named after the bank
// (see WaveNames.h), so that banks converted into one folder keep apart.
// Everything is written under temporary names first and put in place only
// once all of it is whole: a conversion that fails leaves nothing of itself
// and every file it found as it was.
#pragma once

#include <string>

class OutputSink;

enum class PatchfoldResult {
    kConverted,      // WAVs and project written
    kNoArgument,     // no bank named: nothing written
    kNoBank,         // unreadable or invalid bank: nothing written
    kPathTooLong,    // an output path does not fit: nothing written
    kNoSampleData,   // the bank could not be opened again: nothing written
    kNoSample,       // the samples folder or a WAV could not be written: nothing left
    kNoProject,      // the project could not be written in full: nothing left
};

// The longest output path, in UTF-16 units: a project stores its own path
// in 255 of them, and no output name is ever cut.
constexpr size_t kMaxOutputPath = 255;

// B of the output names: the bank's file name after its last backslash,
// without its last 4 characters. The front end names the project with it
// too.
inline std::wstring BankBaseName(const std::wstring& bankPath) {
    const size_t slash = bankPath.find_last_of(L'\\');
    const std::wstring name = slash == std::wstring::npos ? bankPath : bankPath.substr(slash + 1);
    return name.size() > 4 ? name.substr(0, name.size() - 4) : std::wstring();
}

// Paths are wide, as the system gives them: a name in any script reaches
// the file it names. prefix: a folder path ending in a backslash, put in
// front of every output name as it stands. The conversion stops at the
// first file it cannot write; failed: the path that failed (the bank for
// kNoBank and kNoSampleData).
PatchfoldResult ConvertBank(const wchar_t* bankPath, const wchar_t* prefix, OutputSink& out, std::wstring& failed);
// The same onto the disk.
PatchfoldResult ConvertBank(const wchar_t* bankPath, const wchar_t* prefix);

// The line that names what failed; empty for kConverted and kNoArgument.
std::wstring FailureMessage(PatchfoldResult result, const std::wstring& failed);

// The program: argv[1] the bank, argv[2] the output prefix (default "c:\").
// Ends with 0 when it converted or was given no bank; otherwise with 1 and
// its failure message on stderr, the only thing it ever prints.
int Patchfold(int argc, const wchar_t* const* argv);
// The same through out, its failure message given in message.
int Patchfold(int argc, const wchar_t* const* argv, OutputSink& out, std::wstring& message);
