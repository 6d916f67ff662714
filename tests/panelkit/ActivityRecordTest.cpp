// The record of an editor's meters and disk light: the audio and disk
// threads record, and nothing shows until the window's thread shows it; the
// highest peak since the last show is shown, and a refill pass that began
// and ended between two shows still lights the light once.
#include "ActivityRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace {

struct Shown {
    float levelDb;
    bool diskLight;
};

class ActivityRecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (KLevelMeterH* meter : {&left, &right}) {
            meter->floorDb = -60.0f;
            meter->levelDb = -60.0f;
        }
    }
    // On another thread, as the audio or disk thread would.
    template <class F>
    void OnAnotherThread(F work) {
        std::thread other(work);
        other.join();
    }
    Shown Show() {
        record.ShowOn(left, right, light);
        return {left.levelDb.load(), light.on.load()};
    }

    KActivityRecord record;
    KLevelMeterH left, right;
    KLED light;
};

TEST_F(ActivityRecordTest, PeaksShowOnlyWhenTheWindowShowsThemAndTheHighestSinceTheLastShowCounts) {
    OnAnotherThread([&] {
        record.RecordPeaks(0.1f, 0.01f);
        record.RecordPeaks(0.5f, 0.02f);
        record.RecordPeaks(0.25f, 0.0f);
    });
    EXPECT_EQ(left.levelDb.load(), -60.0f) << "recording touches no meter";
    const Shown shown = Show();
    EXPECT_NEAR(shown.levelDb, 20.0f * std::log10(0.5f), 1e-4f);
    EXPECT_NEAR(right.levelDb.load(), 20.0f * std::log10(0.02f), 1e-4f);
    left.levelDb = -60.0f;
    EXPECT_EQ(Show().levelDb, -60.0f) << "a peak is shown once";
    OnAnotherThread([&] { record.RecordPeaks(std::nanf(""), -1.0f); });
    EXPECT_EQ(Show().levelDb, -60.0f) << "no number, no peak";
}

TEST_F(ActivityRecordTest, TheDiskLightShowsEveryPassAtLeastOnce) {
    const struct {
        const char* what;
        void (KActivityRecord::*step)();
        bool shown;
    } cases[] = {
        {"a pass begins", &KActivityRecord::DiskPassBegins, true},
        {"it goes on", nullptr, true},
        {"it ends", &KActivityRecord::DiskPassEnds, false},
        {"nothing", nullptr, false},
    };
    for (const auto& c : cases) {
        const bool before = light.on.load();
        if (c.step != nullptr) OnAnotherThread([&] { (record.*c.step)(); });
        EXPECT_EQ(light.on.load(), before) << c.what << ": recording touches no light";
        EXPECT_EQ(Show().diskLight, c.shown) << c.what;
    }
    OnAnotherThread([&] {
        record.DiskPassBegins();
        record.DiskPassEnds();
    });
    EXPECT_TRUE(Show().diskLight) << "a pass between two shows lights it";
    EXPECT_FALSE(Show().diskLight) << "and the next show puts it out";
}

TEST_F(ActivityRecordTest, WhatWasForgottenDoesNotShow) {
    OnAnotherThread([&] {
        record.RecordPeaks(0.5f, 0.5f);
        record.DiskPassBegins();
        record.DiskPassEnds();
    });
    record.Forget();
    const Shown shown = Show();
    EXPECT_EQ(shown.levelDb, -60.0f);
    EXPECT_FALSE(shown.diskLight);
}

} // namespace
