/*
 * Keeps one zone's file reader with its preload, a locked block holding the first kPreloadFrames
 * stereo frames stamped with the KPlayRange they were read for, and its waveform overview. The
 * constructor opens the WAV, allocates both buffers and fills the preload. The editor later swaps
 * in fresh preloads with ReplacePreload and rebuilds the overview with BuildOverview.
 * UpdateCoefficients turns envelope and pan settings into per-frame coefficients and gains, and
 * ReachSustains and CoefficientsOf name which of them a write makes stale.
 */
#include "SampleZone.h"

#include "Platform.h"
#include "StructureGate.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

namespace {
// A preload's frames after the positions they were filled for, in one
// locked allocation.
struct Preload {
    KPlayRange range;
    float frames[2 * KSampleZone::kPreloadFrames];
};
constexpr size_t kPreloadBytes = sizeof(float) * 2 * KSampleZone::kPreloadFrames;

Preload* PreloadOf(const float* frames) {
    // Valid only for a pointer returned by AllocatePreload: it steps back from the frames member
    // to the Preload holding it, where the range sits.
    return reinterpret_cast<Preload*>(reinterpret_cast<uintptr_t>(frames) - offsetof(Preload, frames));
}

// 1 - e^(-1 / frames): the per-frame step of an exponential segment that
// lasts t milliseconds.
float SegmentCoefficient(float milliseconds, int rate, float whenZero) {
    // Example: 10 ms at 48000 Hz spans 480 frames, giving 1 - e^(-1/480), about 0.00208 per frame.
    // A time of zero or less takes whenZero instead.
    if (milliseconds <= 0.0f) return whenZero;
    return static_cast<float>(1.0 - std::exp(-1.0 / (static_cast<double>(rate) * milliseconds / 1000.0)));
}
} // namespace

KSampleZone::KSampleZone(const wchar_t* zonePath, KReadBuffer* buffer, KSharedStream* stream,
                         int64_t offset)
    : KWaveFile(buffer) {
    if (!Open(stream, zonePath, offset)) return;
    isMono = channels != 2;
    endFrame = frameCount - 1;
    loopEnd = frameCount - 1;
    preload = AllocatePreload();
    overview = new (std::nothrow) float[2 * kOverviewColumns]();
    // If either allocation fails, both are undone and the file is closed, leaving a zone with no
    // preload or overview for its owner to discard.
    if (preload == nullptr || overview == nullptr) {
        FreePreload(preload);
        delete[] overview;
        preload = overview = nullptr;
        Close();
        return;
    }
    FillPreload();
}

KSampleZone::~KSampleZone() {
    FreePreload(preload);
    delete[] overview;
    Close();
}

float* KSampleZone::AllocatePreload() {
    Preload* p = new (std::nothrow) Preload();
    if (p == nullptr) return nullptr;
    LockPages(p, sizeof(Preload));
    return p->frames;
}

void KSampleZone::FreePreload(float* frames) {
    if (frames == nullptr) return;
    Preload* p = PreloadOf(frames);
    UnlockPages(p, sizeof(Preload));
    delete p;
}

const KPlayRange& KSampleZone::RangeOf(const float* preload) { return PreloadOf(preload)->range; }

KPlayRange KSampleZone::CurrentRange() const {
    KPlayRange r;
    r.startFrame = startFrame;
    r.endFrame = endFrame;
    r.loopStart = loopStart;
    r.loopEnd = loopEnd;
    r.loopMode = loopMode;
    r.frameCount = frameCount;
    return r;
}

float* KSampleZone::ReplacePreload() {
    if (!isOpen) return nullptr;
    float* fresh = AllocatePreload();
    if (fresh == nullptr) return nullptr;
    // fresh is filled completely before it is published. The old preload is returned rather than
    // freed because voices may still read it.
    FillPreloadInto(fresh);
    float* replaced = preload;
    PublishShared(preload, fresh);
    return replaced;
}

bool KPlayRange::PreloadWrapsLoop() const {
    const int64_t start = std::max<int64_t>(startFrame, 0);
    // Example: with startFrame 0 and a looping range whose loopEnd is 20000, the 32768-frame
    // preload passes the loop end and wraps; with loopEnd 40000 it does not.
    return Loops() && start < loopEnd && start + KSampleZone::kPreloadFrames > loopEnd;
}

void KSampleZone::FillPreload() {
    if (!isOpen) return;
    FillPreloadInto(preload);
}

void KSampleZone::FillPreloadInto(float* buffer) {
    const KPlayRange range = CurrentRange();
    PreloadOf(buffer)->range = range;
    // Zeroed first so that frames the read does not reach stay silent.
    std::memset(buffer, 0, kPreloadBytes);
    const int64_t start = std::max<int64_t>(range.startFrame, 0);
    // The preload holds the sound as it plays: through the loop when the loop
    // ends inside it.
    if (range.PreloadWrapsLoop()) {
        ReadLooping(buffer, kPreloadFrames, start, range.loopStart, range.loopEnd);
    } else {
        Seek(start);
        Read(buffer, kPreloadFrames);
    }
    // A mono read filled only the first kPreloadFrames floats, and they are spread into stereo
    // frames in place.
    if (isMono) MonoToStereo(kPreloadFrames, buffer);
}

