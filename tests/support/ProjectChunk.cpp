/*
 * Makes project data for tests: square-wave WAV files written through WavWriter, and an engine's
 * saved project read back as bytes.
 */
#include "ProjectChunk.h"

#include "WavWriter.h"

std::wstring SquareWav(const TempFolder& folder) {
    const std::wstring wav = folder.File(L"square.wav");
    WriteBytes(wav, WavWriter(1, 16).Generate(40000, [](int64_t i, int) {
        // Period 100 frames: frames 0..49 are +16000 and 50..99 are -16000; frame 149 gives 49, so
        // +16000.
        return static_cast<int32_t>(i % 100 < 50 ? 16000 : -16000);
    }).Build());
    return wav;
}

bool WriteLongSquareWav(const std::wstring& path) {
    return WriteBytes(path, WavWriter(1, 16).Generate(200000, [](int64_t i, int) {
        return static_cast<int32_t>(i % 100 < 50 ? 16000 : -16000);
    }).Build());
}

std::vector<uint8_t> ChunkOf(KSamplerEngine& engine, const TempFolder& folder) {
    const std::wstring file = folder.File(L"chunk.kss");
    KFileJob job;
    std::vector<uint8_t> bytes;
    KFile f;
    // If the save or the read-back open fails, the result is empty.
    if (!engine.SaveFile(file.c_str(), job, false, true, -1) || !f.OpenRead(file.c_str())) return bytes;
    bytes.resize(static_cast<size_t>(f.Size()));
    f.ReadAt(0, bytes.data(), static_cast<int64_t>(bytes.size()));
    return bytes;
}

std::vector<uint8_t> OneZoneChunk(const TempFolder& folder, bool sustainPedal) {
    const std::wstring wav = SquareWav(folder);
    KSamplerEngine engine;
    const int slot = engine.AddInstrument(1, 0);
    // A nonzero result from AddZone gives an empty chunk.
    if (engine.instruments[slot]->AddZone(wav.c_str(), 60, 0, 127, 127, 1, 1, nullptr, 0) != 0) return {};
    // zones[0] is the zone just added, since the instrument is new.
    engine.instruments[slot]->zones[0]->ampRelease = 20.0f;
    engine.instruments[slot]->sustainPedalOn = sustainPedal ? 1 : 0;
    return ChunkOf(engine, folder);
}
