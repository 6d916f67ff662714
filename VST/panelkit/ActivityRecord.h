// What the audio and disk threads saw for an editor's meters and disk
// light, kept for the window's thread, which shows it on its own display
// timer: the window paints at its pace, however fast blocks and refill
// passes come. Recording makes no window-system call and touches no widget.
#pragma once

#include "Led.h"
#include "LevelMeter.h"

#include <windows.h>

#include <atomic>

// The editors' display timer: about 30 shows a second.
constexpr UINT kDisplayTickMs = 33;

class KActivityRecord {
public:
    // Audio thread: a block's output peaks; the highest is kept until shown.
    void RecordPeaks(float left, float right);
    // Disk thread: a refill pass begins, ends.
    void DiskPassBegins();
    void DiskPassEnds();

    // Window thread: the peaks into the meters (repainted when they rose),
    // and the light on while a pass runs or when one ran since the last show.
    void ShowOn(KLevelMeterH& left, KLevelMeterH& right, KLED& diskLight);
    // What was recorded while nothing showed it (no window).
    void Forget();

private:
    std::atomic<float> left_{0.0f}, right_{0.0f};
    std::atomic<bool> diskBusy_{false}, diskPassSeen_{false};
};
