#include "Instrument.h"

#include <algorithm>
#include <cmath>
#include <new>

#include <emmintrin.h>

namespace {
constexpr float kGainStep = 0.0001f;

// Moves a gain one step toward its target, arriving exactly.
void Ramp(float& gain, float target) {
    if (target > gain) gain = target - gain <= kGainStep ? target : gain + kGainStep;
    else if (target < gain) gain = gain - target <= kGainStep ? target : gain - kGainStep;
}
} // namespace

KInstrument::KInstrument(int rate, KReadBuffer* buffer) : sampleRate(rate), readBuffer(buffer) {
    ResetReverb();
}

KInstrument::~KInstrument() {
    // Every zone goes with the instrument, also those its own voices still
    // play: the voices go with it too.
    for (KSampleZone*& z : zones) {
        delete z;
        z = nullptr;
    }
    zoneCount = 0;
    for (float* preload : retiredPreloads_) KSampleZone::FreePreload(preload);
}

void KInstrument::SetSampleRate(int rate) {
    sampleRate = rate;
    for (KVoice& v : voices) v.Retune(rate);
}

void KInstrument::ResetReverb() {
    reverb.dry = 0.0f;
    reverb.wet = 1.5f;
    reverb.width = 0.7f;
    reverb.mode = 0.0f;
    // The last guard: whatever wrote the fields, the running reverb takes
    // them only in their range.
    reverb.damp = ReverbSettingInRange(LoadSetting(reverbDamp)) * 0.4f;
    reverb.roomSize = ReverbSettingInRange(LoadSetting(reverbSize)) * 0.28f + 0.7f;
    reverb.Update();
}

KSampleZone* KInstrument::OpenZone(const wchar_t* path, KSharedStream* stream, int64_t baseOffset) const {
    KSampleZone* zone = new (std::nothrow) KSampleZone(path, readBuffer, stream, baseOffset);
    if (zone != nullptr && !zone->isOpen) {
        delete zone;
        zone = nullptr;
    }
    return zone;
}

int KInstrument::InsertZone(KSampleZone* zone) {
    // Published whole: a note sees no zone or all of it. The coefficients are
    // worked out inside the edit, at the rate no change can pass meanwhile.
    KStructureEdit edit(gate);
    for (int slot = 0; slot < kZones; ++slot) {
        if (zones[slot] != nullptr) continue;
        zone->UpdateCoefficients(sampleRate);
        PublishShared(zones[slot], zone);
        ++zoneCount;
        return slot;
    }
    delete zone;
    return -1;
}

int KInstrument::AddZone(const wchar_t* path, uint8_t rootKey, int keyLow, int velocityHigh, int keyHigh,
                         int velocityLow, int layer, KSharedStream* stream, int64_t baseOffset) {
    if (zoneCount >= kZones) return -1;
    if (keyHigh < keyLow || velocityHigh < velocityLow || velocityLow <= 0) return -1;
    KSampleZone* zone = OpenZone(path, stream, baseOffset);
    if (zone == nullptr) return -1;
    zone->keyLow = keyLow;
    zone->velocityHigh = velocityHigh;
    zone->keyHigh = keyHigh;
    zone->velocityLow = velocityLow;
    zone->rootKey = rootKey;
    zone->layer = layer;
    zone->FillPreload();
    return InsertZone(zone);
}

bool KInstrument::IsZonePlaying(int slot) const {
    if (slot < 0 || slot >= kZones || zones[slot] == nullptr) return false;
    for (const KVoice& v : voices)
        if (v.MayPlay(zones[slot])) return true;
    return false;
}

bool KInstrument::DeleteZone(int slot) {
    if (slot < 0 || slot >= kZones) return false;
    KSampleZone* zone;
    {
        KStructureEdit edit(gate);
        zone = zones[slot];
        if (zone == nullptr) return false;
        // Decided while new notes still find the zone: refused when a voice
        // plays it or a note started on it since the count was read, so a
        // refused delete hides nothing. Once decided, a note that finds it
        // plays nothing (StartVoice).
        const uint32_t seen = zone->StartsSoFar();
        if (IsZonePlaying(slot) || !zone->Withdraw(seen)) return false;
        PublishShared(zones[slot], static_cast<KSampleZone*>(nullptr));
        --zoneCount;
        // The blocks that found it, the last block of a voice that played it
        // and a refill that took it from such a voice have left.
        if (gate != nullptr) gate->WaitForReaders();
        FreeRetiredPreloads();
    }
    delete zone;
    return true;
}

