// How a render ahead of real time waits for the disk. A host that bounces a
// song renders faster than real time; there a voice that reaches a ring half
// the disk thread has not filled yet waits for it instead of playing
// silence, so the bounce equals a real-time render. Each block comes with a
// budget: the time all its waits together may take. An offline render's is
// unbounded, a real-time host's nothing, and a host that renders ahead
// without saying so may spend what it has in hand (see KHostLead). No wait
// takes longer than the patience: a disk that does not answer in time makes
// the render go on as in real time, and it is not waited for again until it
// has done some refill since. The disk thread never waits for anything the
// render could hold, so waiting cannot hang.
#pragma once

#include "Platform.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>

// The clock the waits (and a host's lead) are measured by, and how a wait
// lets time pass. Tests put in a clock of their own.
class KWaitClock {
public:
    virtual ~KWaitClock() = default;
    virtual uint32_t Now() = 0; // milliseconds; wraps
    virtual void Idle() = 0;    // between two looks at what is awaited
};

class KSystemWaitClock : public KWaitClock {
public:
    uint32_t Now() override { return MilliTime(); }
    void Idle() override { std::this_thread::yield(); }
};

class KStreamWait {
public:
    static constexpr uint32_t kPatienceMs = 3000;
    // The budget of an offline render: every wait may take the patience.
    static constexpr uint32_t kUnbounded = UINT32_MAX;

    // Audio thread, once per block: how long the block's waits may take in
    // all (0: no wait at all).
    void Allow(uint32_t budgetMs) {
        budget_ = budgetMs;
        blockStart_ = clock_->Now();
    }
    uint32_t Budget() const { return budget_; }

    // Before any render.
    void UseClock(KWaitClock* clock) { clock_ = clock != nullptr ? clock : &systemClock_; }
    uint32_t Now() { return clock_->Now(); }

    // Disk thread: a voice's refill is done.
    void Refilled() { filled_.fetch_add(1, std::memory_order_release); }

    // Audio thread: waits until ready() holds. False at once without a
    // budget, or once the budget or the patience is spent.
    template <typename Ready>
    bool Until(Ready ready) {
        if (budget_ == 0) return false;
        const uint32_t filled = filled_.load(std::memory_order_acquire);
        if (gaveUp_ && filled == filledAtGiveUp_) return false;
        const uint32_t since = clock_->Now();
        uint32_t limit = kPatienceMs;
        if (budget_ != kUnbounded) {
            const uint32_t spent = since - blockStart_;
            if (spent >= budget_) return false;
            limit = std::min(limit, budget_ - spent);
        }
        gaveUp_ = false;
        while (!ready()) {
            if (clock_->Now() - since >= limit) {
                // Only a disk that kept the whole patience waiting is given up.
                if (limit == kPatienceMs) {
                    gaveUp_ = true;
                    filledAtGiveUp_ = filled_.load(std::memory_order_acquire);
                }
                return false;
            }
            clock_->Idle();
        }
        return true;
    }

private:
    KSystemWaitClock systemClock_;
    KWaitClock* clock_ = &systemClock_;
    uint32_t budget_ = 0;
    uint32_t blockStart_ = 0;
    bool gaveUp_ = false;
    uint32_t filledAtGiveUp_ = 0;
    std::atomic<uint32_t> filled_{0};
};
