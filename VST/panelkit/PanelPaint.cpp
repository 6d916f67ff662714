// Painting: every panel of the module draws into one shared 32-bit ARGB back
// buffer, clipped to the update region's rectangles (or its box when they
// are many), and copies only those to the screen; background erasing is
// suppressed by the window procedure.
#include "Panel.h"

#include <cstdint>
#include <vector>

namespace {

// Created at the first paint with that panel's size and kept until the
// module's GDI+ session ends (ReleasePanelGraphics). It grows, keeping what
// it holds, when a larger panel paints.
Gdiplus::Bitmap* gBackBuffer = nullptr;

Gdiplus::Bitmap* BackBufferFor(int width, int height) {
    if (gBackBuffer != nullptr) {
        const int oldWidth = static_cast<int>(gBackBuffer->GetWidth());
        const int oldHeight = static_cast<int>(gBackBuffer->GetHeight());
        if (width <= oldWidth && height <= oldHeight) return gBackBuffer;
        const int newWidth = width > oldWidth ? width : oldWidth;
        const int newHeight = height > oldHeight ? height : oldHeight;
        auto* grown = new Gdiplus::Bitmap(newWidth, newHeight, PixelFormat32bppARGB);
        if (grown->GetLastStatus() != Gdiplus::Ok) {
            delete grown;
            return gBackBuffer;
        }
        {
            Gdiplus::Graphics copy(grown);
            copy.SetCompositingMode(Gdiplus::CompositingModeSourceCopy);
            copy.DrawImage(gBackBuffer, Gdiplus::Rect(0, 0, oldWidth, oldHeight), 0, 0, oldWidth, oldHeight,
                           Gdiplus::UnitPixel);
        }
        delete gBackBuffer;
        gBackBuffer = grown;
        return gBackBuffer;
    }
    if (width <= 0 || height <= 0) return nullptr;
    auto* created = new Gdiplus::Bitmap(width, height, PixelFormat32bppARGB);
    if (created->GetLastStatus() != Gdiplus::Ok) {
        delete created;
        return nullptr;
    }
    gBackBuffer = created;
    return gBackBuffer;
}

void DrawBackground(Gdiplus::Graphics& graphics, const PanelModel* model, int clientWidth, int clientHeight,
                    const RECT* area) {
    Gdiplus::Bitmap* image = model->background;
    if (image == nullptr) return;
    const int w = static_cast<int>(image->GetWidth()), h = static_cast<int>(image->GetHeight());
    if (w <= 0 || h <= 0) return;
    // Destination rectangles, not points: GDI+ would scale by the image's
    // resolution.
    if (!model->tileBackground) {
        // Only the part that is painted: drawing the whole image under a clip
        // costs the whole image.
        RECT part = {0, 0, w, h};
        if (area != nullptr && !::IntersectRect(&part, &part, area)) return;
        const int pw = part.right - part.left, ph = part.bottom - part.top;
        graphics.DrawImage(image, Gdiplus::Rect(part.left, part.top, pw, ph), part.left, part.top, pw, ph,
                           Gdiplus::UnitPixel);
        return;
    }
    for (int row = 0; row <= clientHeight / h; ++row)
        for (int column = 0; column <= clientWidth / w; ++column)
            graphics.DrawImage(image, Gdiplus::Rect(column * w, row * h, w, h), 0, 0, w, h, Gdiplus::UnitPixel);
}

} // namespace

Gdiplus::Bitmap* PanelBackBuffer() { return gBackBuffer; }

void ReleasePanelGraphics() {
    delete gBackBuffer;
    gBackBuffer = nullptr;
}

void DrawWidgets(Gdiplus::Graphics& graphics, PanelModel* model, const RECT* area) {
    for (int i = 0; i < model->widgetCount; ++i) {
        KWidget* widget = model->widgets[i];
        const RECT r = widget->GetRect();
        RECT shown;
        if (area != nullptr && !::IntersectRect(&shown, &r, area)) continue;
        graphics.TranslateTransform(static_cast<float>(r.left), static_cast<float>(r.top));
        if (widget->IsPlaced() && widget->IsVisible()) widget->Draw(graphics);
        graphics.TranslateTransform(static_cast<float>(-r.left), static_cast<float>(-r.top));
    }
}

namespace {

// The rectangles to paint: those of the update region while they are few,
// else (or without a region) the clip box. Two far-apart changes then cost
// their own areas, not the box around both.
std::vector<RECT> AreasToPaint(HDC dc, HRGN update) {
    constexpr DWORD kMostAreas = 8;
    std::vector<RECT> areas;
    if (update != nullptr) {
        const DWORD size = ::GetRegionData(update, 0, nullptr);
        if (size >= sizeof(RGNDATAHEADER)) {
            std::vector<uint8_t> bytes(size);
            auto* data = reinterpret_cast<RGNDATA*>(bytes.data());
            if (::GetRegionData(update, size, data) == size && data->rdh.nCount > 0 &&
                data->rdh.nCount <= kMostAreas) {
                const auto* rects = reinterpret_cast<const RECT*>(data->Buffer);
                areas.assign(rects, rects + data->rdh.nCount);
                return areas;
            }
        }
    }
    RECT box;
    if (::GetClipBox(dc, &box) != ERROR && box.right > box.left && box.bottom > box.top) areas.push_back(box);
    return areas;
}

} // namespace

void PaintPanel(HDC dc, PanelModel* model, HRGN update) {
    Gdiplus::Graphics screen(dc);
    RECT client;
    ::GetClientRect(model->window, &client);
    const int clientWidth = client.right - client.left, clientHeight = client.bottom - client.top;
    Gdiplus::Bitmap* buffer = BackBufferFor(clientWidth, clientHeight);
    if (buffer == nullptr) return;
    Gdiplus::Graphics back(buffer);
    // A plain copy: the buffer's alpha is not blended with the screen.
    screen.SetCompositingMode(Gdiplus::CompositingModeSourceCopy);
    const std::vector<RECT> areas = AreasToPaint(dc, update);
    if (areas.empty()) {
        back.Clear(Gdiplus::Color(model->clearColor));
        DrawBackground(back, model, clientWidth, clientHeight, nullptr);
        DrawWidgets(back, model);
        const int w = static_cast<int>(buffer->GetWidth()), h = static_cast<int>(buffer->GetHeight());
        screen.DrawImage(buffer, Gdiplus::Rect(0, 0, w, h), 0, 0, w, h, Gdiplus::UnitPixel);
        return;
    }
    for (const RECT& area : areas) {
        const Gdiplus::Rect clip(area.left, area.top, area.right - area.left, area.bottom - area.top);
        screen.SetClip(clip, Gdiplus::CombineModeReplace);
        back.SetClip(clip, Gdiplus::CombineModeReplace);
        back.Clear(Gdiplus::Color(model->clearColor));
        DrawBackground(back, model, clientWidth, clientHeight, &area);
        DrawWidgets(back, model, &area);
        screen.DrawImage(buffer, clip, clip.X, clip.Y, clip.Width, clip.Height, Gdiplus::UnitPixel);
    }
}
