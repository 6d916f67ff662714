// The names a conversion writes under its output prefix, and the longest of
// them: the converter checks its paths against the limit with them, and its
// front end refuses a folder or bank whose names would not fit.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

// A sample's WAV in the samples folder: "<base> <index>.wav" in variant 1,
// "<base> <index> (<variant>).wav" in the others (see WaveNames.h).
inline std::wstring WaveName(const std::wstring& base, int index, int variant) {
    std::wstring name = base + L" " + std::to_wstring(index);
    if (variant > 1) name += L" (" + std::to_wstring(variant) + L")";
    return name + L".wav";
}

// Where a conversion writes its files before they are put in place (see
// StagedOutput.h): the first free of the folders numbered from 1 in the
// output folder. File i is written as "<i>" in it, and the file it
// replaces is set aside as "old<i>": names no longer than needed, as they
// count against the limit.
inline std::wstring StagingFolder(const std::wstring& prefix, int number) {
    return prefix + L"~patchfold" + std::to_wstring(number) + L"\\";
}
inline std::wstring StagedPath(const std::wstring& stagingFolder, size_t index) {
    return stagingFolder + std::to_wstring(index);
}
inline std::wstring SetAsidePath(const std::wstring& stagingFolder, size_t index) {
    return stagingFolder + L"old" + std::to_wstring(index);
}

// A path's length as the project stores it: in UTF-16 units, whatever the
// build's wchar_t.
inline size_t Utf16Length(const std::wstring& path) {
    size_t units = 0;
    for (wchar_t c : path) {
        const unsigned long code = static_cast<unsigned long>(c);
        units += sizeof(wchar_t) > 2 && code >= 0x10000 ? 2 : 1;
    }
    return units;
}

// The longest path a conversion of a bank with base name base writes under
// prefix, whatever the bank holds (names of variants other than the first
// aside): a bank has at most 65535 sample headers, so five digits, and that
// many files and the project staged.
inline size_t LongestOutputPath(const std::wstring& prefix, const std::wstring& base) {
    constexpr int kMostSamples = 65535;
    return std::max({Utf16Length(prefix + L"samples\\" + WaveName(base, kMostSamples, 1)),
                     Utf16Length(prefix + base + L".kss"),
                     Utf16Length(SetAsidePath(StagingFolder(prefix, 1), kMostSamples))});
}
