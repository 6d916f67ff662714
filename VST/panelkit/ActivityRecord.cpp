#include "ActivityRecord.h"

namespace {

// One writer (the audio thread) and one taker: the loop ends at once but
// when a take falls between the load and the store.
void KeepHighest(std::atomic<float>& kept, float peak) {
    if (!(peak > 0.0f)) return;
    float seen = kept.load(std::memory_order_relaxed);
    while (peak > seen && !kept.compare_exchange_weak(seen, peak, std::memory_order_relaxed)) {
    }
}

void ShowPeak(KLevelMeterH& meter, float peak) {
    const float before = meter.levelDb.load(std::memory_order_relaxed);
    meter.TakePeak(peak);
    if (meter.levelDb.load(std::memory_order_relaxed) != before) meter.Invalidate();
}

} // namespace

void KActivityRecord::RecordPeaks(float left, float right) {
    KeepHighest(left_, left);
    KeepHighest(right_, right);
}

void KActivityRecord::DiskPassBegins() {
    diskBusy_.store(true, std::memory_order_relaxed);
    diskPassSeen_.store(true, std::memory_order_relaxed);
}

void KActivityRecord::DiskPassEnds() { diskBusy_.store(false, std::memory_order_relaxed); }

void KActivityRecord::ShowOn(KLevelMeterH& left, KLevelMeterH& right, KLED& diskLight) {
    ShowPeak(left, left_.exchange(0.0f, std::memory_order_relaxed));
    ShowPeak(right, right_.exchange(0.0f, std::memory_order_relaxed));
    // A pass that began and ended between two shows still lights it once.
    const bool busy = diskPassSeen_.exchange(false, std::memory_order_relaxed) ||
                      diskBusy_.load(std::memory_order_relaxed);
    if (busy != diskLight.on.load(std::memory_order_relaxed)) diskLight.SetValue(busy ? 1.0f : 0.0f);
}

void KActivityRecord::Forget() {
    left_.store(0.0f, std::memory_order_relaxed);
    right_.store(0.0f, std::memory_order_relaxed);
    diskPassSeen_.store(false, std::memory_order_relaxed);
}
