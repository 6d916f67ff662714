/*
 * Hosts a panel of widgets in a child window. The window's user data points at a PanelDescriptor,
 * which owns a PanelModel holding the widget pointers in the order they were added. PanelWndProc
 * turns mouse, key, paint and menu messages into widget calls. The topmost, last-added widget wins
 * each hit. A press captures the mouse and remembers both the widget and the project shown. Move
 * and release go only to that widget, and only while the same project is still shown.
 * CreatePanelWindow attaches the descriptor after the window exists. DestroyPanelWindow detaches
 * widgets and user data before the window and the model go.
 */
#include "Panel.h"

#include <cwchar>
#include <new>

namespace {

// This is null before CreatePanelWindow attaches the descriptor and after DestroyPanelWindow
// clears it.
PanelDescriptor* DescriptorOf(HWND window) {
    return reinterpret_cast<PanelDescriptor*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
}

POINT PointOf(LPARAM lParam) {
    // The signed cast keeps negative coordinates. A captured drag can leave the window to the left
    // of or above it.
    return {static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
}

int HitIndex(const PanelModel* model, POINT point) {
    // The search runs from the last-added widget down, so later widgets sit on top. It returns -1
    // when none is hit.
    for (int i = model->widgetCount - 1; i >= 0; --i)
        if (model->widgets[i]->HitTest(point)) return i;
    return -1;
}

using MouseOperation = void (KWidget::*)(int x, int y, int keys);

void Deliver(KWidget* widget, MouseOperation operation, POINT point, int keys) {
    const RECT r = widget->GetRect();
    (widget->*operation)(point.x - r.left, point.y - r.top, keys);
}

// A drag that began on a project the panel no longer shows (a host's
// restore came between its press and now): what is left of it would write
// into the project restored.
bool GestureOutlived(const PanelDescriptor* descriptor, const PanelModel* model) {
    return descriptor->shownProject.load() != model->pressProject;
}

void RoutePress(HWND window, const PanelDescriptor* descriptor, PanelModel* model, MouseOperation press, POINT point,
                int keys) {
    // Stale menu-open flags are cleared, so a later menu command cannot reach a widget whose menu
    // closed unpicked.
    for (int i = model->widgetCount - 1; i >= 0; --i) model->widgets[i]->SetMenuOpen(false);
    ::SetCapture(window);
    const int hit = HitIndex(model, point);
    if (hit < 0) return;
    // Set first: nothing of the model is touched once the widget has run
    // (its press may open a modal loop, in which the panel can go).
    model->captureIndex = hit;
    model->pressProject = descriptor->shownProject.load();
    Deliver(model->widgets[hit], press, point, keys);
}

void RouteRelease(const PanelDescriptor* descriptor, PanelModel* model, MouseOperation release, POINT point,
                  int keys) {
    ::ReleaseCapture();
    // No widget took the press: nothing to deliver.
    if (model->captureIndex < 0) return;
    // Cleared first, for the same reason as the press.
    const int captured = model->captureIndex;
    model->captureIndex = -1;
    // The release is dropped, but the capture is already cleared.
    if (GestureOutlived(descriptor, model)) return;
    Deliver(model->widgets[captured], release, point, keys);
}

void RouteDoubleClick(PanelModel* model, MouseOperation doubleClick, POINT point, int keys) {
    const int hit = HitIndex(model, point);
    if (hit >= 0) Deliver(model->widgets[hit], doubleClick, point, keys);
}

void RouteMove(const PanelDescriptor* descriptor, PanelModel* model, POINT point, int keys) {
    // While a widget holds the capture, moves go only to it and hover tracking pauses.
    if (model->captureIndex >= 0) {
        if (!GestureOutlived(descriptor, model))
            Deliver(model->widgets[model->captureIndex], &KWidget::OnMouseMove, point, keys);
        return;
    }
    const int hit = HitIndex(model, point);
    if (hit >= 0) {
        Deliver(model->widgets[hit], &KWidget::OnMouseMove, point, keys);
        // On a hover change, the old widget gets its leave before the new one gets its enter.
        if (hit != model->hoverIndex) {
            if (model->hoverIndex >= 0) model->widgets[model->hoverIndex]->OnMouseLeave();
            model->widgets[hit]->OnMouseEnter();
            model->hoverIndex = hit;
        }
    } else if (model->hoverIndex >= 0) {
        model->widgets[model->hoverIndex]->OnMouseLeave();
        model->hoverIndex = -1;
    }
}

void RouteWheel(HWND window, PanelModel* model, WPARAM wParam, LPARAM lParam) {
    // Wheel messages carry screen coordinates, unlike the other mouse messages.
    POINT point = PointOf(lParam);
    ::ScreenToClient(window, &point);
    const int hit = HitIndex(model, point);
    if (hit < 0) return;
    KWidget* widget = model->widgets[hit];
    const RECT r = widget->GetRect();
    // The low word of wParam holds the key flags; the high word holds the raw 16-bit wheel delta.
    widget->OnMouseWheel(point.x - r.left, point.y - r.top, LOWORD(wParam), HIWORD(wParam));
}

void RouteMenuCommand(PanelModel* model, int id) {
    // The topmost widget with an open menu gets the pick, as an item index counted from
    // kPopupMenuFirstId.
    for (int i = model->widgetCount - 1; i >= 0; --i) {
        if (model->widgets[i]->IsMenuOpen()) {
            model->widgets[i]->OnMenuCommand(id - kPopupMenuFirstId);
            return;
        }
    }
}

// Fits the class name's 8 hex digits in both builds: a 64-bit handle is
// folded to 32 bits.
uint32_t HandleDigits(HINSTANCE module) {
    const auto bits = reinterpret_cast<uintptr_t>(module);
    // The high half is XORed into the low half. In a 32-bit build the high half is 0, so the
    // handle is used unchanged.
    return static_cast<uint32_t>(bits ^ (static_cast<uint64_t>(bits) >> 32));
}

} // namespace

HINSTANCE PanelCodeModule() {
    // This finds the module holding this code, not the host's executable. The reference count is
    // left unchanged, so nothing needs freeing.
    HMODULE module = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(&PanelWndProc), &module);
    return module;
}

