#include "WaveNames.h"

#include "FileRecords.h"

#include <algorithm>

namespace {

// More variants than anyone keeps in one folder: a folder that fills them
// all is refused rather than searched without end.
constexpr int kMaxVariant = 1000;

// The number a text is, without sign or leading zero ("0" itself aside);
// -1 when it is none.
int NumberOf(const std::wstring& text) {
    if (text.empty() || text.size() > 9 || (text.size() > 1 && text[0] == L'0')) return -1;
    int n = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return -1;
        n = n * 10 + (c - L'0');
    }
    return n;
}

// The variant of base's names that name is, or 0 when it is none of them.
// Names are read from their end, so another bank's names ("Piano 2 3.wav"
// of the bank "Piano 2") are never taken for base's.
int VariantOf(const std::wstring& name, const std::wstring& base) {
    const std::wstring extension = L".wav";
    if (name.size() <= extension.size() || name.compare(name.size() - extension.size(), extension.size(), extension) != 0)
        return 0;
    std::wstring stem = name.substr(0, name.size() - extension.size());
    int variant = 1;
    if (!stem.empty() && stem.back() == L')') {
        const size_t open = stem.rfind(L" (");
        if (open == std::wstring::npos) return 0;
        variant = NumberOf(stem.substr(open + 2, stem.size() - open - 3));
        if (variant < 2) return 0;
        stem.resize(open);
    }
    const size_t space = stem.rfind(L' ');
    if (space == std::wstring::npos || NumberOf(stem.substr(space + 1)) < 0 || stem.substr(0, space) != base) return 0;
    return variant;
}

bool ReadWhole(KFile& file, uint8_t* bytes, size_t size) {
    return file.Read(bytes, static_cast<int64_t>(size)) == static_cast<int64_t>(size);
}

} // namespace

std::vector<int> VariantsNamedBy(const wchar_t* projectPath, const std::wstring& base) {
    std::vector<int> variants;
    KFile file;
    if (!file.OpenRead(projectPath)) return variants;
    uint8_t head[KFileHeader::kSize];
    KFileHeader header;
    if (!ReadWhole(file, head, sizeof head)) return variants;
    DecodeHeader(head, header);
    if ((header.version != kFileVersion && header.version != kConverterFileVersion) || header.singleInstrument > 0)
        return variants;
    std::vector<uint8_t> bytes(KLibraryInfo::kSize);
    KLibraryInfo info;
    if (!ReadWhole(file, bytes.data(), bytes.size())) return variants;
    DecodeInfo(bytes.data(), info);
    if (!info.samplesInRelativePath) return variants;

    // A project holds at most 16 instruments of 1024 zones.
    bytes.resize(InstrumentRecordSize(header.version));
    std::vector<uint8_t> zoneBytes(ZoneRecordSize(header.version));
    for (int i = 0; i < info.instrumentCount && i < 16 && ReadWhole(file, bytes.data(), bytes.size()); ++i) {
        KInstrumentRecord instrument;
        DecodeInstrument(bytes.data(), instrument, header.version);
        for (int z = 0; z < instrument.zoneCount && z < 1024; ++z) {
            if (!ReadWhole(file, zoneBytes.data(), zoneBytes.size())) return variants;
            KZoneRecord zone;
            DecodeZone(zoneBytes.data(), zone, header.version);
            const int variant = VariantOf(zone.samplePath, base);
            if (variant > 0 && std::find(variants.begin(), variants.end(), variant) == variants.end())
                variants.push_back(variant);
        }
    }
    return variants;
}

WaveNameSet ChooseWaveNames(OutputSink& out, const std::wstring& samplesFolder, const std::wstring& base,
                            const std::vector<uint8_t>& usable, const std::vector<int>& ownVariants) {
    WaveNameSet set;
    if (!ownVariants.empty()) {
        set.variant = *std::min_element(ownVariants.begin(), ownVariants.end());
        set.own = true;
        return set;
    }
    for (int variant = 1; variant <= kMaxVariant; ++variant) {
        bool free = true;
        for (size_t m = 0; m < usable.size() && free; ++m)
            free = !usable[m] || !out.Exists((samplesFolder + WaveName(base, static_cast<int>(m), variant)).c_str());
        if (free) {
            set.variant = variant;
            return set;
        }
    }
    return set;
}
