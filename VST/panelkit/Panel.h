// The panel: one child window per editor or dialog on which the widgets
// live. It paints them into one off-screen 32-bit image per module and routes
// mouse, wheel and key messages to them by rectangle.
//
// Every panel's window class is registered with, and named after, the module
// that holds this code, whatever module the owner passes: two plug-ins in one
// process (or a dialog that passes the host program's handle) never share a
// class, so a window never runs the procedure of a module that was unloaded.
#pragma once

#include "Widget.h"

#include <windows.h>
#include <gdiplus.h>

#include <atomic>
#include <cstdint>

using PanelCommandCallback = void (*)(int id, void* context);
using PanelTimerCallback = void (*)(int timerId, void* context);

constexpr int kPanelMaxWidgets = 512;
// Ids posted by popup-menu items (KCombo): 2048 of them, never forwarded to
// the command callback.
constexpr int kPopupMenuFirstId = 8507;
constexpr int kPopupMenuLastId = 10554;

struct PanelModel {
    HWND window;
    KWidget* widgets[kPanelMaxWidgets]; // insertion order: painted first, hit last
    int32_t widgetCount;
    int32_t hoverIndex;   // -1: none
    int32_t captureIndex; // -1: none
    // The owner's shownProject at the press that set captureIndex: the
    // gesture belongs to that project.
    uint32_t pressProject;
    Gdiplus::Bitmap* background; // not owned
    uint32_t clearColor;         // ARGB
    bool tileBackground;
};

// Owned by value by each editor or dialog; zeroed before first use.
struct PanelDescriptor {
    PanelModel* model;   // null while no window exists
    HINSTANCE hInstance; // the owner's module (window instance, skin resources)
    HWND parentWindow;
    HWND window;
    wchar_t className[20]; // "Panelkit%08x" of the module holding this code
    PanelCommandCallback commandCallback;
    PanelTimerCallback timerCallback;
    void* callbackContext;
    // Counted up by the owner, from any thread, whenever its widgets come to
    // show what another project holds (a host's restore): a widget whose
    // input box was up meanwhile drops the answer, and a drag under way ends
    // (its further moves and its release reach no widget).
    std::atomic<uint32_t> shownProject;
};

// Creates the panel window (a visible child of parent, as large as the
// background) and its model, and gives it the focus. A descriptor that
// already has a panel loses it first. Without a background nothing is made.
void CreatePanelWindow(PanelDescriptor* descriptor, HINSTANCE module, HWND parent, Gdiplus::Bitmap* background);
void RegisterPanelClass(PanelDescriptor* descriptor);
// Destroys the window and the model. The widgets live on with their owner,
// detached from the window: they no longer invalidate or post to it.
void DestroyPanelWindow(PanelDescriptor* descriptor);
// The shownProject count of the panel window's descriptor (0 without one).
uint32_t PanelShownProject(HWND window);
// Appends a widget (drawn above, and hit before, the earlier ones); a 513th
// is ignored.
void AddWidget(PanelModel* model, KWidget* widget);

LRESULT CALLBACK PanelWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// update: the part to paint, as the window held it before BeginPaint (null:
// the paint's clip box).
void PaintPanel(HDC dc, PanelModel* model, HRGN update = nullptr);
// Only the widgets that reach into `area` when one is given: a paint costs
// what it shows, not the whole panel.
void DrawWidgets(Gdiplus::Graphics& graphics, PanelModel* model, const RECT* area = nullptr);

// The module that holds this code (a plug-in library, or a test program).
HINSTANCE PanelCodeModule();
// The back buffer of this module: null before the first paint. For tests.
Gdiplus::Bitmap* PanelBackBuffer();
// Frees the module's own GDI+ objects (the back buffer), which must not
// outlive the GDI+ session that made them: called just before the module's
// session ends, once no panel is left. The next paint makes them anew.
void ReleasePanelGraphics();
