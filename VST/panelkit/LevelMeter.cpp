/*
 * Draws a two-frame strip as a horizontal meter. The whole unlit frame is drawn first, then the
 * lit frame cut to the width UnlitWidth leaves. Levels rise through TakePeak and SetLevel and fall
 * through Fall, both using the shared lock-free level in MeterLevel.h.
 */
#include "LevelMeter.h"

#include "FilmStrip.h"
#include "MeterLevel.h"

#include <cmath>

bool KLevelMeterH::Create(Gdiplus::Bitmap* image, KLevelMeterH* meter, int x, int y) {
    if (image == nullptr) return false;
    meter->image = image;
    meter->segments = 0;
    meter->frameWidth = static_cast<int>(image->GetWidth()) / 2;
    meter->frameHeight = static_cast<int>(image->GetHeight());
    meter->Init(x, y, x + meter->frameWidth, y + meter->frameHeight, 0);
    return true;
}

void KLevelMeterH::SetLevel(float dB) { RaiseMeterLevel(levelDb, fresh, floorDb, dB); }

bool KLevelMeterH::Fall() { return LetMeterLevelFall(levelDb, fresh, floorDb, decayDb); }

void KLevelMeterH::TakePeak(float peak) {
    if (!(peak > 0.0f && peak <= 1.0f)) return;
    // A peak of 0.5 gives about -6.02 dB.
    SetLevel(20.0f * std::log10(peak));
}

int KLevelMeterH::UnlitWidth() const {
    const float level = levelDb.load(std::memory_order_relaxed);
    // Both negative: 0 dB leaves nothing unlit, the floor everything.
    int unlit = level <= floorDb ? frameWidth : static_cast<int>(level / floorDb * static_cast<float>(frameWidth));
    if (segments > 0) {
        const int segment = frameWidth / static_cast<int>(segments);
        // The unlit width is rounded down to whole segments. With 10 segments of 10 pixels, 57
        // becomes 50, so a partly reached segment lights fully.
        if (segment > 0) unlit = unlit / segment * segment;
    }
    return unlit;
}

void KLevelMeterH::Draw(Gdiplus::Graphics& graphics) {
    DrawFrame(graphics, image, 0, 0, frameWidth, frameHeight);
    DrawFrame(graphics, image, frameWidth, 0, frameWidth - UnlitWidth(), frameHeight);
    KWidget::Draw(graphics);
}
