// The events that end sound (a note-off or a note-on of velocity 0, the
// sustain pedal's release, all-notes-off, all-sound-off), kept as what they
// leave to do rather than one by one: per channel, each key's note-off
// (with its velocity) and the three controllers. Among themselves their
// order does not matter, and no flood of them is too large: a queue that
// fills up with them hands them here, and they play at the first frame of
// the next block (see KMidiBacklog, KMidiInbox). Plain bytes, so a set can
// be copied; KOwedReleases is the same cells for two threads.
#pragma once

#include "MidiQueue.h"

#include <atomic>
#include <cstdint>

namespace KRelease {
constexpr int kChannels = 16;
constexpr int kKeys = 128;
constexpr int kPedalUp = kKeys, kAllNotesOff = kKeys + 1, kAllSoundOff = kKeys + 2;
constexpr int kSlots = kKeys + 3; // per channel

// The slot an event fills (channel * kSlots + slot), or -1: it ends no sound.
inline int CellOf(const KMidiEvent& e) {
    const int channel = e.status & 0x0F, kind = e.status & 0xF0;
    int slot = -1;
    if (kind == KMidi::kNoteOff || (kind == KMidi::kNoteOn && e.data2 == 0)) slot = e.data1 & 0x7F;
    if (kind == KMidi::kControlChange) {
        if (e.data1 == KMidi::kSustainPedal && e.data2 < 64) slot = kPedalUp;
        if (e.data1 == KMidi::kAllNotesOff) slot = kAllNotesOff;
        if (e.data1 == KMidi::kAllSoundOff) slot = kAllSoundOff;
    }
    return slot < 0 ? -1 : channel * kSlots + slot;
}
inline bool EndsSound(const KMidiEvent& e) { return CellOf(e) >= 0; }
// A cell holds 0 (nothing) or the event's second data byte + 1.
inline uint8_t CellValue(const KMidiEvent& e) { return static_cast<uint8_t>((e.data2 & 0x7F) + 1); }
inline KMidiEvent EventOf(int cell, uint8_t value) {
    const int channel = cell / kSlots, slot = cell % kSlots;
    const uint8_t data2 = static_cast<uint8_t>(value - 1);
    if (slot < kKeys) return KMidiEvent{static_cast<uint8_t>(KMidi::kNoteOff | channel), static_cast<uint8_t>(slot), data2, 0};
    const int controller = slot == kPedalUp ? KMidi::kSustainPedal : slot == kAllNotesOff ? KMidi::kAllNotesOff : KMidi::kAllSoundOff;
    return KMidiEvent{static_cast<uint8_t>(KMidi::kControlChange | channel), static_cast<uint8_t>(controller), data2, 0};
}
} // namespace KRelease

class KReleaseSet {
public:
    static constexpr int kCells = KRelease::kChannels * KRelease::kSlots;

    // False for an event that ends no sound. A later release of the same
    // key or controller takes the place of the one kept.
    bool Add(const KMidiEvent& e) {
        const int cell = KRelease::CellOf(e);
        if (cell < 0) return false;
        Put(cell, KRelease::CellValue(e));
        return true;
    }
    void Put(int cell, uint8_t value) {
        count_ += cells_[cell] == 0 ? 1 : 0;
        cells_[cell] = value;
    }
    int Count() const { return count_; }

    // Appends up to the block's room, at its first frame, channel by channel:
    // the notes, then the pedal, then the all-off controllers (which end
    // whatever the notes' releases started). Returns how many.
    int CopyInto(KMidiQueue& block) const {
        int copied = 0;
        for (int cell = 0; cell < kCells && copied < count_ && block.count < KMidiQueue::kCapacity; ++cell) {
            if (cells_[cell] == 0) continue;
            block.events[block.count++] = KRelease::EventOf(cell, cells_[cell]);
            ++copied;
        }
        return copied;
    }
    // Forgets the first `n` that CopyInto gives.
    void Drop(int n) {
        for (int cell = 0; cell < kCells && n > 0; ++cell) {
            if (cells_[cell] == 0) continue;
            cells_[cell] = 0;
            --count_;
            --n;
        }
    }

private:
    uint8_t cells_[kCells] = {};
    int count_ = 0;
};

// The cells of a release set written by one thread and taken by another.
class KOwedReleases {
public:
    void Add(const KMidiEvent& e) {
        const int cell = KRelease::CellOf(e);
        if (cell >= 0) cells_[cell].store(KRelease::CellValue(e), std::memory_order_relaxed);
    }
    // Moves every cell into `to`.
    void TakeInto(KReleaseSet& to) {
        for (int cell = 0; cell < KReleaseSet::kCells; ++cell)
            if (const uint8_t value = cells_[cell].exchange(0, std::memory_order_relaxed)) to.Put(cell, value);
    }

private:
    std::atomic<uint8_t> cells_[KReleaseSet::kCells] = {};
};