bool KInstrument::RefillPreload(int slot) {
    if (slot < 0 || slot >= kZones) return false;
    KStructureEdit edit(gate);
    KSampleZone* zone = zones[slot];
    if (zone == nullptr) return false;
    float* replaced = zone->ReplacePreload();
    if (replaced == nullptr) return false;
    retiredPreloads_.push_back(replaced);
    FreeRetiredPreloads();
    return true;
}

void KInstrument::FreeRetiredPreloads() {
    if (retiredPreloads_.empty()) return;
    // No note starts on a replaced preload once the blocks that could still
    // find it in its zone have ended.
    if (gate != nullptr) gate->WaitForReaders();
    const auto read = [this](const float* preload) {
        for (const KVoice& v : voices)
            if (v.MayRead(preload)) return true;
        return false;
    };
    const auto unread = std::stable_partition(retiredPreloads_.begin(), retiredPreloads_.end(), read);
    if (unread == retiredPreloads_.end()) return;
    // A block may have rendered a note's last frames from one of them after
    // the wait above, ending it with a store nothing orders: it has left too.
    if (gate != nullptr) gate->WaitForReaders();
    for (auto p = unread; p != retiredPreloads_.end(); ++p) KSampleZone::FreePreload(*p);
    retiredPreloads_.erase(unread, retiredPreloads_.end());
}

KSampleZone* KInstrument::NextZoneForNoteOn(int key, int velocity) {
    while (zoneCursor_ < kZones) {
        KSampleZone* z = LoadShared(zones[zoneCursor_++]);
        // A zone whose sample is missing never sounds.
        if (z != nullptr && !z->IsMissing() && !z->Withdrawn() && !z->releaseTrigger && z->keyLow <= key &&
            key <= z->keyHigh && z->velocityLow <= velocity && velocity <= z->velocityHigh &&
            (playAllLayers || z->layer == currentLayer))
            return z;
    }
    zoneCursor_ = 0;
    return nullptr;
}

KSampleZone* KInstrument::NextReleaseZone(int key) {
    while (releaseCursor_ < kZones) {
        KSampleZone* z = LoadShared(zones[releaseCursor_++]);
        if (z != nullptr && !z->IsMissing() && !z->Withdrawn() && z->releaseTrigger && z->keyLow <= key &&
            key <= z->keyHigh && (playAllLayers || z->layer == currentLayer))
            return z;
    }
    releaseCursor_ = 0;
    return nullptr;
}

KVoice* KInstrument::NextVoiceInGroup(int group) {
    // Does not advance past the voice it returns: the caller releases it,
    // which takes it out of the next answer.
    while (groupCursor_ < kVoices) {
        KVoice& v = voices[groupCursor_];
        const KSampleZone* z = v.zone.load(std::memory_order_relaxed);
        if (v.active.load(std::memory_order_relaxed) && !v.released.load(std::memory_order_relaxed) && z != nullptr &&
            z->exclusiveGroup == group)
            return &v;
        ++groupCursor_;
    }
    groupCursor_ = 0;
    return nullptr;
}

KVoice* KInstrument::NextVoiceForNoteOff(int key) {
    while (noteOffCursor_ < kVoices) {
        KVoice& v = voices[noteOffCursor_++];
        const KSampleZone* z = v.zone.load(std::memory_order_relaxed);
        // By the key that started it and the loop mode it plays: the zone's
        // root key and loop mode may have been edited since.
        if (v.active.load(std::memory_order_relaxed) && !v.released.load(std::memory_order_relaxed) && z != nullptr &&
            !z->releaseTrigger && v.Range().loopMode != kOneShot && v.key == key)
            return &v;
    }
    noteOffCursor_ = 0;
    return nullptr;
}

KVoice* KInstrument::ChooseVoice(uint32_t now) {
    for (KVoice& v : voices)
        if (!v.active.load(std::memory_order_relaxed)) return &v;
    // Steal the oldest; ages in unsigned arithmetic stay right across the
    // timer's wrap. Ties go to the lowest-numbered voice.
    KVoice* oldest = &voices[0];
    uint32_t oldestAge = now - voices[0].startTime;
    for (KVoice& v : voices) {
        const uint32_t age = now - v.startTime;
        if (age > oldestAge) {
            oldest = &v;
            oldestAge = age;
        }
    }
    oldest->active.store(0, std::memory_order_relaxed);
    return oldest;
}

