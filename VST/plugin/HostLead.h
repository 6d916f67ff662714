// How far ahead of real time a host that does not say what it is doing
// (process level 0) has rendered: the audio it has had rendered, less the
// wall time since it began. The host has at least that much in hand (its
// playback cannot have begun before its first block), so the voices may
// spend it waiting for the disk without the host's buffer running dry.
// A real-time host's own double buffering shows as a lead of a block or
// two, and the host needs time of its own after each block: the first
// quarter of a second of any lead is never spent.
// What a host rendered before a pause, a transport stop or a jump may have
// been thrown away: each starts the count again, as does falling behind
// real time. Wall time is counted a thousandth long, so that a sound card
// whose clock runs faster than ours piles up no lead over hours of play.
// Audio thread only; no allocation.
#pragma once

#include <cmath>
#include <cstdint>

class KHostLead {
public:
    static constexpr int64_t kUnspentMs = 250;
    // A host idle between blocks for longer than its last block lasts, by
    // more than its scheduling jitter, has paused.
    static constexpr int64_t kPauseMs = 50;

    // What the host tells of its transport with a block.
    struct Transport {
        bool known = false; // it tells anything at all
        bool playing = false;
        bool changed = false; // it says the transport changed
        double position = 0.0; // song position of the block's first frame
    };

    // A block of `frames` at `rate` arrives at `nowMs` (a millisecond clock
    // that may wrap). Returns how long the block's waits may take in all.
    uint32_t Arrived(int frames, int rate, uint32_t nowMs, const Transport& transport) {
        bool restart = !started_ || rate != rate_;
        if (!restart) {
            const int64_t idleMs = static_cast<uint32_t>(nowMs - doneMs_);
            restart = idleMs * rate_ > int64_t{lastFrames_} * 1000 + kPauseMs * rate_;
        }
        if (transport.known && !restart) {
            restart = transport.changed || transport.playing != playing_ ||
                      (transport.playing && std::fabs(transport.position - nextPosition_) > 0.5);
        }
        playing_ = transport.known && transport.playing;
        nextPosition_ = transport.position + frames;
        lastFrames_ = frames;
        if (restart) {
            started_ = true;
            rate_ = rate;
            Begin(nowMs);
            return 0;
        }
        const int64_t elapsedMs = static_cast<uint32_t>(nowMs - originMs_);
        const int64_t leadMs = rendered_ * 1000 / rate_ - elapsedMs - elapsedMs / 1000;
        if (leadMs <= 0) {
            // Behind: whatever it had is played.
            Begin(nowMs);
            return 0;
        }
        return leadMs > kUnspentMs ? static_cast<uint32_t>(leadMs - kUnspentMs) : 0;
    }

    // The block that arrived last is rendered, at `nowMs`.
    void Done(uint32_t nowMs) {
        rendered_ += lastFrames_;
        doneMs_ = nowMs;
    }

    // The host stopped in a way its blocks do not show.
    void Restart() { started_ = false; }

private:
    void Begin(uint32_t nowMs) {
        originMs_ = nowMs;
        rendered_ = 0;
    }

    bool started_ = false;
    int rate_ = 0;
    uint32_t originMs_ = 0;
    int64_t rendered_ = 0; // frames rendered since originMs_
    uint32_t doneMs_ = 0;
    int lastFrames_ = 0;
    bool playing_ = false;
    double nextPosition_ = 0.0;
};
