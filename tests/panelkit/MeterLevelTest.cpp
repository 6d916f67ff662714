// A meter's level between the thread that raises it and the timer that lets
// it fall, without a window: the same race as the meter's own test, here
// also under the thread sanitizer.
#include "MeterLevel.h"
#include "MeterRace.h"

#include <gtest/gtest.h>

namespace {

constexpr float kFloor = -30.0f;
constexpr float kDecay = 3.0f;

TEST(MeterLevel, APeakStoredWhileTheLevelFallsIsNeverErased) {
    std::atomic<float> level{kFloor};
    std::atomic<bool> fresh{false};
    const int lost = LostPeaks(
        kMeterRaceRounds,
        [&](MeterRaceStart s) {
            level = s.levelDb;
            fresh = s.fresh;
        },
        [&] { RaiseMeterLevel(level, fresh, kFloor, kMeterRacePeak); },
        [&] { LetMeterLevelFall(level, fresh, kFloor, kDecay); }, [&] { return level.load(); });
    EXPECT_EQ(lost, 0) << "rounds whose peak the fall erased";
}

} // namespace
