// Hosts that do not say what they are doing (process level 0), driven in
// the ways such hosts render, with a disk slower than real time: whatever
// the voices wait for the disk, the host's own buffer (the audio it has had
// rendered, less what it has played) never runs dry; a render that nobody
// listens to is held no slower than real time, and keeps its streamed notes
// whole where the disk keeps up. Everything runs on virtual time: the disk,
// the host's pace and its own work per block, so the figures do not depend
// on the machine.
#include "SamplerVST.h"

#include "EffectBench.h"
#include "TempFolder.h"
#include "VirtualTime.h"
#include "WavWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr int kBlock = 512;
constexpr double kBlockMs = kBlock * 1000.0 / kRate;
// The host's own work on a block: a twentieth of the block's time.
constexpr double kHostSpeedUp = 20.0;
// Streamed notes: each held this long, the next starting as it ends.
constexpr int64_t kNoteFrames = 3 * kRate;
constexpr int64_t kFirstNote = kRate / 10;

VstTimeInfo gTimeInfo = {};

VstIntPtr LevelZeroHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    if (opcode == audioMasterVersion) return 2400;
    if (opcode == audioMasterGetTime) return reinterpret_cast<VstIntPtr>(&gTimeInfo);
    return 0; // process level 0: unknown
}

struct Figures {
    double longestLiveBlockMs = 0.0;
    double leastInHandMs = 1e9; // the host's buffer at its lowest, as each block is done
    double mostBehindMs = -1e9; // an unpaced render's wall time less its audio's
    int64_t gapFrames = 0;      // silent frames inside held notes
};

// A host: it renders blocks, plays what it rendered from a moment on, and
// keeps track of its own buffer. Song positions are frames.
class Host {
public:
    Host(AEffect* effect, VirtualTime& time, bool reportsTransport)
        : e_(effect), time_(time), reportsTransport_(reportsTransport), out_(kBlock) {}

    // The transport starts at the song position (nothing plays yet).
    void Start() {
        running_ = true;
        changed_ = true;
    }
    // Renders blocks back to back until `frames` more are rendered.
    void RenderAhead(int64_t frames) {
        const int64_t until = position_ + frames;
        while (position_ < until) Block(true);
    }
    // Playback starts, from where the transport started.
    void StartPlaying() {
        playing_ = true;
        playStart_ = time_.Now();
    }
    // Keeps `lookaheadMs` in hand, rendering as soon as the buffer has room
    // for `chunkMs` more, until `frames` of the song have played.
    void Play(int64_t frames, double lookaheadMs, double chunkMs) {
        const int64_t until = PlayedAt(time_.Now()) + frames;
        while (PlayedAt(time_.Now()) < until) {
            const double roomAt = NeededMs(position_) - (lookaheadMs - chunkMs);
            if (roomAt > time_.Now()) time_.AdvanceTo(static_cast<uint32_t>(roomAt + 0.999));
            while (NeededMs(position_) - time_.Now() < lookaheadMs && PlayedAt(time_.Now()) < until) Block(true);
        }
    }
    // The transport stops: the notes are let go, whatever was rendered ahead
    // is thrown away, and the song goes on later from the frame that was to
    // play next.
    void Stop() {
        position_ = playFrom_ = std::min(position_, PlayedAt(time_.Now()));
        running_ = playing_ = false;
        changed_ = true;
        heldFrom_ = heldTo_ = 0;
        SendMidi(e_, 0xB0, 123, 0);
    }
    // While stopped, blocks at real-time pace, two ahead (a host that goes
    // on serving its live inputs).
    void IdleBlocks(double ms) {
        const double start = time_.Now();
        for (int64_t blocks = 0; time_.Now() < start + ms; ++blocks) {
            const double at = start + static_cast<double>(blocks - 1) * kBlockMs;
            if (at > time_.Now()) time_.AdvanceTo(static_cast<uint32_t>(at + 0.999));
            Block(false);
        }
    }
    // An unpaced render of `frames`: nothing plays, blocks back to back.
    void Bounce(int64_t frames) {
        Start();
        bouncing_ = true;
        bounceStart_ = time_.Now();
        bounceFrom_ = position_;
        RenderAhead(frames);
        bouncing_ = false;
    }