void RegisterPanelClass(PanelDescriptor* descriptor) {
    const HINSTANCE code = PanelCodeModule();
    // "Panelkit", 8 hex digits and the terminator come to 17 characters, which fits in 20.
    std::swprintf(descriptor->className, 20, L"Panelkit%08x", HandleDigits(code));
    WNDCLASSW windowClass = {};
    // CS_DBLCLKS is needed for the double-click messages to arrive at all.
    windowClass.style = CS_GLOBALCLASS | CS_DBLCLKS;
    windowClass.lpfnWndProc = PanelWndProc;
    windowClass.hInstance = code;
    windowClass.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.hbrBackground = ::GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = descriptor->className;
    // All panels of the module share the class: a second registration fails
    // harmlessly.
    ::RegisterClassW(&windowClass);
}

void CreatePanelWindow(PanelDescriptor* descriptor, HINSTANCE module, HWND parent, Gdiplus::Bitmap* background) {
    // Re-creating first tears down any previous window and model.
    if (descriptor->model != nullptr) DestroyPanelWindow(descriptor);
    descriptor->hInstance = module;
    descriptor->parentWindow = parent;
    // The panel takes its size from the background: without one (its skin
    // did not load) there is no panel.
    if (background == nullptr) return;
    RegisterPanelClass(descriptor);
    const int width = static_cast<int>(background->GetWidth());
    const int height = static_cast<int>(background->GetHeight());
    // Messages sent during creation find no descriptor yet, so they go to DefWindowProc.
    const HWND window = ::CreateWindowExW(0, descriptor->className, L"Window", WS_CHILD | WS_VISIBLE, 0, 0, width,
                                          height, parent, nullptr, module, nullptr);
    descriptor->window = window;
    if (window == nullptr) return;
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(descriptor));
    // A failed allocation leaves the model null. Every model-dependent branch of the window
    // procedure then does nothing.
    auto* model = new (std::nothrow) PanelModel();
    if (model != nullptr) {
        model->window = window;
        model->widgetCount = 0;
        model->hoverIndex = -1;
        model->captureIndex = -1;
        model->background = background;
        model->clearColor = 0xFFFFFFFF;
        model->tileBackground = false;
    }
    descriptor->model = model;
    ::SetFocus(window);
}

uint32_t PanelShownProject(HWND window) {
    const PanelDescriptor* descriptor = window != nullptr ? DescriptorOf(window) : nullptr;
    // 0 for a null window or a window without a descriptor.
    return descriptor != nullptr ? descriptor->shownProject.load() : 0;
}

void DestroyPanelWindow(PanelDescriptor* descriptor) {
    // Other threads (meters, the audio thread) keep calling the widgets:
    // they must stop reaching this window before it goes.
    if (PanelModel* model = descriptor->model) {
        // The widgets are detached while the window still exists.
        for (int i = 0; i < model->widgetCount; ++i) model->widgets[i]->SetOwnerWindow(nullptr);
    }
    if (descriptor->window != nullptr) {
        ::SetWindowLongPtrW(descriptor->window, GWLP_USERDATA, 0);
        ::DestroyWindow(descriptor->window);
    }
    // Fails harmlessly while another panel of the module exists.
    ::UnregisterClassW(descriptor->className, PanelCodeModule());
    // The model goes only after the window, so no message can reach it once it is freed.
    delete descriptor->model;
    descriptor->model = nullptr;
    descriptor->hInstance = nullptr;
    descriptor->parentWindow = nullptr;
    descriptor->window = nullptr;
}