void KInstrument::StartVoice(KSampleZone* zone, int key, int velocity) {
    const uint32_t now = MilliTime();
    KVoice* v = ChooseVoice(now);
    v->startTime = now;
    v->key = key;
    v->Start(&bendRatio, zone, sampleRate, diskEvent, key - zone->rootKey, static_cast<uint8_t>(velocity));
    // Counted once started, so a delete that has not seen the count sees the
    // voice; a delete decided in between takes the note back unheard.
    if (!zone->CountStart()) v->active.store(0, std::memory_order_relaxed);
}

void KInstrument::NoteOn(int key, int velocity) {
    while (KSampleZone* z = NextZoneForNoteOn(key, velocity)) {
        if (z->exclusiveGroup >= 1)
            while (KVoice* v = NextVoiceInGroup(z->exclusiveGroup)) v->released.store(1, std::memory_order_relaxed);
        StartVoice(z, key, velocity);
    }
}

void KInstrument::NoteOff(int key, int velocity) {
    // A pedal the instrument no longer obeys holds nothing.
    const bool pedalHolds = pedalDown.load(std::memory_order_relaxed) && sustainPedalOn;
    while (KVoice* v = NextVoiceForNoteOff(key)) {
        if (!pedalHolds) v->released.store(1, std::memory_order_relaxed);
        else v->heldByPedal = 1;
    }
    while (KSampleZone* z = NextReleaseZone(key)) StartVoice(z, key, velocity == 0 ? 100 : velocity);
}

void KInstrument::LiftPedal() {
    pedalDown.store(0, std::memory_order_relaxed);
    for (KVoice& v : voices)
        if (v.active.load(std::memory_order_relaxed) && v.heldByPedal) v.released.store(1, std::memory_order_relaxed);
}

void KInstrument::Panic() {
    pedalDown.store(0, std::memory_order_relaxed);
    for (KVoice& v : voices)
        if (v.active.load(std::memory_order_acquire)) v.released.store(1, std::memory_order_release);
}

void KInstrument::MarkZoneStale(int slot, uint32_t which) {
    if (slot < 0 || slot >= kZones || which == 0) return;
    KSampleZone* zone = LoadShared(zones[slot]);
    if (zone == nullptr) return;
    // Zone, slot, instrument: whoever sees a later mark sees the earlier
    // ones, and the fields written before them. Marks the zone had not had
    // taken yet: their writer marks (or marked) the slot and the instrument,
    // and the audio thread takes ours with them.
    if (zone->MarkStale(which) != 0) return;
    staleSlots_[slot / 32].fetch_or(1u << (slot % 32), std::memory_order_release);
    stale_.fetch_or(kZonesStale, std::memory_order_release);
}

void KInstrument::RefreshStaleCoefficients() {
    if (stale_.load(std::memory_order_relaxed) == 0) return;
    const uint32_t which = stale_.exchange(0, std::memory_order_acquire);
    if (which & kGainsStale) UpdateGainTargets();
    if (which & kReverbStale) ResetReverb();
    if (!(which & kZonesStale)) return;
    for (int word = 0; word < kZones / 32; ++word) {
        if (staleSlots_[word].load(std::memory_order_relaxed) == 0) continue;
        for (uint32_t bits = staleSlots_[word].exchange(0, std::memory_order_acquire); bits != 0; bits &= bits - 1) {
            KSampleZone* zone = LoadShared(zones[word * 32 + __builtin_ctz(bits)]);
            if (zone == nullptr) continue;
            const uint32_t coefficients = zone->TakeStale();
            if (coefficients != 0) zone->UpdateCoefficients(sampleRate, coefficients);
        }
    }
}

void KInstrument::UpdateGainTargets() {
    const double v = LoadSetting(volume), e = LoadSetting(expression), p = LoadSetting(pan);
    if (p <= 50.0) {
        targetGainLeft = static_cast<float>(v * e);
        targetGainRight = static_cast<float>(e * v * (p / 50.0));
    } else {
        targetGainLeft = static_cast<float>((100.0 - p) / 50.0 * e * v);
        targetGainRight = static_cast<float>(e * v);
    }
}

