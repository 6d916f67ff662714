// The names of a conversion's WAV files. Banks converted into one output
// folder share its "samples" folder, so each sample is named after its bank
// and its index: "Piano 12.wav". Where any name of that set is taken by a
// file that is not the bank's own, the whole set moves to the first variant
// whose names are all free: "Piano 12 (2).wav", "Piano 12 (3).wav" and so
// on. The bank's own set is the one its project in the folder names: the
// same bank converted again into the same folder takes it again, and so
// replaces its own samples and nobody else's.
#pragma once

#include "OutputNames.h"
#include "OutputSink.h"

#include <cstdint>
#include <string>
#include <vector>

// The variants of base's names that the project at path names (a project
// that keeps its samples in the samples folder beside it); none when there
// is no such project.
std::vector<int> VariantsNamedBy(const wchar_t* projectPath, const std::wstring& base);

struct WaveNameSet {
    int variant = 0;    // 0: no free variant was found
    bool own = false;   // the bank's own set: its files may be replaced
};

// The set for the samples marked usable (see UsableSamples): the lowest own
// variant, else the first whose names are all free in samplesFolder.
WaveNameSet ChooseWaveNames(OutputSink& out, const std::wstring& samplesFolder, const std::wstring& base,
                            const std::vector<uint8_t>& usable, const std::vector<int>& ownVariants);
