// MIDI from the editor's thread (audition, key strip, faders) to the audio
// thread: a single-writer, single-reader ring, so neither side ever waits
// and no event is lost or half-copied. The host's own events arrive on the
// audio thread and go straight into the plug-in's queue.
// A full ring drops what ends no sound; an event that ends sound goes to
// the owed releases instead, which play right after everything the ring
// held. Until they have played the writer adds nothing more to the ring
// (only releases), so nothing it sends later plays before them. Each release
// the writer owes is counted; the reader, having played the releases it
// took, answers with the count it had seen, and the writer goes back to the
// ring once every one is answered.
#pragma once

#include "MidiQueue.h"
#include "ReleaseSet.h"

#include <atomic>
#include <cstdint>

class KMidiInbox {
public:
    static constexpr uint32_t kCapacity = KMidiQueue::kCapacity;

    // What one block was handed: ring events, then owed releases.
    struct Handover {
        int ring = 0, owed = 0;
        uint32_t owedSeen = 0;
    };

    // Editor thread. False when dropped.
    bool Push(const KMidiEvent& event) {
        const uint32_t owing = owing_.load(std::memory_order_relaxed);
        if (owing == answered_.load(std::memory_order_acquire)) {
            const uint32_t head = head_.load(std::memory_order_relaxed);
            if (head - tail_.load(std::memory_order_acquire) < kCapacity) {
                slots_[head % kCapacity] = event;
                head_.store(head + 1, std::memory_order_release);
                return true;
            }
        }
        if (!KRelease::EndsSound(event)) return false;
        owedCells_.Add(event);
        owing_.store(owing + 1, std::memory_order_release);
        return true;
    }

    // Audio thread: copies waiting events after the block's first `count`
    // (up to the block's capacity) without taking them; Take then removes
    // them once the block was rendered.
    Handover Peek(KMidiQueue& block) {
        Handover h;
        // Read before the ring: while releases are owed, the ring holds only
        // what came before them.
        h.owedSeen = owing_.load(std::memory_order_acquire);
        if (h.owedSeen != answered_.load(std::memory_order_relaxed)) owedCells_.TakeInto(owed_);
        const uint32_t tail = tail_.load(std::memory_order_relaxed);
        const uint32_t head = head_.load(std::memory_order_acquire);
        for (uint32_t i = tail; i != head && block.count < KMidiQueue::kCapacity; ++i, ++h.ring) {
            KMidiEvent event = slots_[i % kCapacity];
            if (static_cast<int32_t>(due_ - i) > 0) event.deltaFrames = 0;
            block.events[block.count++] = event;
        }
        if (tail + static_cast<uint32_t>(h.ring) == head) h.owed = owed_.CopyInto(block);
        return h;
    }
    void Take(const Handover& h) {
        tail_.fetch_add(static_cast<uint32_t>(h.ring), std::memory_order_release);
        owed_.Drop(h.owed);
        if (owed_.Count() == 0) answered_.store(h.owedSeen, std::memory_order_release);
    }
    // Audio thread, at a block of no frames: what waits now plays at the
    // next block's first frame.
    void DueAtNextBlock() { due_ = head_.load(std::memory_order_acquire); }

private:
    KMidiEvent slots_[kCapacity] = {};
    std::atomic<uint32_t> head_{0};
    std::atomic<uint32_t> tail_{0};
    uint32_t due_ = 0; // audio thread only: events before this one are due
    // Releases owed: the writer's cells and count, the reader's answer and
    // the releases it took and has not played yet.
    KOwedReleases owedCells_;
    std::atomic<uint32_t> owing_{0};
    std::atomic<uint32_t> answered_{0};
    KReleaseSet owed_;
};
