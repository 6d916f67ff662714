#include "Patchfold.h"

#include "OutputSink.h"
#include "Platform.h"
#include "ProjectWriter.h"
#include "SampleWave.h"
#include "SoundFontReader.h"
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

std::wstring WavePath(const std::wstring& samplesFolder, int index) {
    return samplesFolder + std::to_wstring(index) + L".wav";
}

// A path's length as the project stores it: in UTF-16 units, whatever the
// build's wchar_t.
size_t Utf16Length(const std::wstring& path) {
    size_t units = 0;
    for (wchar_t c : path) {
        const unsigned long code = static_cast<unsigned long>(c);
        units += sizeof(wchar_t) > 2 && code >= 0x10000 ? 2 : 1;
    }
    return units;
}

} // namespace

PatchfoldResult ConvertBank(const wchar_t* bankPath, const wchar_t* prefix, OutputSink& out, std::wstring& failed) {
    failed.clear();
    if (bankPath == nullptr) return PatchfoldResult::kNoArgument;
    if (prefix == nullptr) prefix = L"c:\\";
    const std::wstring samplesFolder = std::wstring(prefix) + L"samples\\";
    const std::wstring projectPath = std::wstring(prefix) + BankBaseName(bankPath) + L".kss";

    SoundFontReader reader;
    BankHolder holder{reader.Load(bankPath)};
    if (holder.bank == nullptr) {
        failed = bankPath;
        return PatchfoldResult::kNoBank;
    }
    const Hydra& bank = *holder.bank;
    const int samples = bank.shdrCount > 0 ? bank.shdrCount - 1 : 0;

    // Every name is checked before anything is written: the longest WAV name
    // is the one of the highest index.
    const std::wstring longestWave = samples > 0 ? WavePath(samplesFolder, samples - 1) : std::wstring();
    for (const std::wstring* path : {&samplesFolder, &projectPath, &longestWave}) {
        if (Utf16Length(*path) > kMaxOutputPath) {
            failed = *path;
            return PatchfoldResult::kPathTooLong;
        }
    }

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

    // A project naming a WAV that is not there would load without it: a
    // sample that cannot be written ends the conversion before the project.
    for (int m = 0; m < samples; ++m) {
        if (!usable[static_cast<size_t>(m)]) continue;
        if (!out.CreateFolder(samplesFolder.c_str())) {
            failed = samplesFolder;
            return PatchfoldResult::kNoSample;
        }
        const std::wstring wave = WavePath(samplesFolder, m);
        if (!WriteSampleWave(out, wave.c_str(), bank, static_cast<uint16_t>(m), where)) {
            failed = wave;
            return PatchfoldResult::kNoSample;
        }
    }
    data.Close();

    if (!WriteConvertedProject(out, projectPath, bank, usable)) {
        failed = projectPath;
        return PatchfoldResult::kNoProject;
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
