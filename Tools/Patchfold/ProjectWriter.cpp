/*
 * Writes a project file through an OutputSink in a fixed order: WriteConvertedProject creates the
 * file, and WriteRecords writes the header, one library block, then each instrument's record
 * followed directly by its zone records. A record's zoneCount is the size of the zone list mapped
 * for it, so the count and the zone records after it always agree. A file whose writing fails
 * partway is removed.
 */
#include "ProjectWriter.h"

#include "ByteText.h"
#include "FileRecords.h"
#include "Platform.h"
#include "ZoneMapping.h"

#include <cstring>

namespace {

// Stores the double's 8 bytes lowest first, whatever the host's byte order.
void PutDouble(uint8_t* at, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    for (int b = 0; b < 8; ++b) at[b] = static_cast<uint8_t>(bits >> (8 * b));
}

// Fills a record with fixed settings, instrument i on MIDI channel i + 1 (instrument 0 on channel
// 1), encodes it, and only then writes the bytes from 592 to 609, so that those bytes end up with
// these values whatever the encoding put there.
void EncodeConvertedInstrument(const SfInstrumentHeader& source, int index, int32_t zoneCount, uint8_t* bytes) {
    KInstrumentRecord r;
    // instName need not end in a zero byte.
    char name[sizeof source.instName + 1] = {};
    std::memcpy(name, source.instName, sizeof source.instName);
    CopyWide(r.name, WidenBytes(name).c_str());
    r.zoneCount = zoneCount;
    r.midiChannel = static_cast<uint8_t>(index + 1);
    r.outputPair = 0;
    r.pitchBendOn = 1;
    r.bendRange = 2;
    r.currentLayer = 1;
    r.modWheelSelectsLayer = r.keySwitchOn = r.sustainPedalOn = 0;
    r.reverbSend = 0.0;
    r.volume = 1.0;
    r.pan = 50.0;
    r.reverbOn = 0;
    EncodeInstrument(r, bytes, kConverterFileVersion);
    // Fields of the version-1000 record that no reader defines, written as
    // the converter always has.
    PutDouble(bytes + 592, 6000.0);
    PutDouble(bytes + 600, 3000.0);
    bytes[608] = 1;
    bytes[609] = 1;
}

bool WriteRecords(OutputSink& out, const std::wstring& ownPath, const Hydra& bank,
                  const std::vector<std::wstring>& waveNames) {
    KFileHeader header;
    header.version = kConverterFileVersion;
    uint8_t head[KFileHeader::kSize];
    EncodeHeader(header, head);
    if (!out.Write(head, sizeof head)) return false;

    // The same count goes into the library block and bounds the loop below, so the block tells a
    // reader how many instrument records follow.
    const int instruments = ConvertedInstrumentCount(bank);
    KLibraryInfo info;
    // The caller keeps the path within the 255 characters that are stored.
    CopyWide(info.projectPath, ownPath.c_str());
    CopyWide(info.libraryName, L"SoundFont");
    info.vendorName[0] = 0;
    info.sampleFolder[0] = 0;
    info.exportFolder[0] = 0;
    std::memset(info.uniqueId, 0, sizeof info.uniqueId);
    std::memcpy(info.uniqueId, "krvo", 4);
    info.uiStyle = 0;
    info.instrumentCount = instruments;
    info.samplesInRelativePath = 1;
    std::vector<uint8_t> infoBytes(KLibraryInfo::kSize);
    EncodeInfo(info, infoBytes.data());
    if (!out.Write(infoBytes.data(), static_cast<int64_t>(infoBytes.size()))) return false;

    std::vector<uint8_t> instrumentBytes(KInstrumentRecord::kSize1000), zoneBytes(KZoneRecord::kSize1000);
    for (int i = 0; i < instruments; ++i) {
        // The zones are mapped before the record is encoded because the record carries their
        // count.
        const std::vector<KZoneRecord> zones = MapInstrumentZones(bank, i, waveNames);
        EncodeConvertedInstrument(bank.inst[i], i, static_cast<int32_t>(zones.size()), instrumentBytes.data());
        if (!out.Write(instrumentBytes.data(), static_cast<int64_t>(instrumentBytes.size()))) return false;
        for (const KZoneRecord& zone : zones) {
            EncodeZone(zone, zoneBytes.data(), kConverterFileVersion);
            if (!out.Write(zoneBytes.data(), static_cast<int64_t>(zoneBytes.size()))) return false;
        }
    }
    return true;
}

} // namespace

bool WriteConvertedProject(OutputSink& out, const std::wstring& path, const std::wstring& ownPath, const Hydra& bank,
                           const std::vector<std::wstring>& waveNames) {
    if (!out.Create(path.c_str())) return false;
    const bool written = WriteRecords(out, ownPath, bank, waveNames);
    // The sink holds one file at a time; it is closed before a failed file is removed.
    out.Close();
    // A project cut short would load as fewer instruments or not at all.
    if (!written) out.Remove(path.c_str());
    return written;
}
