// A meter's two writers started together, round after round: the thread
// that raises it with a peak and the timer's tick that lets it fall. Both
// orders leave the peak shown (a tick first falls from below it; a peak
// first is held), so after every round the level must be the peak: a round
// that shows less lost the peak's store to the tick's.
#pragma once

#include <atomic>
#include <thread>

struct MeterRaceStart {
    float levelDb;
    bool fresh;
};

// What each round starts from, in turn: resting at the floor, falling,
// holding an earlier peak, fallen below the floor. The floor is -30 dB;
// the peak comes at -10.
constexpr MeterRaceStart kMeterRaceStarts[] = {{-30.0f, false}, {-20.0f, false}, {-20.0f, true}, {-32.0f, false}};
constexpr float kMeterRacePeak = -10.0f;
constexpr int kMeterRaceRounds = 200000;

// start(MeterRaceStart) sets the meter up; peak() stores kMeterRacePeak;
// tick() runs one timer tick; level() reads the level shown. Returns the
// rounds whose level was not the peak.
template <class Start, class Peak, class Tick, class Level>
int LostPeaks(int rounds, Start start, Peak peak, Tick tick, Level level) {
    std::atomic<int> go{-1}, done{-1};
    std::thread timer([&] {
        for (int r = 0; r < rounds; ++r) {
            while (go.load(std::memory_order_acquire) != r) {
            }
            tick();
            done.store(r, std::memory_order_release);
        }
    });
    int lost = 0;
    for (int r = 0; r < rounds; ++r) {
        start(kMeterRaceStarts[r % (sizeof kMeterRaceStarts / sizeof kMeterRaceStarts[0])]);
        go.store(r, std::memory_order_release);
        peak();
        while (done.load(std::memory_order_acquire) != r) {
        }
        lost += level() == kMeterRacePeak ? 0 : 1;
    }
    timer.join();
    return lost;
}