void AddWidget(PanelModel* model, KWidget* widget) {
    // Once the model is full, further widgets are silently ignored.
    if (model == nullptr || model->widgetCount >= kPanelMaxWidgets) return;
    model->widgets[model->widgetCount++] = widget;
    widget->SetOwnerWindow(model->window);
}

LRESULT CALLBACK PanelWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    PanelDescriptor* descriptor = DescriptorOf(window);
    if (descriptor == nullptr) return ::DefWindowProcW(window, message, wParam, lParam);
    PanelModel* model = descriptor->model;
    const int keys = static_cast<int>(wParam);
    switch (message) {
    case WM_PAINT: {
        // BeginPaint validates the window: its update region is read first.
        const HRGN update = ::CreateRectRgn(0, 0, 0, 0);
        // GetUpdateRgn returns NULLREGION for an empty region and ERROR (0) on failure. Either
        // case passes null.
        const bool known = update != nullptr && ::GetUpdateRgn(window, update, FALSE) > NULLREGION;
        PAINTSTRUCT paint;
        const HDC dc = ::BeginPaint(window, &paint);
        if (model != nullptr) PaintPanel(dc, model, known ? update : nullptr);
        ::EndPaint(window, &paint);
        if (update != nullptr) ::DeleteObject(update);
        return 0;
    }
    case WM_ERASEBKGND:
        // Claiming the erase keeps the class brush from painting over the panel between paints.
        // Without a model, the default erase runs.
        if (model != nullptr) return 1;
        break;
    case WM_KEYDOWN:
    case WM_KEYUP:
        if (model != nullptr) {
            // Keys go to every widget, topmost first, not just the focused one.
            for (int i = model->widgetCount - 1; i >= 0; --i) {
                if (message == WM_KEYDOWN)
                    model->widgets[i]->OnKeyDown(static_cast<int>(wParam));
                else
                    model->widgets[i]->OnKeyUp(static_cast<int>(wParam));
            }
        }
        return 0;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        // Ids in the popup range are picks from a widget's menu; any other id goes to the owner's
        // callback.
        if (id >= kPopupMenuFirstId && id <= kPopupMenuLastId) {
            if (model != nullptr) RouteMenuCommand(model, id);
        } else if (descriptor->commandCallback != nullptr) {
            descriptor->commandCallback(id, descriptor->callbackContext);
        }
        break;
    }
    case WM_TIMER:
        if (descriptor->timerCallback != nullptr)
            descriptor->timerCallback(static_cast<int>(wParam), descriptor->callbackContext);
        break;
    case WM_MOUSEMOVE:
        if (model != nullptr) RouteMove(descriptor, model, PointOf(lParam), keys);
        break;
    case WM_LBUTTONDOWN:
        ::SetFocus(window);
        if (model != nullptr) RoutePress(window, descriptor, model, &KWidget::OnLButtonDown, PointOf(lParam), keys);
        break;
    case WM_LBUTTONUP:
        if (model != nullptr) RouteRelease(descriptor, model, &KWidget::OnLButtonUp, PointOf(lParam), keys);
        break;
    case WM_LBUTTONDBLCLK:
        if (model != nullptr) RouteDoubleClick(model, &KWidget::OnLButtonDblClk, PointOf(lParam), keys);
        break;
    case WM_RBUTTONDOWN:
        if (model != nullptr) RoutePress(window, descriptor, model, &KWidget::OnRButtonDown, PointOf(lParam), keys);
        break;
    case WM_RBUTTONUP:
        if (model != nullptr) RouteRelease(descriptor, model, &KWidget::OnRButtonUp, PointOf(lParam), keys);
        break;
    case WM_RBUTTONDBLCLK:
        if (model != nullptr) RouteDoubleClick(model, &KWidget::OnRButtonDblClk, PointOf(lParam), keys);
        break;
    case WM_MOUSEWHEEL:
        if (model != nullptr) RouteWheel(window, model, wParam, lParam);
        // Returning here keeps DefWindowProc from passing the wheel on to the parent window.
        return 0;
    default:
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
    // Handled messages that only break still reach the default handling.
    return ::DefWindowProcW(window, message, wParam, lParam);
}
