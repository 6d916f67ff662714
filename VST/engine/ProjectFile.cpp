// Reading and writing project (kss), instrument (kis) and bank (ksb) files.
#include "Engine.h"

#include "ByteSink.h"
#include "ControlRanges.h"
#include "Platform.h"
#include "ProjectReader.h"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <new>
#include <string>
#include <vector>

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

const wchar_t* FileNameOf(const wchar_t* path) {
    const wchar_t* name = path;
    for (const wchar_t* p = path; *p; ++p)
        if (IsSeparator(*p)) name = p + 1;
    return name;
}

// The part of path before its last separator.
std::wstring FolderOf(const wchar_t* path) {
    const wchar_t* name = FileNameOf(path);
    return name == path ? std::wstring() : std::wstring(path, static_cast<size_t>(name - path - 1));
}

// "%s\%s" into a path buffer; false when it does not fit.
bool Join(wchar_t (&out)[kPathLength], const std::wstring& folder, const wchar_t* name) {
    const std::wstring joined = folder + L"\\" + name;
    if (joined.size() >= kPathLength) return false;
    return CopyWide(out, joined.c_str());
}

bool SamePath(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const wchar_t x = IsSeparator(a[i]) ? L'\\' : static_cast<wchar_t>(std::towlower(a[i]));
        const wchar_t y = IsSeparator(b[i]) ? L'\\' : static_cast<wchar_t>(std::towlower(b[i]));
        if (x != y) return false;
    }
    return true;
}

// The bytes of two files are the same.
bool SameBytes(const wchar_t* a, const wchar_t* b) {
    KFile x, y;
    if (!x.OpenRead(a) || !y.OpenRead(b) || x.Size() != y.Size()) return false;
    std::vector<uint8_t> p(1 << 20), q(1 << 20);
    for (int64_t at = 0, size = x.Size(); at < size;) {
        const int64_t n = std::min<int64_t>(static_cast<int64_t>(p.size()), size - at);
        if (x.ReadAt(at, p.data(), n) != n || y.ReadAt(at, q.data(), n) != n) return false;
        if (std::memcmp(p.data(), q.data(), static_cast<size_t>(n)) != 0) return false;
        at += n;
    }
    return true;
}

// Copies a file to a name that no file has yet, on the disk before it
// returns; a failed copy leaves nothing behind.
bool CopyToNewFile(const wchar_t* from, const wchar_t* to) {
    KFile in, out;
    if (!in.OpenRead(from) || !out.CreateNew(to)) return false;
    std::vector<uint8_t> chunk(1 << 20);
    bool copied = true;
    for (int64_t at = 0, size = in.Size(); copied && at < size;) {
        const int64_t n = in.ReadAt(at, chunk.data(), std::min<int64_t>(static_cast<int64_t>(chunk.size()), size - at));
        copied = n > 0 && out.Write(chunk.data(), n);
        at += n;
    }
    copied = copied && out.Flush();
    out.Close();
    if (!copied) RemoveFile(to);
    return copied;
}

// The copies of one samples-folder save. A copy never replaces a file: a
// sample takes a name in the folder only where no file is yet, or where the
// file holds its very bytes, so another project's sample of the same name
// stays as it is. Two sources with the same file name get distinct names.
// Unless the save keeps them, the copies it made (and the folder, when it
// made it) go again.
class SampleCopies {
public:
    explicit SampleCopies(std::wstring folder) : folder_(std::move(folder)) {}
    ~SampleCopies() {
        if (kept_) return;
        for (const std::wstring& added : added_) RemoveFile(added.c_str());
        if (madeFolder_) RemoveEmptyFolder(folder_.c_str());
    }
    SampleCopies(const SampleCopies&) = delete;
    SampleCopies& operator=(const SampleCopies&) = delete;

    bool MakeFolder() { return CreateFolder(folder_.c_str(), &madeFolder_); }
    void Keep() { kept_ = true; }

    // A name that stays with its sample and that no copy of another sample
    // may take: a sample already in the samples folder, or a missing one
    // (its zone stores the name, and a later load looks for it there).
    void KeepIfInside(const wchar_t* source) {
        if (SamePath(FolderOf(source), folder_)) KeepName(source);
    }
    void KeepName(const wchar_t* source) {
        for (const auto& entry : placed_)
            if (SamePath(entry.first, source)) return;
        placed_.emplace_back(source, FileNameOf(source));
    }

