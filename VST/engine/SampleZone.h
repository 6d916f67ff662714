// One sample mapped onto a key/velocity rectangle, with everything a voice
// needs to play it: the reader over its file, play and loop range, envelopes,
// filter settings, the in-memory preload of its beginning and the overview
// drawn by the editor's waveform view.
#pragma once

#include "FileRecords.h"
#include "SharedSetting.h"
#include "WaveFile.h"

#include <atomic>
#include <cstdint>
#include <vector>

// The positions a preload was filled for. They travel with it: a voice
// plays the positions of the preload it took when it started, whatever the
// editor has stored in the zone since, so a note never pairs one edit's
// preload with another's stream.
struct KPlayRange {
    int64_t startFrame = 0;
    int64_t endFrame = 0;
    int64_t loopStart = 0;
    int64_t loopEnd = 0;
    int32_t loopMode = kPlayToEnd;
    int64_t frameCount = 0;

    // The loop can be played: it is not empty and lies inside the data. A
    // range whose loop cannot be played plays as a non-looping one.
    bool LoopIsPlayable() const { return loopStart >= 0 && loopStart < loopEnd && loopEnd <= frameCount; }
    // Loop modes 2 and 3 with a playable loop.
    bool Loops() const { return (loopMode == kLoop || loopMode == kLoopUntilRelease) && LoopIsPlayable(); }
    // The loop ends inside the preload, so the preload runs through it (and a
    // voice goes on streaming from inside the loop).
    bool PreloadWrapsLoop() const;
};

class KSampleZone : public KWaveFile, public KZoneSettings {
public:
    static constexpr int kPreloadFrames = 32768;
    static constexpr int kOverviewColumns = 617;

    // Opens the WAV at path, or inside the given open stream at baseOffset.
    // A zone that did not open (isOpen 0) has no preload and is discarded by
    // its owner. Editor (and the loader).
    KSampleZone(const wchar_t* path, KReadBuffer* readBuffer, KSharedStream* stream,
                int64_t baseOffset);
    ~KSampleZone();

    // Editor: fills the preload in place, before the zone is published (a
    // published zone gets a new one through KInstrument::RefillPreload).
    void FillPreload();
    // Editor: a new preload filled from the zone's positions, published
    // with them in place of the current one, which is returned (null, and
    // nothing changed, when memory is short). Free it with FreePreload once
    // no voice reads it.
    float* ReplacePreload();
    static void FreePreload(float* preload);
    // Any thread holding the preload: the positions it was filled for.
    static const KPlayRange& RangeOf(const float* preload);
    // The zone's positions as they are stored now; voices play them once a
    // preload is filled for them (FillPreload, ReplacePreload).
    KPlayRange CurrentRange() const;
    // Editor.
    void BuildOverview();

    // The coefficients UpdateCoefficients works out, one bit each.
    enum Coefficient : uint32_t {
        kAmpAttackCoef = 1u << 0,
        kAmpDecayCoef = 1u << 1,
        kAmpReleaseCoef = 1u << 2,
        kAmpSustainLevel = 1u << 3,
        kFilterAttackCoef = 1u << 4,
        kFilterDecayCoef = 1u << 5,
        kFilterReleaseCoef = 1u << 6,
        kFilterSustainLevel = 1u << 7,
        kPanGains = 1u << 8,
        kAllCoefficients = (1u << 9) - 1,
    };
    // Editor, or the audio thread before a block (host automation): the
    // coefficients named in which, from the zone's settings at this rate.
    void UpdateCoefficients(int rate, uint32_t which = kAllCoefficients);
    // An envelope with a decay of 0 stays at its peak, so a sustain away
    // from the peak (amplitude below 0 dB, filter other than 100 %) would
    // never be heard: its decay becomes 1 ms. Every writer of a sustain or
    // a decay calls it after the write (editors, automation, file and chunk
    // reads); returns the coefficients that then need working out again.
    uint32_t ReachSustains();
    // The coefficients worked out from a field (0 for a field the voices
    // read as it is).
    static uint32_t CoefficientsOf(float KSampleZone::*field);
    // Any thread, after writing fields outside a hold: the coefficients
    // named follow them (KInstrument::MarkZoneStale, which also tells the
    // audio thread where to look). Returns the marks not yet taken before.
    uint32_t MarkStale(uint32_t which) { return stale_.fetch_or(which, std::memory_order_release); }
    // Audio thread: the coefficients marked since it last took them.
    uint32_t TakeStale() { return stale_.exchange(0, std::memory_order_acquire); }

    // The stored positions' loop (KPlayRange). Any thread, as the three
    // below.
    bool LoopIsPlayable() const { return CurrentRange().LoopIsPlayable(); }
    bool Loops() const { return CurrentRange().Loops(); }
    bool PreloadWrapsLoop() const { return CurrentRange().PreloadWrapsLoop(); }

    // Note starts and a delete meet here (KInstrument::DeleteZone), so that
    // a delete is decided while the zone is still in sight of new notes:
    // bit 0 is set once it is decided, the count above it moves with every
    // note started on the zone. Lock-free on both sides.
    bool Withdrawn() const { return (starts_.load(std::memory_order_acquire) & 1u) != 0; }
    // Audio thread, after a voice started on the zone: false when the
    // zone's delete was decided meanwhile (the note must not sound).
    bool CountStart() { return (starts_.fetch_add(2, std::memory_order_acq_rel) & 1u) == 0; }
    // Editor: the count before it looks at the voices, then the decision,
    // which fails when a note started on the zone since the count.
    uint32_t StartsSoFar() const { return starts_.load(std::memory_order_acquire); }
    bool Withdraw(uint32_t seen) {
        return (seen & 1u) == 0 && starts_.compare_exchange_strong(seen, seen | 1u, std::memory_order_acq_rel);
    }

    // A zone whose sample was not found when its file was loaded: never
    // sounds, has no preload or overview, and keeps the record it was read
    // from (keptRecord), which every save writes back until a later load
    // finds the sample. A zone that opened is never missing.
    bool IsMissing() const { return isOpen == 0; }
    std::vector<uint8_t> keptRecord;

    uint8_t isMono = 0;
    // A zone of the moment (the editor's audition): it plays but is never
    // written into a project, instrument, bank or state chunk.
    uint8_t notSaved = 0;
    // kPreloadFrames interleaved stereo frames, locked, after the range they
    // were filled for (RangeOf). Voices take it when they start (LoadShared)
    // and keep it to their end.
    float* preload = nullptr;
    float* overview = nullptr; // kOverviewColumns (maximum, minimum) pairs

    float ampAttackCoef = 1.0f;
    float ampDecayCoef = 0.0f;
    float ampReleaseCoef = 0.0f;
    float ampSustainLevel = 1.0f;
    float panGainLeft = 1.0f;
    float panGainRight = 1.0f;
    float filterAttackCoef = 1.0f;
    float filterDecayCoef = 0.0f;
    float filterReleaseCoef = 0.0f;
    float filterSustainLevel = 1.0f;

private:
    std::atomic<uint32_t> starts_{0};
    std::atomic<uint32_t> stale_{0};

    static float* AllocatePreload();
    void FillPreloadInto(float* buffer);
};

// Spreads n mono floats at the start of buffer into n interleaved stereo
// frames, in place.
void MonoToStereo(int64_t frames, float* buffer);