int KInstrument::RenderVoices(float* left, float* right, int frames) {
    // The sounding voices a group at a time, in pool order, so each frame
    // still sums its voices in pool order.
    constexpr int kMaxLanes = KVoiceLanes::kMaxLanes;
    const int width = KVoiceLanes::Width();
    float* laneLeft = laneStorage_ + (8 - reinterpret_cast<uintptr_t>(laneStorage_) / sizeof(float) % 8) % 8;
    float* laneRight = laneLeft + kMaxLanes * kStretch;
    KVoice* sounding[kVoices + kMaxLanes] = {};
    int count = 0;
    for (KVoice& v : voices)
        if (v.active.load(std::memory_order_relaxed)) sounding[count++] = &v;
    int last = 0;
    for (int first = 0; first < count; first += width) {
        // The next group's samples on their way while this one renders: each
        // voice's stream starts cold.
        for (int next = first + width; next < first + 2 * width && next < count; ++next) sounding[next]->PrefetchAhead();
        KVoice* const* lanes = sounding + first;
        int counts[kMaxLanes];
        KVoiceLanes::Render(lanes, &filterTable_, streamWait, laneLeft, laneRight, frames, counts);
        KVoiceLanes::Mix(laneLeft, counts, left, frames);
        KVoiceLanes::Mix(laneRight, counts, right, frames);
        // Counted when it sounded in the last frame, ended there or not.
        for (int lane = 0; lane < width && first + lane < count; ++lane) last += counts[lane] == frames ? 1 : 0;
    }
    return last;
}

void KInstrument::RenderBlock(float* left, float* right, int frames) {
    // The pedal option switched off while the pedal was down.
    if (!sustainPedalOn && pedalDown.load(std::memory_order_relaxed)) LiftPedal();
    std::fill(left, left + frames, 0.0f);
    std::fill(right, right + frames, 0.0f);
    int sounding = 0;
    for (int done = 0; done < frames; done += kStretch) {
        const int n = std::min(kStretch, frames - done);
        sounding = RenderVoices(left + done, right + done, n);
    }
    activeVoices.store(sounding, std::memory_order_relaxed);

    int f = 0;
    // While the gains rest on their targets they are constants.
    if (gainLeft == targetGainLeft && gainRight == targetGainRight) {
        const __m128 l = _mm_set1_ps(gainLeft), r = _mm_set1_ps(gainRight);
        for (; f + 4 <= frames; f += 4) {
            _mm_storeu_ps(left + f, _mm_mul_ps(_mm_loadu_ps(left + f), l));
            _mm_storeu_ps(right + f, _mm_mul_ps(_mm_loadu_ps(right + f), r));
        }
    }
    for (; f < frames; ++f) {
        Ramp(gainLeft, targetGainLeft);
        Ramp(gainRight, targetGainRight);
        left[f] *= gainLeft;
        right[f] *= gainRight;
    }
    // A send that is no number would silence the instrument's pair for good.
    const double send = reverbSend;
    if (!reverbOn || !std::isfinite(send)) return;

    for (int done = 0; done < frames; done += kStretch) {
        const int n = std::min(kStretch, frames - done);
        float wetLeft[kStretch], wetRight[kStretch];
        reverb.ProcessBlock(left + done, right + done, wetLeft, wetRight, n);
        // Added in double, rounded once, as frame by frame: two frames at a
        // time.
        const __m128d sendGain = _mm_set1_pd(send);
        const auto two = [](const float* p) {
            return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
        };
        const auto mix = [&](float* dry, const float* wet) {
            const __m128d sum = _mm_add_pd(two(dry), _mm_mul_pd(two(wet), sendGain));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dry), _mm_castps_si128(_mm_cvtpd_ps(sum)));
        };
        int i = 0;
        for (; i + 2 <= n; i += 2) {
            mix(left + done + i, wetLeft + i);
            mix(right + done + i, wetRight + i);
        }
        for (; i < n; ++i) {
            left[done + i] = static_cast<float>(left[done + i] + wetLeft[i] * send);
            right[done + i] = static_cast<float>(right[done + i] + wetRight[i] * send);
        }
    }
}
