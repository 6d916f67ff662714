#include "Patchfold.h"

#include "OutputNames.h"
#include "OutputSink.h"
#include "Platform.h"
#include "ProjectWriter.h"
#include "SampleWave.h"
#include "SoundFontReader.h"
#include "StagedOutput.h"
#include "WaveNames.h"
#include "WideText.h"
#include "ZoneMapping.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Frees the bank on every way out.
struct BankHolder {
    Hydra* bank;
    ~BankHolder() { DeleteHydra(bank); }
};

// The first of paths longer than a project stores, or null.
const std::wstring* FirstTooLong(std::initializer_list<const std::wstring*> paths) {
    for (const std::wstring* path : paths)
        if (Utf16Length(*path) > kMaxOutputPath) return path;
    return nullptr;
}

} // namespace

PatchfoldResult ConvertBank(const wchar_t* bankPath, const wchar_t* prefix, OutputSink& out, std::wstring& failed) {
    failed.clear();
    if (bankPath == nullptr) return PatchfoldResult::kNoArgument;
    if (prefix == nullptr) prefix = L"c:\\";
    const std::wstring base = BankBaseName(bankPath);
    const std::wstring samplesFolder = std::wstring(prefix) + L"samples\\";
    const std::wstring projectPath = std::wstring(prefix) + base + L".kss";

    SoundFontReader reader;
    BankHolder holder{reader.Load(bankPath)};
    if (holder.bank == nullptr) {
        failed = bankPath;
        return PatchfoldResult::kNoBank;
    }
    const Hydra& bank = *holder.bank;
    const int samples = bank.shdrCount > 0 ? bank.shdrCount - 1 : 0;

    RiffWalker data;
    if (data.Open(bankPath) != RiffWalker::kOk) {
        failed = bankPath;
        return PatchfoldResult::kNoSampleData;
    }
    SampleData where;
    where.file = &data.file;
    // Without a "smpl" chunk there is no sample data, so no sample is usable;
    // a chunk that claims more than the file holds is taken as what is there.
    if (data.FindChunk(kRiffSmpl) == RiffWalker::kOk) {
        where.start = data.dataPos;
        const int64_t inFile = data.FileSize() - data.dataPos;
        where.bytes = std::min<int64_t>(data.size, inFile > 0 ? inFile : 0);
    }
    const std::vector<uint8_t> usable = UsableSamples(bank, where.bytes);
    const bool anyWave = std::find(usable.begin(), usable.end(), 1) != usable.end();

    const WaveNameSet names =
        ChooseWaveNames(out, samplesFolder, base, usable, VariantsNamedBy(projectPath.c_str(), base));
    if (names.variant == 0) {
        failed = samplesFolder;
        return PatchfoldResult::kNoSample;
    }
    std::vector<std::wstring> waveNames(usable.size());
    for (int m = 0; m < samples; ++m)
        if (usable[static_cast<size_t>(m)]) waveNames[static_cast<size_t>(m)] = WaveName(base, m, names.variant);

    // Every name is checked before anything is written: the longest WAV name
    // is the one of the highest index.
    const std::wstring longestWave =
        samples > 0 ? samplesFolder + WaveName(base, samples - 1, names.variant) : std::wstring();
    if (const std::wstring* tooLong = FirstTooLong({&samplesFolder, &projectPath, &longestWave})) {
        failed = *tooLong;
        return PatchfoldResult::kPathTooLong;
    }

    // Whatever is left of a conversion that does not finish goes with it.
    StagedOutput staged(out);
    if (anyWave && !staged.MakeFolder(samplesFolder)) {
        failed = samplesFolder;
        return PatchfoldResult::kNoSample;
    }
    if (!staged.Begin(prefix)) {
        failed = anyWave ? samplesFolder : projectPath;
        return anyWave ? PatchfoldResult::kNoSample : PatchfoldResult::kNoProject;
    }
    // The WAVs and the project: the last one's name set aside is the longest.
    const std::wstring longestStaged = SetAsidePath(staged.Folder(), static_cast<size_t>(samples));
    if (const std::wstring* tooLong = FirstTooLong({&longestStaged})) {
        failed = *tooLong;
        return PatchfoldResult::kPathTooLong;
    }

    // A project naming a WAV that is not there would load without it: a
    // sample that cannot be written ends the conversion before the project.
    for (int m = 0; m < samples; ++m) {
        const std::wstring& name = waveNames[static_cast<size_t>(m)];
        if (name.empty()) continue;
        const std::wstring wave = samplesFolder + name;
        const std::wstring temporary = staged.Add(wave, names.own);
        if (!WriteSampleWave(out, temporary.c_str(), bank, static_cast<uint16_t>(m), where)) {
            failed = wave;
            return PatchfoldResult::kNoSample;
        }
    }
    data.Close();

    // The project goes in place last, once every sample it names is there.
    const std::wstring temporary = staged.Add(projectPath, true);
    if (!WriteConvertedProject(out, temporary, projectPath, bank, waveNames)) {
        failed = projectPath;
        return PatchfoldResult::kNoProject;
    }
    const int notPlaced = staged.PlaceAll();
    if (notPlaced >= 0) {
        failed = staged.Target(notPlaced);
        return failed == projectPath ? PatchfoldResult::kNoProject : PatchfoldResult::kNoSample;
    }
    return PatchfoldResult::kConverted;
}

PatchfoldResult ConvertBank(const wchar_t* bankPath, const wchar_t* prefix) {
    DiskSink disk;
    std::wstring failed;
    return ConvertBank(bankPath, prefix, disk, failed);
}

std::wstring FailureMessage(PatchfoldResult result, const std::wstring& failed) {
    switch (result) {
    case PatchfoldResult::kConverted:
    case PatchfoldResult::kNoArgument: return {};
    case PatchfoldResult::kNoBank: return L"Can not read the sf2 file " + failed;
    case PatchfoldResult::kPathTooLong:
        return L"The output path " + failed + L" is longer than " + std::to_wstring(kMaxOutputPath) +
               L" characters; nothing was written";
    case PatchfoldResult::kNoSampleData: return L"Can not read the samples of the sf2 file " + failed;
    case PatchfoldResult::kNoSample: return L"Can not write " + failed + L"; no project was written";
    case PatchfoldResult::kNoProject: return L"Can not write the project " + failed + L"; no project was left";
    }
    return {};
}

int Patchfold(int argc, const wchar_t* const* argv, OutputSink& out, std::wstring& message) {
    message.clear();
    if (argc < 2 || argv == nullptr || argv[1] == nullptr) return 0;
    std::wstring failed;
    const PatchfoldResult result = ConvertBank(argv[1], argc > 2 && argv[2] != nullptr ? argv[2] : L"c:\\", out, failed);
    message = FailureMessage(result, failed);
    return result == PatchfoldResult::kConverted ? 0 : 1;
}

int Patchfold(int argc, const wchar_t* const* argv) {
    DiskSink disk;
    std::wstring message;
    const int result = Patchfold(argc, argv, disk, message);
    // UTF-8, so that a path in any script reaches a log whole.
    if (!message.empty()) std::fprintf(stderr, "%s\n", WideToUtf8(message.c_str()).c_str());
    return result;
}
