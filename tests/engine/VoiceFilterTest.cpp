// The voice's low-pass as the engine plays it: each channel of a stereo
// sample filtered on its own (a silent channel stays silent, the other plays
// as it would alone), and the cutoff heard where the cutoff curve and the
// cookbook low-pass put it, measured on sine tones through the engine.
#include "Engine.h"
#include "Tables.h"

#include "TempFolder.h"
#include "WavWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

const double kPi = std::acos(-1.0);
constexpr int kAmplitude = 16384; // 0.5 of full scale
constexpr int kBlock = 512;

struct Heard {
    std::vector<float> left, right;
};

enum class Sound { Mono, LeftOnly, RightOnly };

// A sine tone of 0.5 at `hz`, written at `rate`: as a mono sample, or as a
// stereo one with the other channel silent.
Bytes Tone(Sound sound, double hz, int rate, int frames) {
    const int channels = sound == Sound::Mono ? 1 : 2;
    const int silent = sound == Sound::LeftOnly ? 1 : sound == Sound::RightOnly ? 0 : -1;
    return WavWriter(channels, 16, rate).Generate(frames, [&](int64_t i, int c) {
        return c == silent ? 0 : static_cast<int32_t>(std::lround(kAmplitude * std::sin(2.0 * kPi * hz * i / rate)));
    }).Build();
}

// The sample played at its root key and full velocity by an engine at its
// own rate (so unresampled), with the zone's filter at this cutoff position
// and resonance and everything else at the defaults; pair 0's frames after
// the first `skip`.
Heard Play(const Bytes& wav, int rate, float cutoff, float resonance, int frames, int skip) {
    TempFolder folder;
    const std::wstring path = folder.File(L"tone.wav");
    EXPECT_TRUE(WriteBytes(path, wav));
    KSamplerEngine engine;
    engine.SetSampleRate(rate);
    const int slot = engine.AddInstrument(0, 0);
    KInstrument& in = *engine.instruments[slot];
    EXPECT_GE(in.AddZone(path.c_str(), 60, 0, 127, 127, 1, 1, nullptr, 0), 0);
    KSampleZone& z = *in.zones[0];
    z.cutoff = cutoff;
    z.resonance = resonance;
    engine.UpdateGains();
    engine.events.events[engine.events.count++] = KMidiEvent{0x90, 60, 127, 0};

    Heard heard;
    std::vector<float> out(8 * kBlock);
    float* o[8];
    for (int i = 0; i < 8; ++i) o[i] = out.data() + kBlock * i;
    for (int done = 0; done < skip + frames; done += kBlock) {
        std::fill(out.begin(), out.end(), 0.0f);
        EXPECT_TRUE(engine.Process(o, kBlock));
        engine.events.count = 0;
        for (int f = 0; f < kBlock; ++f) {
            if (done + f < skip || done + f >= skip + frames) continue;
            heard.left.push_back(o[0][f]);
            heard.right.push_back(o[1][f]);
        }
    }
    return heard;
}

double Rms(const std::vector<float>& x) {
    double sum = 0.0;
    for (float s : x) sum += static_cast<double>(s) * s;
    return std::sqrt(sum / static_cast<double>(x.size()));
}

