// A clock that moves only when a test moves it or a voice waits on it, and an
// engine's disk thread held to it: a refill asked for at one moment of this
// time is done, with every other one asked for by then, a set time later.
// The test's render and the disk thus meet at the same moments of this time
// however fast the machine runs, so a test can measure host buffers in it.
// Declared before the engine it drives; one render thread moves it.
#pragma once

#include "Engine.h"
#include "StreamWait.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class VirtualTime : public KWaitClock {
public:
    // Every disk pass of the engine takes passMs of this time from when the
    // first refill it serves was asked for.
    void Attach(KSamplerEngine& engine, uint32_t passMs) {
        engine_ = &engine;
        passMs_ = passMs;
        engine.diskBeginCallback = [](void* user, int) { static_cast<VirtualTime*>(user)->AtGate(); };
        engine.diskEndCallback = [](void* user, int) { static_cast<VirtualTime*>(user)->PassEnded(); };
        engine.callbackUser = this;
        engine.streamWait.UseClock(this);
    }

    uint32_t Now() override {
        std::lock_guard<std::mutex> lock(mutex_);
        return now_;
    }
    // A waiting voice lets a millisecond pass.
    void Idle() override { Advance(1); }

    void Advance(uint32_t ms) { AdvanceTo(Now() + ms); }
    // Moves the time on to `t`, letting every disk pass that falls due on the
    // way do its refills at its moment.
    void AdvanceTo(uint32_t t) {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (!scheduled_ && RefillAskedFor()) {
                scheduled_ = true;
                due_ = now_ + passMs_;
            }
            if (!scheduled_ || static_cast<int32_t>(t - due_) < 0) break;
            if (static_cast<int32_t>(due_ - now_) > 0) now_ = due_;
            // A refill asked for has raised the disk event: the disk thread
            // comes to the gate.
            changed_.wait(lock, [&] { return atGate_; });
            granted_ = true;
            const int ended = passesEnded_;
            changed_.notify_all();
            changed_.wait(lock, [&] { return passesEnded_ != ended; });
            scheduled_ = false;
        }
        if (static_cast<int32_t>(t - now_) > 0) now_ = t;
    }

private:
    // What the disk thread would serve now.
    bool RefillAskedFor() const {
        for (const KInstrument* in : engine_->instruments)
            if (in != nullptr)
                for (const KVoice& v : in->voices)
                    if (v.active.load() && v.refillRequested.load()) return true;
        return false;
    }
    // Disk thread, before each pass: waits until the time lets it run.
    void AtGate() {
        std::unique_lock<std::mutex> lock(mutex_);
        atGate_ = true;
        changed_.notify_all();
        while (!granted_ && !engine_->quitRequested.load()) changed_.wait_for(lock, std::chrono::milliseconds(5));
        granted_ = false;
        atGate_ = false;
    }
    void PassEnded() {
        std::lock_guard<std::mutex> lock(mutex_);
        ++passesEnded_;
        changed_.notify_all();
    }

    KSamplerEngine* engine_ = nullptr;
    uint32_t passMs_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    uint32_t now_ = 1000;
    bool scheduled_ = false;
    uint32_t due_ = 0;
    bool atGate_ = false, granted_ = false;
    int passesEnded_ = 0;
};
