// A sampler plug-in over a tone in a folder of its own, rendered block by
// block as a host renders it: what the tests of saved state and of the
// sustain controls listen to.
#pragma once

#include "EffectBench.h"
#include "SamplerVST.h"
#include "TempFolder.h"
#include "WavWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class SoundRig {
public:
    static constexpr int kBlock = 512;
    static constexpr int kFrames = 20000; // shorter than a preload: no streaming

    // A mono tone at half of full scale: a sine, or a sawtooth (rich in
    // harmonics for the filter to take away).
    std::wstring Tone(const std::wstring& name, double hz, bool sawtooth) {
        const std::wstring path = folder.File(name);
        EXPECT_TRUE(WriteBytes(path, WavWriter(1, 16).Generate(kFrames, [&](int64_t i, int) {
            const double phase = std::fmod(static_cast<double>(i) * hz / 44100.0, 1.0);
            const double v = sawtooth ? 2.0 * phase - 1.0 : std::sin(6.283185307179586 * phase);
            return static_cast<int32_t>(16384.0 * v);
        }).Build()));
        return path;
    }

    // Opened, its chunk file in the rig's folder; its instrument in slot 0
    // (row 0) listens on MIDI channel 1.
    std::unique_ptr<KSamplerVST> Plugin() const {
        auto p = std::make_unique<KSamplerVST>(QuietHost);
        p->pluginFolder = folder.Path() + L"/";
        p->open();
        return p;
    }

    static KSampleZone* AddZone(KSamplerVST& p, const std::wstring& wav, int layer) {
        KInstrument& in = *p.engine.instruments[0];
        const int slot = in.AddZone(wav.c_str(), 60, 0, 127, 127, 1, layer, nullptr, 0);
        return slot >= 0 ? in.zones[slot] : nullptr;
    }

    // Queued for the next block, on channel 1.
    static void Midi(KSamplerVST& p, uint8_t status, uint8_t d1, uint8_t d2) {
        const uint8_t midi[3] = {status, d1, d2};
        p.QueueMidiEvent(midi, 0);
    }

    // The next blocks of all eight outputs, block after block.
    static std::vector<float> Render(KSamplerVST& p, int blocks) {
        std::vector<float> heard;
        for (int b = 0; b < blocks; ++b) {
            Outputs out(kBlock);
            p.processReplacing(nullptr, out.pointers, kBlock);
            for (const std::vector<float>& channel : out.data) heard.insert(heard.end(), channel.begin(), channel.end());
        }
        return heard;
    }

    // Output 0 of the next blocks.
    static std::vector<float> RenderLeft(KSamplerVST& p, int blocks) {
        std::vector<float> left;
        for (int b = 0; b < blocks; ++b) {
            Outputs out(kBlock);
            p.processReplacing(nullptr, out.pointers, kBlock);
            left.insert(left.end(), out.data[0].begin(), out.data[0].end());
        }
        return left;
    }

    static double Rms(const std::vector<float>& samples, size_t from) {
        double sum = 0.0;
        for (size_t i = from; i < samples.size(); ++i) sum += double(samples[i]) * samples[i];
        return std::sqrt(sum / double(samples.size() - from));
    }

    static std::vector<uint8_t> ChunkOf(KSamplerVST& p) {
        void* data = nullptr;
        const VstInt32 size = p.getChunk(&data, false);
        if (size <= 0 || data == nullptr) return {};
        return std::vector<uint8_t>(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    }

    TempFolder folder;
};