    // The bare name stored for the zone's sample, which then lies in the
    // samples folder; empty when it could not be put there.
    std::wstring Place(const wchar_t* source) {
        for (const auto& entry : placed_)
            if (SamePath(entry.first, source)) return entry.second;
        const std::wstring name = FileNameOf(source);
        const size_t dot = name.rfind(L'.');
        const std::wstring stem = dot == std::wstring::npos ? name : name.substr(0, dot);
        const std::wstring extension = dot == std::wstring::npos ? L"" : name.substr(dot);
        for (int n = 1;; ++n) {
            const std::wstring candidate = n == 1 ? name : stem + L"_" + std::to_wstring(n) + extension;
            if (Taken(candidate)) continue;
            const std::wstring target = folder_ + L"\\" + candidate;
            if (target.size() >= kPathLength) return {};
            // A sample that already lies in the samples folder stays where it is.
            if (!SamePath(target, source)) {
                if (FileExists(target.c_str())) {
                    if (!SameBytes(source, target.c_str())) continue;
                } else {
                    if (!CopyToNewFile(source, target.c_str())) return {};
                    added_.push_back(target);
                }
            }
            placed_.emplace_back(source, candidate);
            return candidate;
        }
    }

private:
    bool Taken(const std::wstring& candidate) const {
        for (const auto& entry : placed_)
            if (SamePath(entry.second, candidate)) return true;
        return false;
    }

    std::wstring folder_;
    std::vector<std::pair<std::wstring, std::wstring>> placed_; // source, stored name
    std::vector<std::wstring> added_;
    bool madeFolder_ = false;
    bool kept_ = false;
};

// The WAV of a zone as a bank embeds it: its file from the first byte to the
// end of the sample data that is really there.
int64_t EmbeddedSize(const KSampleZone& zone) { return zone.dataOffset + zone.frameCount * zone.BytesPerFrame(); }

bool WriteEmbeddedWave(KByteSink& out, const KSampleZone& zone) {
    const int64_t size = EmbeddedSize(zone);
    const int64_t dataBytes = zone.frameCount * zone.BytesPerFrame();
    std::vector<uint8_t> chunk(1 << 20);
    for (int64_t done = 0; done < size;) {
        const int64_t n = std::min<int64_t>(static_cast<int64_t>(chunk.size()), size - done);
        if (zone.file->ReadAt(zone.baseOffset + done, chunk.data(), n) != n) return false;
        // The data chunk announces exactly the bytes that follow.
        const int64_t sizeField = zone.dataOffset - 4;
        if (sizeField >= done && sizeField + 4 <= done + n) {
            for (int i = 0; i < 4; ++i)
                chunk[static_cast<size_t>(sizeField - done + i)] = static_cast<uint8_t>(dataBytes >> (8 * i));
        }
        if (!out.Write(chunk.data(), n)) return false;
        done += n;
    }
    return true;
}

void FillZoneRecord(KZoneRecord& r, const KSampleZone& z) {
    r = KZoneRecord();
    static_cast<KZoneSettings&>(r) = z;
}

void ApplyZoneRecord(KSampleZone& z, const KZoneRecord& r) {
    static_cast<KZoneSettings&>(z) = r;
    HoldToControls(z, z.frameCount);
    z.ReachSustains();
}

// A zone whose sample was not found: the settings its record holds, for the
// editor to show, and the record's bytes, which saves write back.
void KeepMissingZone(KInstrument& in, const wchar_t* soughtPath, const KZoneRecord& r, std::vector<uint8_t> bytes) {
    // Over no file: it stays unopened.
    KSampleZone* zone = new (std::nothrow) KSampleZone(nullptr, in.readBuffer, nullptr, 0);
    if (zone == nullptr) return;
    CopyWide(zone->path, soughtPath);
    static_cast<KZoneSettings&>(*zone) = r;
    zone->keptRecord = std::move(bytes);
    in.InsertZone(zone);
}

int SavedZoneCount(const KInstrument& in) {
    int n = 0;
    for (const KSampleZone* zone : in.zones)
        if (zone != nullptr && !zone->notSaved) ++n;
    return n;
}

