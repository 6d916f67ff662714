// A disk thread slower than any render that does not wait for it: each of
// its passes first waits for the test to open it, then a little more.
#pragma once

#include "Engine.h"

#include <atomic>
#include <chrono>
#include <thread>

// Declared before the engine it slows, which may end while it is held.
struct SlowDisk {
    void Attach(KSamplerEngine& e, int sleepMicroseconds) {
        engine = &e;
        pause = sleepMicroseconds;
        e.diskBeginCallback = [](void* user, int) {
            auto* disk = static_cast<SlowDisk*>(user);
            while (!disk->open.load() && !disk->engine->quitRequested.load()) std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::microseconds(disk->pause));
        };
        e.diskEndCallback = nullptr;
        e.callbackUser = this;
    }
    std::atomic<bool> open{true};
    KSamplerEngine* engine = nullptr;
    int pause = 0;
};
