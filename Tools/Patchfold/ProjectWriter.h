// The converter's project file: format version 1000, zone paths relative to
// the "samples" folder beside it.
#pragma once

#include "Hydra.h"
#include "OutputSink.h"

#include <cstdint>
#include <string>
#include <vector>

// Writes the header, the library block and, for each converted instrument,
// its record and zone records to path. waveNames: see MapInstrumentZones.
// False, with nothing left at path, when the file cannot be written in
// full. The project stores ownPath, where it is to be put, as its own, in
// UTF-16.
bool WriteConvertedProject(OutputSink& out, const std::wstring& path, const std::wstring& ownPath, const Hydra& bank,
                           const std::vector<std::wstring>& waveNames);