void FillInstrumentRecord(KInstrumentRecord& r, const KInstrument& in, uint8_t samplesInRelativePath) {
    r = KInstrumentRecord();
    CopyWide(r.name, in.name);
    r.zoneCount = SavedZoneCount(in);
    r.midiChannel = in.midiChannel;
    r.outputPair = in.outputPair;
    r.pitchBendOn = in.pitchBendOn;
    r.bendRange = in.bendRange;
    r.currentLayer = in.currentLayer;
    r.modWheelSelectsLayer = in.modWheelSelectsLayer;
    r.keySwitchOn = in.keySwitchOn;
    r.sustainPedalOn = in.sustainPedalOn;
    r.reverbSize = in.reverbSize;
    r.reverbDamp = in.reverbDamp;
    r.reverbSend = in.reverbSend;
    r.volume = in.volume;
    r.pan = in.pan;
    r.reverbOn = in.reverbOn;
    r.playAllLayers = in.playAllLayers;
    r.midiControllersOn = in.midiControllersOn;
    r.samplesInRelativePath = samplesInRelativePath ? 1 : 0;
    for (int layer = 0; layer < KInstrument::kLayers; ++layer) CopyWide(r.layerNames[layer], in.layerNames[layer]);
}

// The record comes held to the controls' ranges (HoldToControls).
void ApplyInstrumentRecord(KInstrument& in, const KInstrumentRecord& r) {
    CopyWide(in.name, r.name);
    for (int layer = 0; layer < KInstrument::kLayers; ++layer) CopyWide(in.layerNames[layer], r.layerNames[layer]);
    in.pitchBendOn = r.pitchBendOn;
    in.bendRange = r.bendRange;
    in.currentLayer = r.currentLayer;
    in.modWheelSelectsLayer = r.modWheelSelectsLayer;
    in.keySwitchOn = r.keySwitchOn;
    in.sustainPedalOn = r.sustainPedalOn;
    in.playAllLayers = r.playAllLayers;
    in.midiControllersOn = r.midiControllersOn;
    in.reverbSize = r.reverbSize;
    in.reverbDamp = r.reverbDamp;
    in.reverbSend = r.reverbSend;
    in.volume = r.volume;
    in.pan = r.pan;
    in.reverbOn = r.reverbOn;
    in.ResetReverb();
}

// Writes to "<path>.tmp" and puts it in place of path only when complete.
class SafeWrite final : public KByteSink {
public:
    explicit SafeWrite(const wchar_t* path) : target_(path), temporary_(std::wstring(path) + L".tmp") {
        if (target_.size() < kPathLength && temporary_.size() < kPathLength) file.Create(temporary_.c_str());
    }
    ~SafeWrite() {
        if (!committed_) {
            file.Close();
            RemoveFile(temporary_.c_str());
        }
    }
    bool Finish() override {
        // On the disk before its name replaces the old file's: a power cut
        // then leaves the old file or the whole new one, never an empty one.
        const bool flushed = file.Flush();
        file.Close();
        committed_ = flushed && ReplaceFileWith(temporary_.c_str(), target_.c_str());
        return committed_;
    }
    bool Write(const void* bytes, int64_t count) override { return file.Write(bytes, count); }

    KFile file;

private:
    std::wstring target_;
    std::wstring temporary_;
    bool committed_ = false;
};

} // namespace

bool KSamplerEngine::SaveFile(const wchar_t* path, KFileJob& job, bool embedWaves, bool keepPaths,
                              int instrumentIndex) {
    if (path == nullptr || instrumentIndex >= kInstruments) return false;
    SafeWrite out(path);
    if (!out.file.IsOpen()) return false;
    KStructureEdit edit(&structure);
    const bool movesProjectPath = instrumentIndex < 0 && !keepPaths && !embedWaves;
    if (!WriteProject(out, path, job, embedWaves, keepPaths, instrumentIndex)) return false;
    if (movesProjectPath) CopyWide(projectPath, path);
    return true;
}

int64_t KSamplerEngine::SaveState(uint8_t* buffer, int64_t capacity, KFileJob& job) {
    KMemorySink out(buffer, capacity);
    KStructureEdit edit(&structure);
    // Paths kept as they stand: no file is named, and no sample copied.
    return WriteProject(out, L"", job, false, true, -1) ? out.Size() : -1;
}

int64_t KSamplerEngine::StateSize() const {
    int64_t size = static_cast<int64_t>(KFileHeader::kSize + KLibraryInfo::kSize);
    for (const KInstrument* in : instruments)
        if (in != nullptr)
            size += static_cast<int64_t>(KInstrumentRecord::kSize) +
                    static_cast<int64_t>(KZoneRecord::kSize) * SavedZoneCount(*in);
    return size;
}