    Figures figures;

private:
    double NeededMs(int64_t position) const {
        return playStart_ + static_cast<double>(position - playFrom_) * 1000.0 / kRate;
    }
    int64_t PlayedAt(uint32_t now) const {
        if (!playing_) return playFrom_;
        return playFrom_ + static_cast<int64_t>((now - playStart_) * static_cast<double>(kRate) / 1000.0);
    }

    // One block: the song's next one while the transport runs, else a block
    // of live input at a standing song position.
    void Block(bool song) {
        gTimeInfo.sampleRate = kRate;
        gTimeInfo.samplePos = static_cast<double>(position_);
        gTimeInfo.flags = 0;
        if (reportsTransport_)
            gTimeInfo.flags = kVstTempoValid | (running_ ? kVstTransportPlaying : 0) | (changed_ ? kVstTransportChanged : 0);
        changed_ = false;
        if (song) SendNotes();
        const uint32_t start = time_.Now();
        e_->processReplacing(e_, nullptr, out_.pointers, kBlock);
        const uint32_t end = time_.Now();
        time_.Advance(static_cast<uint32_t>(kBlockMs / kHostSpeedUp + 0.5));
        const double done = time_.Now();
        if (playing_) {
            figures.longestLiveBlockMs = std::max(figures.longestLiveBlockMs, static_cast<double>(end - start));
            figures.leastInHandMs = std::min(figures.leastInHandMs, NeededMs(position_) - done);
        }
        if (bouncing_) {
            const double audioMs = static_cast<double>(position_ + kBlock - bounceFrom_) * 1000.0 / kRate;
            figures.mostBehindMs = std::max(figures.mostBehindMs, done - bounceStart_ - audioMs);
        }
        if (!song) return;
        for (int i = 0; i < kBlock; ++i) {
            const int64_t frame = position_ + i;
            if (frame > heldFrom_ && frame < heldTo_ && out_.data[0][static_cast<size_t>(i)] == 0.0f)
                ++figures.gapFrames;
        }
        position_ += kBlock;
    }

    // Each note starts where the one before ends.
    void SendNotes() {
        const int64_t end = position_ + kBlock;
        for (int64_t on = kFirstNote; on < end; on += kNoteFrames) {
            if (on < position_) continue;
            const int delta = static_cast<int>(on - position_);
            if (heldTo_ > heldFrom_) SendMidi(e_, 0x80, static_cast<uint8_t>(key_), 0, delta);
            key_ = 60 + static_cast<int>((on / kNoteFrames) % 12);
            SendMidi(e_, 0x90, static_cast<uint8_t>(key_), 127, delta);
            heldFrom_ = on;
            heldTo_ = on + kNoteFrames;
        }
    }

    AEffect* e_;
    VirtualTime& time_;
    bool reportsTransport_;
    Outputs out_;
    int64_t position_ = 0;
    bool running_ = false, playing_ = false, bouncing_ = false, changed_ = false;
    double playStart_ = 0.0;
    int64_t playFrom_ = 0;
    double bounceStart_ = 0.0;
    int64_t bounceFrom_ = 0;
    int64_t heldFrom_ = 0, heldTo_ = 0;
    int key_ = 60;
};

int64_t Frames(double seconds) { return static_cast<int64_t>(seconds * kRate); }

struct Pattern {
    std::string what;
    uint32_t diskPassMs;
    bool reportsTransport;
    void (*run)(Host& host, VirtualTime& time);
    bool live;        // played as it renders: its buffer must never run dry
    bool wholeNotes;  // an unpaced render with a disk that keeps up
};

// A pre-rendering host: `aheadMs` in hand at the start and kept there.
void PreRenderAndPlay(Host& host, double aheadMs, double seconds) {
    host.Start();
    host.RenderAhead(Frames(aheadMs / 1000.0));
    host.StartPlaying();
    host.Play(Frames(seconds), aheadMs, kBlockMs);
}

template <int kAheadMs>
void PreRenderThenRealTime(Host& host, VirtualTime&) {
    PreRenderAndPlay(host, kAheadMs, 10.0);
}

void Bursts(Host& host, VirtualTime&) {
    host.Start();
    host.RenderAhead(Frames(2.0));
    host.StartPlaying();
    host.Play(Frames(10.0), 2000.0, 1500.0);
}

void RealTime(Host& host, VirtualTime&) {
    host.Start();
    host.RenderAhead(2 * kBlock);
    host.StartPlaying();
    host.Play(Frames(10.0), 2 * kBlockMs, kBlockMs);
}