void KSampleZone::BuildOverview() {
    if (!isOpen) return;
    // Column c holds frames [c * columnFrames, (c + 1) * columnFrames); the
    // frames left over count in the last column too.
    const int64_t columnFrames = frameCount / kOverviewColumns;
    // The file is read once, front to back, in pieces through a fixed work
    // buffer: a read per column cost a load a read call per 617th of every
    // sample, however short.
    constexpr int64_t kPiece = 16384;
    std::unique_ptr<float[]> work(new (std::nothrow) float[kPiece * 2]);
    if (!work) return;

    for (int c = 0; c < kOverviewColumns; ++c) {
        overview[2 * c] = -1.0f;
        overview[2 * c + 1] = 1.0f;
    }
    float rest[2] = {0.0f, 1.0f};
    // The column being filled, and the first frame past it.
    int column = 0;
    // A file shorter than kOverviewColumns frames has columnFrames 0, so every frame gathers into
    // rest, which is folded into the last column at the end.
    float* cell = columnFrames > 0 ? overview : rest;
    int64_t columnEnd = columnFrames;
    Seek(0);
    for (int64_t at = 0; at < frameCount;) {
        const int64_t n = std::min(frameCount - at, kPiece);
        Read(work.get(), n);
        for (int64_t i = 0; i < n; ++i) {
            // Once the last column is passed, cell becomes rest for good, so the leftover frames
            // beyond kOverviewColumns * columnFrames collect there.
            if (at + i == columnEnd && cell != rest) {
                cell = ++column < kOverviewColumns ? overview + 2 * column : rest;
                columnEnd += columnFrames;
            }
            const float v = isMono ? work[i] : (work[2 * i] + work[2 * i + 1]) * 0.5f;
            cell[0] = std::max(cell[0], v);
            cell[1] = std::min(cell[1], v);
        }
        at += n;
    }
    float* last = overview + 2 * (kOverviewColumns - 1);
    last[0] = std::max(last[0], rest[0]);
    last[1] = std::min(last[1], rest[1]);
}

void KSampleZone::UpdateCoefficients(int rate, uint32_t which) {
    if (which & kAmpAttackCoef) ampAttackCoef = SegmentCoefficient(LoadSetting(ampAttack), rate, 1.0f);
    if (which & kAmpDecayCoef) ampDecayCoef = SegmentCoefficient(LoadSetting(ampDecay), rate, 0.0f);
    if (which & kAmpReleaseCoef) ampReleaseCoef = SegmentCoefficient(LoadSetting(ampRelease), rate, 0.0f);
    // The sustain setting is in decibels: -6 gives 10^(-0.3), about 0.50.
    if (which & kAmpSustainLevel) ampSustainLevel = static_cast<float>(std::pow(10.0, LoadSetting(ampSustain) / 20.0));
    if (which & kFilterAttackCoef) filterAttackCoef = SegmentCoefficient(LoadSetting(filterAttack), rate, 1.0f);
    if (which & kFilterDecayCoef) filterDecayCoef = SegmentCoefficient(LoadSetting(filterDecay), rate, 0.0f);
    if (which & kFilterReleaseCoef) filterReleaseCoef = SegmentCoefficient(LoadSetting(filterRelease), rate, 0.0f);
    if (which & kFilterSustainLevel) filterSustainLevel = LoadSetting(filterSustain) / 100.0f;
    if (!(which & kPanGains)) return;
    const float p = LoadSetting(pan);
    // Pan runs from 0 to 100, and 50 gives full gain on both sides: 25 gives left 1 and right 0.5,
    // and 75 gives left 0.5 and right 1.
    if (p <= 50.0f) {
        panGainLeft = 1.0f;
        panGainRight = p / 50.0f;
    } else {
        panGainLeft = (100.0f - p) / 50.0f;
        panGainRight = 1.0f;
    }
}

uint32_t KSampleZone::ReachSustains() {
    uint32_t stale = 0;
    // Example: a sustain of -6 dB with a decay of 0 gets a 1 ms decay, and kAmpDecayCoef is
    // returned for UpdateCoefficients.
    if (LoadSetting(ampSustain) != 0.0f && LoadSetting(ampDecay) == 0.0f) {
        StoreSetting(ampDecay, 1.0f);
        stale |= kAmpDecayCoef;
    }
    if (LoadSetting(filterSustain) != 100.0f && LoadSetting(filterDecay) == 0.0f) {
        StoreSetting(filterDecay, 1.0f);
        stale |= kFilterDecayCoef;
    }
    return stale;
}

uint32_t KSampleZone::CoefficientsOf(float KSampleZone::*field) {
    const struct {
        float KSampleZone::*field;
        uint32_t coefficients;
    } kFrom[] = {
        {&KSampleZone::ampAttack, kAmpAttackCoef},         {&KSampleZone::ampDecay, kAmpDecayCoef},
        {&KSampleZone::ampSustain, kAmpSustainLevel},      {&KSampleZone::ampRelease, kAmpReleaseCoef},
        {&KSampleZone::filterAttack, kFilterAttackCoef},   {&KSampleZone::filterDecay, kFilterDecayCoef},
        {&KSampleZone::filterSustain, kFilterSustainLevel}, {&KSampleZone::filterRelease, kFilterReleaseCoef},
        {&KSampleZone::pan, kPanGains},
    };
    // A linear search by member pointer: &KSampleZone::pan gives kPanGains, and a field not in the
    // table gives 0.
    for (const auto& f : kFrom)
        if (f.field == field) return f.coefficients;
    return 0;
}

void MonoToStereo(int64_t frames, float* buffer) {
    // Runs from the last frame down so that no mono sample is overwritten before it is copied, and
    // frame 0 needs only its right half set. Example: [a, b] becomes [a, a, b, b].
    for (int64_t i = frames - 1; i >= 1; --i) {
        buffer[2 * i] = buffer[i];
        buffer[2 * i + 1] = buffer[i];
    }
    if (frames > 0) buffer[1] = buffer[0];
}