bool KSamplerEngine::WriteProject(KByteSink& out, const wchar_t* path, KFileJob& job, bool embedWaves,
                                  bool keepPaths, int instrumentIndex) {
    job.engine = this;
    job.progress = 0.0;

    job.header = KFileHeader();
    job.header.samplesEmbedded = embedWaves ? 1 : 0;
    job.header.singleInstrument = instrumentIndex >= 0 ? 1 : 0;
    uint8_t head[KFileHeader::kSize];
    EncodeHeader(job.header, head);
    if (!out.Write(head, sizeof head)) return false;
    int64_t position = KFileHeader::kSize;

    const bool movesProjectPath = instrumentIndex < 0 && !keepPaths && !embedWaves;
    if (instrumentIndex < 0) {
        KLibraryInfo& info = job.info;
        CaptureInfo(info);
        if (movesProjectPath) CopyWide(info.projectPath, path);
        std::vector<uint8_t> bytes(KLibraryInfo::kSize);
        EncodeInfo(info, bytes.data());
        if (!out.Write(bytes.data(), static_cast<int64_t>(bytes.size()))) return false;
        position += KLibraryInfo::kSize;
    }

    const bool relative = samplesInRelativePath && !keepPaths && !embedWaves;
    SampleCopies copies(FolderOf(path) + L"\\samples");
    if (relative && !copies.MakeFolder()) return false;

    const int totalZones = CountZones();
    std::vector<uint8_t> instrumentBytes(KInstrumentRecord::kSize), zoneBytes(KZoneRecord::kSize);
    const int first = instrumentIndex < 0 ? 0 : instrumentIndex;
    const int last = instrumentIndex < 0 ? kInstruments - 1 : instrumentIndex;
    if (relative) {
        for (int slot = first; slot <= last; ++slot)
            if (const KInstrument* in = instruments[slot])
                for (const KSampleZone* zone : in->zones) {
                    if (zone == nullptr || zone->notSaved) continue;
                    if (zone->IsMissing()) copies.KeepName(zone->path);
                    else copies.KeepIfInside(zone->path);
                }
    }
    for (int slot = first; slot <= last; ++slot) {
        const KInstrument* in = instruments[slot];
        if (in == nullptr) continue;
        FillInstrumentRecord(job.instrument, *in, samplesInRelativePath);
        EncodeInstrument(job.instrument, instrumentBytes.data());
        if (!out.Write(instrumentBytes.data(), KInstrumentRecord::kSize)) return false;
        position += KInstrumentRecord::kSize;

        for (const KSampleZone* zone : in->zones) {
            if (zone == nullptr || zone->notSaved) continue;
            // A bank holds every sample.
            if (zone->IsMissing() && embedWaves) return false;
            KZoneRecord& r = job.zone;
            FillZoneRecord(r, *zone);
            if (relative) {
                // A copy that fails fails the save: the name would point nowhere.
                const std::wstring name = zone->IsMissing() ? FileNameOf(zone->path) : copies.Place(zone->path);
                if (name.empty() || !CopyWide(r.samplePath, name.c_str())) return false;
            } else {
                CopyWide(r.samplePath, zone->path);
            }
            r.embeddedOffset = position + static_cast<int64_t>(KZoneRecord::kSize);
            r.embeddedSize = EmbeddedSize(*zone);
            if (zone->IsMissing()) {
                // Back as it was read, stored where its sample is looked for.
                if (zone->keptRecord.size() != KZoneRecord::kSize) return false;
                zoneBytes = zone->keptRecord;
                EncodeZonePlace(r.samplePath, r.embeddedOffset, zoneBytes.data());
            } else {
                EncodeZone(r, zoneBytes.data());
            }
            if (!out.Write(zoneBytes.data(), KZoneRecord::kSize)) return false;
            position += KZoneRecord::kSize;
            if (embedWaves) {
                // The record announces these bytes: without them the bank is not written.
                if (!WriteEmbeddedWave(out, *zone)) return false;
                position += r.embeddedSize;
            }
            if (totalZones > 0) job.progress += 1.0 / totalZones;
            if (job.progressCallback != nullptr) job.progressCallback(job.progressUser, 0);
        }
    }
    // The samples' copies stay only with the file that names them.
    if (!out.Finish()) return false;
    copies.Keep();
    return true;
}

bool KSamplerEngine::IsWholeFile(const wchar_t* path) {
    if (path == nullptr) return false;
    KSharedStream* stream = KSharedStream::Open(path);
    if (stream == nullptr) return false;
    const bool whole = IsWhole(*stream);
    stream->Release();
    return whole;
}

bool KSamplerEngine::IsWhole(KSharedStream& stream) { return KProjectReader::IsWhole(stream); }

bool KSamplerEngine::LoadFile(const wchar_t* path, KFileJob& job, bool pathsAsStored, Reader reader) {
    job.engine = this;
    if (path == nullptr || !CopyWide(job.path, path)) return false;
    KSharedStream* stream = KSharedStream::Open(path);
    if (stream == nullptr) return false;
    const bool loaded = LoadStream(*stream, job, pathsAsStored, reader);
    stream->Release();
    return loaded;
}

