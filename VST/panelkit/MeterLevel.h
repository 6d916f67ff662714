// The level a meter shows, written by two threads: the one that raises it
// with a peak and the meter timer's, which holds a fresh peak one tick and
// then lets it fall. No lock: the timer changes the level only from what it
// read (compare-exchange), so a peak stored meanwhile stays; the peak marks
// itself fresh before it stores the level, so a tick that reads the new
// level also finds it fresh and holds it.
#pragma once

#include <atomic>

// Any thread. Taken only when floorDb <= dB <= 0 and not below the level
// shown; true when taken.
inline bool RaiseMeterLevel(std::atomic<float>& levelDb, std::atomic<bool>& fresh, float floorDb, float dB) {
    if (!(dB >= floorDb && dB <= 0.0f && dB >= levelDb.load(std::memory_order_relaxed))) return false;
    fresh.store(true, std::memory_order_relaxed);
    levelDb.store(dB, std::memory_order_release);
    return true;
}

// The meter timer's thread, once a tick: a fresh peak is held (its mark
// taken), else the level falls by decayDb; at or below the floor, or not a
// number, it rests on the floor. True when the meter shows something new.
inline bool LetMeterLevelFall(std::atomic<float>& levelDb, std::atomic<bool>& fresh, float floorDb, float decayDb) {
    float seen = levelDb.load(std::memory_order_acquire);
    if (floorDb < seen) {
        if (!fresh.exchange(false, std::memory_order_relaxed))
            levelDb.compare_exchange_strong(seen, seen - decayDb, std::memory_order_relaxed);
        return true;
    }
    if (!(seen == floorDb)) levelDb.compare_exchange_strong(seen, floorDb, std::memory_order_relaxed);
    return false;
}
