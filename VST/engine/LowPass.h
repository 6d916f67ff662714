// The voice's resonant low-pass: the Audio EQ Cookbook biquad, one per voice,
// its coefficients shared by the two channels, each channel with its own
// state (one state for both would mix them and double the cutoff).
#pragma once

#include <cstdint>
#include <cstring>

struct KLowPass {
    // The last two inputs and outputs of one channel.
    struct Channel {
        float y1 = 0.0f;
        float y2 = 0.0f;
        float x1 = 0.0f;
        float x2 = 0.0f;
    };

    // New coefficients; the state is kept so a sweeping cutoff does not click.
    void SetCutoff(float frequency, int sampleRate, float q);
    // One sample of a channel through that channel's state.
    float Process(float x, Channel& state) const;
    void Reset();

    float b0 = 0.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
    Channel left;
    Channel right;
};

// Inline: it runs twice per voice and frame.
inline float KLowPass::Process(float x, Channel& state) const {
    // Zero or denormal: denormals cost the FPU dearly when they circulate.
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    if ((bits & 0x7F800000u) == 0) x = 0.0f;
    const float y = b0 * x + b1 * state.x1 + b2 * state.x2 - a1 * state.y1 - a2 * state.y2;
    state.x2 = state.x1;
    state.x1 = x;
    state.y2 = state.y1;
    state.y1 = y;
    return y;
}
