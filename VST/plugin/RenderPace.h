// Whether the host renders faster than real time, judged from when its
// blocks arrive. Hosts that do not say what they are doing (process level 0,
// command-line renderers among them) may render as fast as they can; there
// the voices must wait for the disk as in an offline render, or streamed
// notes play with gaps. A host at real-time pace must never wait.
//
// Judged over windows of half a second of audio: a window whose audio
// arrived in under half its length in wall time is fast. Two fast windows in
// a row (a second of audio in under half a second) make the host unpaced, so
// a burst of blocks at a transport start does not; one window at real-time
// pace makes it paced again. Audio thread only; no allocation.
#pragma once

#include <cstdint>

class KRenderPace {
public:
    static constexpr int kWindowsPerSecond = 2;
    static constexpr int kFastWindowsNeeded = 2;
    // A fast window's audio arrived in under 1 / kSpeedUp of its own time.
    static constexpr int64_t kSpeedUp = 2;

    // A block of `frames` at `rate` arrives at `nowMs` (a millisecond clock
    // that may wrap). Returns whether the host renders unpaced.
    bool Arrived(int frames, int rate, uint32_t nowMs) {
        if (frames < 1 || rate < 1) return Unpaced();
        if (!started_ || rate != rate_) {
            started_ = true;
            rate_ = rate;
            fastWindows_ = 0;
            StartWindow(nowMs);
        } else if (windowFrames_ * kWindowsPerSecond >= rate_) {
            // The blocks counted so far arrived, and were played, between the
            // window's start and now.
            const int64_t elapsedMs = static_cast<uint32_t>(nowMs - windowStartMs_);
            const bool fast = elapsedMs * kSpeedUp * rate_ < windowFrames_ * 1000;
            fastWindows_ = fast ? (fastWindows_ < kFastWindowsNeeded ? fastWindows_ + 1 : fastWindows_) : 0;
            StartWindow(nowMs);
        }
        windowFrames_ += frames;
        return Unpaced();
    }

    bool Unpaced() const { return fastWindows_ >= kFastWindowsNeeded; }

private:
    void StartWindow(uint32_t nowMs) {
        windowStartMs_ = nowMs;
        windowFrames_ = 0;
    }

    bool started_ = false;
    int rate_ = 0;
    int fastWindows_ = 0;
    uint32_t windowStartMs_ = 0;
    int64_t windowFrames_ = 0;
};