void Unpaced(Host& host, VirtualTime&) { host.Bounce(Frames(12.0)); }

// Plays, stops for two seconds without a block, and plays on from where it
// stopped, rendering ahead again.
void PauseWithoutBlocks(Host& host, VirtualTime& time) {
    PreRenderAndPlay(host, 1020.0, 5.0);
    host.Stop();
    time.Advance(2000);
    PreRenderAndPlay(host, 1020.0, 6.0);
}

// Plays, stops the transport for two seconds while its blocks go on at
// real-time pace, and plays on, rendering ahead again.
void TransportStop(Host& host, VirtualTime&) {
    PreRenderAndPlay(host, 1020.0, 5.0);
    host.Stop();
    host.IdleBlocks(2000.0);
    PreRenderAndPlay(host, 1020.0, 6.0);
}

Figures RunPattern(const Pattern& p, const std::wstring& wav) {
    VirtualTime time; // before the plug-in whose disk it drives
    auto plugin = std::make_unique<KSamplerVST>(LevelZeroHost);
    KInstrument& in = *plugin->engine.instruments[0];
    EXPECT_EQ(in.AddZone(wav.c_str(), 60, 0, 127, 127, 1, 1, nullptr, 0), 0);
    plugin->engine.UpdateGains();
    time.Attach(plugin->engine, p.diskPassMs);
    AEffect* e = plugin->getAeffect();
    e->dispatcher(e, effOpen, 0, 0, nullptr, 0);
    e->dispatcher(e, effSetSampleRate, 0, 0, nullptr, static_cast<float>(kRate));
    e->dispatcher(e, effMainsChanged, 0, 1, nullptr, 0);
    gTimeInfo = {};
    Host host(e, time, p.reportsTransport);
    p.run(host, time);
    return host.figures;
}

TEST(HostBuffer, WaitsForTheDiskNeverEmptyTheHostsBuffer) {
    TempFolder folder;
    // Constant, so that every silent frame of a held note is a gap; longer
    // than a note.
    const std::wstring wav = folder.File(L"held.wav");
    ASSERT_TRUE(WriteBytes(wav, WavWriter(1, 16).Generate(kNoteFrames + kRate, [](int64_t, int) { return 16000; }).Build()));

    const Pattern patterns[] = {
        {"pre-renders 1.02 s, then real time", 1500, true, PreRenderThenRealTime<1020>, true, false},
        {"pre-renders 0.77 s, then real time", 1500, true, PreRenderThenRealTime<770>, true, false},
        {"pre-renders 3 s, then real time", 1500, true, PreRenderThenRealTime<3000>, true, false},
        {"pre-renders 1.02 s, then real time, telling nothing of its transport", 1500, false,
         PreRenderThenRealTime<1020>, true, false},
        {"renders 1.5 s bursts into a 2 s buffer", 1500, true, Bursts, true, false},
        {"real time, two blocks ahead", 1500, true, RealTime, true, false},
        {"pauses for two seconds without a block", 1500, false, PauseWithoutBlocks, true, false},
        {"stops its transport for two seconds, its blocks going on", 1500, true, TransportStop, true, false},
        {"renders unpaced, the disk slower than real time", 1500, true, Unpaced, false, false},
        {"renders unpaced, the disk keeping up", 400, true, Unpaced, false, true},
    };
    for (const Pattern& p : patterns) {
        SCOPED_TRACE(p.what + ", a disk pass of " + std::to_string(p.diskPassMs) + " ms");
        const Figures f = RunPattern(p, wav);
        if (p.live) {
            std::printf("%-72s longest live block %6.0f ms, least in hand %6.0f ms, gaps %lld frames\n", p.what.c_str(),
                        f.longestLiveBlockMs, f.leastInHandMs, static_cast<long long>(f.gapFrames));
        } else {
            std::printf("%-72s least ahead of real time %6.0f ms, gaps %lld frames\n", p.what.c_str(), -f.mostBehindMs,
                        static_cast<long long>(f.gapFrames));
        }
        if (p.live) {
            EXPECT_GE(f.leastInHandMs, 0.0) << "the host's buffer ran dry";
        } else {
            EXPECT_LE(f.mostBehindMs, 0.0) << "the render fell behind real time";
        }
        if (p.wholeNotes) {
            EXPECT_EQ(f.gapFrames, 0);
        }
    }
}

} // namespace
