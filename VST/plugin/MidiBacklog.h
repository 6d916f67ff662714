// The host's MIDI waiting for the next block: up to 512 events in the order
// they came, handed to the engine's 512-event block once per block. A host
// may hand over far more at once (a standalone host gathers thousands while
// its audio is stopped; events pile up over blocks of no frames): the 513th
// event that ends no sound is dropped, but none that ends sound ever is.
// When the queue is full, the events at its head that end sound move to
// the owed releases (KReleaseSet), which play before everything queued at
// the next block's first frame; failing that, an event that ends sound
// takes the place of the latest one that does not. So no note-off plays
// before its own note-on, and none is lost. Audio thread only (the host's
// effProcessEvents and process calls); no allocation.
#pragma once

#include "MidiQueue.h"
#include "ReleaseSet.h"

#include <cstring>

class KMidiBacklog : public KMidiQueue {
public:
    KMidiBacklog() { count = 0; }

    // What one block was handed: owed releases, then queued events.
    struct Handover {
        int owed = 0, queued = 0;
    };

    // False when the event was dropped.
    bool Add(const KMidiEvent& e) {
        if (count == kCapacity) OweReleasingHead();
        if (count < kCapacity) {
            events[count++] = e;
            return true;
        }
        if (!KRelease::EndsSound(e)) return false;
        for (int i = count - 1; i >= 0; --i) {
            if (KRelease::EndsSound(events[i])) continue;
            std::memmove(events + i, events + i + 1, sizeof(KMidiEvent) * static_cast<size_t>(count - 1 - i));
            events[count - 1] = e;
            return true;
        }
        return false; // not reached: a full queue with no head of releases holds an ordinary event
    }

    // Fills the block with the owed releases, then queued events, as far as
    // it takes them; Take forgets them once the block was rendered.
    Handover CopyInto(KMidiQueue& block) const {
        Handover h;
        block.count = 0;
        h.owed = owed_.CopyInto(block);
        if (h.owed < owed_.Count()) return h;
        while (h.queued < count && block.count < kCapacity) block.events[block.count++] = events[h.queued++];
        return h;
    }
    void Take(const Handover& h) {
        owed_.Drop(h.owed);
        Remove(h.queued);
    }

    // At a block of no frames: what waits plays at the next block's first frame.
    void DueAtNextBlock() {
        for (int32_t i = 0; i < count; ++i) events[i].deltaFrames = 0;
    }

private:
    void OweReleasingHead() {
        int n = 0;
        while (n < count && owed_.Add(events[n])) ++n;
        Remove(n);
    }
    void Remove(int n) {
        if (n <= 0) return;
        std::memmove(events, events + n, sizeof(KMidiEvent) * static_cast<size_t>(count - n));
        count -= n;
    }

    KReleaseSet owed_;
};