// The amplitude of the sine at `hz` in x (a least-squares fit of its sine
// and cosine, whatever its phase and however many periods x spans).
double AmplitudeAt(const std::vector<float>& x, double hz, int rate) {
    double ss = 0, cc = 0, sc = 0, xs = 0, xc = 0;
    for (size_t n = 0; n < x.size(); ++n) {
        const double s = std::sin(2.0 * kPi * hz * n / rate), c = std::cos(2.0 * kPi * hz * n / rate);
        ss += s * s;
        cc += c * c;
        sc += s * c;
        xs += x[n] * s;
        xc += x[n] * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;
    return std::hypot(a, b);
}

const char* SideName(Sound s) { return s == Sound::LeftOnly ? "left only" : "right only"; }

// Every frequency, cutoff and resonance: the silent channel stays silent,
// and the sounding one plays exactly as the same tone as a mono sample
// plays on that side.
TEST(VoiceFilter, EachChannelOfAStereoSampleIsFilteredOnItsOwn) {
    BuildLookupTables();
    constexpr int kRate = 44100, kFrames = 8192, kSkip = 2048;
    for (double hz : {100.0, 1000.0, 5000.0, 12000.0}) {
        const Bytes mono = Tone(Sound::Mono, hz, kRate, kSkip + kFrames + 100);
        for (Sound side : {Sound::LeftOnly, Sound::RightOnly}) {
            const Bytes stereo = Tone(side, hz, kRate, kSkip + kFrames + 100);
            for (float cutoff : {100.0f, 75.0f, 50.0f, 25.0f}) {
                for (float q : {0.7071f, 1.0f, 4.0f}) {
                    const Heard alone = Play(mono, kRate, cutoff, q, kFrames, kSkip);
                    const Heard heard = Play(stereo, kRate, cutoff, q, kFrames, kSkip);
                    const bool left = side == Sound::LeftOnly;
                    const std::vector<float>& sounding = left ? heard.left : heard.right;
                    const std::vector<float>& silent = left ? heard.right : heard.left;
                    const std::vector<float>& reference = left ? alone.left : alone.right;
                    const std::string where = std::string(SideName(side)) + ", " + std::to_string(hz) +
                                              " Hz, cutoff " + std::to_string(cutoff) + ", Q " + std::to_string(q);
                    EXPECT_LE(Rms(silent), 1e-6 * Rms(reference))
                        << where << ": the silent side at rms " << Rms(silent) << ", the other at "
                        << Rms(sounding) << " (as a mono sample: " << Rms(reference) << ")";
                    float worst = 0.0f;
                    for (size_t i = 0; i < sounding.size(); ++i)
                        worst = std::max(worst, std::fabs(sounding[i] - reference[i]));
                    EXPECT_EQ(worst, 0.0f) << where << ": the sounding side against the mono sample's";
                }
            }
        }
    }
}

// The gain of the engine's voice for a sine at `hz`.
double GainAt(double hz, int rate, float cutoff, float q) {
    constexpr int kFrames = 8192, kSkip = 4096;
    const Heard heard = Play(Tone(Sound::Mono, hz, rate, kSkip + kFrames + 100), rate, cutoff, q, kFrames, kSkip);
    return AmplitudeAt(heard.left, hz, rate) / (kAmplitude / 32768.0);
}

// A sweep of cutoff positions at both common rates: with Q at 1/sqrt(2) the
// cookbook low-pass is 3 dB down exactly at its cutoff, the curve's entry
// for the position. Measured on a mono sample (whose two channels once went
// through one filter, which doubled every cutoff).
TEST(VoiceFilter, TheCutoffHeardIsTheCurvesCutoff) {
    BuildLookupTables();
    const double halfPower = 1.0 / std::sqrt(2.0);
    for (int rate : {44100, 48000}) {
        for (float position : {10.0f, 20.0f, 30.0f, 40.0f, 50.0f, 60.0f, 70.0f, 80.0f}) {
            const double curve = CutoffCurveHz(CutoffCurveIndex(position));
            // Gain falls with frequency: bisect for half power.
            double low = curve / 4, high = std::min(4 * curve, 0.45 * rate);
            for (int i = 0; i < 16; ++i) {
                const double middle = std::sqrt(low * high);
                (GainAt(middle, rate, position, 0.70710678f) > halfPower ? low : high) = middle;
            }
            const double measured = std::sqrt(low * high);
            EXPECT_NEAR(measured / curve, 1.0, 0.005)
                << "position " << position << " at " << rate << " Hz: -3 dB at " << measured << " Hz, the curve's "
                << curve << " Hz";
        }
    }
}

} // namespace