bool KSamplerEngine::LoadStream(KSharedStream& source, KFileJob& job, bool pathsAsStored, Reader reader) {
    job.engine = this;
    const wchar_t* path = job.path;
    // Instruments are filled in after they are published: no block renders
    // until the load is done (the sampler is busy over it anyway).
    KRenderHold hold(&structure);
    KSharedStream* stream = &source;
    stream->AddRef();
    job.stream = stream;
    auto close = [&] {
        job.stream = nullptr;
        stream->Release();
    };
    KProjectReader records;
    if (!records.Open(*stream, job, reader == Reader::Player)) {
        close();
        return false;
    }
    const bool single = records.SingleInstrument();
    const bool embedded = records.Embedded();
    if (!single) {
        ApplyInfo(job.info);
        samplesInRelativePath = job.info.samplesInRelativePath;
        // The project is the file it was read from: the path stored inside
        // names where it was saved, which a copied file does not replace. A
        // state chunk keeps the path it holds (the session it restores).
        if (!pathsAsStored && path[0] != 0) CopyWide(projectPath, path);
    }

    const std::wstring loadedFolder = FolderOf(path);
    bool folderChosen = false, promptCancelled = false;
    wchar_t chosenFolder[kPathLength] = {};

    while (records.NextInstrument()) {
        KInstrumentRecord& ir = job.instrument;
        HoldToControls(ir);
        const int slot = AddInstrument(ir.midiChannel, ir.outputPair);
        KInstrument* in = slot >= 0 ? instruments[slot] : nullptr;
        if (in != nullptr) ApplyInstrumentRecord(*in, ir);
        const bool relative = single ? ir.samplesInRelativePath == 1 : job.info.samplesInRelativePath != 0;

        int64_t next;
        while (records.NextZone(next)) {
            const KZoneRecord& r = job.zone;
            // An instrument that found no slot is read past and dropped.
            if (in == nullptr) continue;
            // A zone the instrument refuses (no free slot, an empty key or
            // velocity range) is a failed zone like a missing sample: it is
            // skipped, and it brings the prompt if none has come yet.
            const bool acceptable = in->zoneCount < KInstrument::kZones && r.keyHigh >= r.keyLow &&
                                    r.velocityHigh >= r.velocityLow && r.velocityLow > 0;

            KSampleZone* zone = nullptr;
            // Where a plain zone's sample is looked for first.
            wchar_t candidate[kPathLength];
            bool fits = true;
            if (relative && !pathsAsStored) fits = Join(candidate, loadedFolder + L"\\samples", r.samplePath);
            else CopyWide(candidate, r.samplePath);
            if (acceptable && embedded) {
                zone = in->OpenZone(path, stream, r.embeddedOffset >= 0 ? r.embeddedOffset : next);
            } else if (acceptable && fits) {
                zone = in->OpenZone(candidate, nullptr, 0);
            }
            bool justAsked = false;
            if (zone == nullptr && !folderChosen) {
                // Once per load: where are the samples?
                folderChosen = justAsked = true;
                const bool chosen = job.folderPrompt != nullptr
                                        ? job.folderPrompt(job.folderPromptUser, L"Can not find samples",
                                                           chosenFolder, kPathLength)
                                        : PromptForFolder(L"Can not find samples", chosenFolder, kPathLength);
                promptCancelled = !chosen || chosenFolder[0] == 0;
            }
            // A plain zone is looked for at its own place first, then in the
            // chosen folder; a bank zone only right after the prompt.
            if (zone == nullptr && acceptable && folderChosen && !promptCancelled && (!embedded || justAsked)) {
                wchar_t retry[kPathLength];
                if (Join(retry, chosenFolder, FileNameOf(r.samplePath))) zone = in->OpenZone(retry, nullptr, 0);
            }
            if (zone == nullptr) {
                // A sample that is not found keeps its zone, silent, so that
                // saves write it back and a later load finds the sample.
                if (acceptable && !embedded && reader == Reader::Sampler)
                    KeepMissingZone(*in, fits ? candidate : r.samplePath, r, records.ZoneRecordBytes());
                continue;
            }

            ApplyZoneRecord(*zone, r);
            zone->UpdateCoefficients(sampleRate);
            if (reader == Reader::Sampler) zone->BuildOverview();
            zone->FillPreload();
            in->InsertZone(zone);
        }
    }

    // A bank's zones read from its stream and keep it open; the job lets go.
    close();
    return true;
}
