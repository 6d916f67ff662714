/*
 * Drives real windows for tests: a frameless host window, synthetic mouse and keyboard input
 * through SendInput, and pixel readback from GDI device contexts or GDI+ bitmaps into Capture
 * values that tests compare or save as PNG. The capture functions differ only in how much of the
 * message queue runs first. CaptureWindow pumps everything, CaptureWindowAsIs only forces pending
 * paints, and CaptureWindowUntouched just copies; all of them, and CaptureScreen, end in
 * CaptureFrom. Each input call ends by pumping messages, so the window has handled the input
 * before the test looks. SavePng and CaptureBitmap use GDI+, which a GdiplusSession keeps started.
 */
#include "WindowRig.h"

#include "PluginHost.h"


GdiplusSession::GdiplusSession() {
    Gdiplus::GdiplusStartupInput startup;
    // A failed startup leaves the token at 0, so ok() reports false and the destructor skips the
    // shutdown.
    if (Gdiplus::GdiplusStartup(&token_, &startup, nullptr) != Gdiplus::Ok) token_ = 0;
}

GdiplusSession::~GdiplusSession() {
    if (token_ != 0) Gdiplus::GdiplusShutdown(token_);
}

namespace {

constexpr wchar_t kHostClass[] = L"KorvoTestHost";

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return ::DefWindowProcW(window, message, wParam, lParam);
}

void RegisterHostClass() {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = HostProc;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.hbrBackground = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = kHostClass;
    ::RegisterClassW(&windowClass); // once per process; later calls fail harmlessly
}

// The encoder array shares its buffer with the strings it points to, so the buffer is sized by the
// byte count that GetImageEncodersSize reports, not by the encoder count.
bool PngEncoder(CLSID* clsid) {
    UINT count = 0, bytes = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &bytes) != Gdiplus::Ok || bytes == 0) return false;
    std::vector<uint8_t> buffer(bytes);
    auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    if (Gdiplus::GetImageEncoders(count, bytes, encoders) != Gdiplus::Ok) return false;
    for (UINT i = 0; i < count; ++i) {
        if (lstrcmpW(encoders[i].MimeType, L"image/png") == 0) {
            *clsid = encoders[i].Clsid;
            return true;
        }
    }
    return false;
}

// Without a move flag the event acts at the cursor's current place; `data` carries a wheel delta.
// Pumping afterwards delivers the messages it causes.
void SendMouse(DWORD flags, DWORD data = 0) {
    INPUT event = {};
    event.type = INPUT_MOUSE;
    event.mi.dwFlags = flags;
    event.mi.mouseData = data;
    ::SendInput(1, &event, sizeof event);
    PumpMessages();
}

} // namespace

HostWindow::HostWindow(int width, int height) {
    RegisterHostClass();
    // Topmost and foreground, so real input and screen captures reach this window rather than
    // another one.
    window_ = ::CreateWindowExW(WS_EX_TOPMOST, kHostClass, L"Korvo test", WS_POPUP | WS_VISIBLE, kLeft, kTop, width,
                                height, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ::SetForegroundWindow(window_);
    PumpMessages();
}

HostWindow::~HostWindow() {
    if (window_ != nullptr) ::DestroyWindow(window_);
    // Handles the destruction messages before the next test makes its window.
    PumpMessages();
}

uint32_t Capture::Rgb(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0;
    // Row-major with stride `width`: for width 4, (1, 2) is pixel 9.
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] & 0x00FFFFFFu;
}

// An empty or inverted rectangle holds no pixel and yields true. Pixels outside the capture read
// as 0, so only black matches there.
bool Capture::Filled(const RECT& rect, uint32_t argb) const {
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x)
            if (Rgb(x, y) != (argb & 0x00FFFFFFu)) return false;
    return true;
}

bool Capture::SavePng(const std::wstring& path) const {
    if (width <= 0 || height <= 0) return false;
    CLSID png;
    if (!PngEncoder(&png)) return false;
    // Captured pixels may carry any alpha byte; forcing it to 0xFF keeps the saved PNG opaque.
    std::vector<uint32_t> opaque(pixels);
    for (uint32_t& p : opaque) p |= 0xFF000000u;
    // The Bitmap wraps `opaque` in place (stride width * 4), so the vector must outlive `image`,
    // as both locals here do.
    Gdiplus::Bitmap image(width, height, width * 4, PixelFormat32bppARGB, reinterpret_cast<BYTE*>(opaque.data()));
    return image.Save(path.c_str(), &png, nullptr) == Gdiplus::Ok;
}

Capture CaptureWindow(HWND window) {
    ::UpdateWindow(window);
    // Messages handled here can invalidate more, which CaptureWindowAsIs paints with its own
    // UpdateWindow.
    PumpMessages();
    return CaptureWindowAsIs(window);
}

Capture CaptureWindowAsIs(HWND window) {
    ::UpdateWindow(window);
    return CaptureWindowUntouched(window);
}

Capture CaptureAfterTimer(HWND window, UINT_PTR id, int timeoutMs) {
    const DWORD start = ::GetTickCount();
    // DWORD subtraction stays right across a GetTickCount wrap. The loop stops after dispatching
    // the matching tick or at the timeout, and captures either way.
    for (bool ticked = false; !ticked && ::GetTickCount() - start < static_cast<DWORD>(timeoutMs);) {
        MSG message;
        if (!::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
            continue;
        }
        ticked = message.message == WM_TIMER && message.hwnd == window && message.wParam == id;
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return CaptureWindowAsIs(window);
}

namespace {

// Copies w x h pixels at x, y of the source device context.
Capture CaptureFrom(HDC source, int x, int y, int w, int h) {
    Capture capture;
    if (w <= 0 || h <= 0) return capture;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    // A negative height gives top-down rows, so pixel row 0 is the top, as Capture expects.
    info.bmiHeader.biHeight = -h; // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const HDC memoryDc = ::CreateCompatibleDC(source);
    const HBITMAP section = ::CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (section != nullptr && bits != nullptr) {
        const HGDIOBJ old = ::SelectObject(memoryDc, section);
        ::BitBlt(memoryDc, 0, 0, w, h, source, x, y, SRCCOPY);
        ::GdiFlush();
        capture.width = w;
        capture.height = h;
        const auto* p = static_cast<const uint32_t*>(bits);
        capture.pixels.assign(p, p + static_cast<size_t>(w) * static_cast<size_t>(h));
        ::SelectObject(memoryDc, old);
    }
    if (section != nullptr) ::DeleteObject(section);
    ::DeleteDC(memoryDc);
    return capture;
}

} // namespace

Capture CaptureWindowUntouched(HWND window) {
    RECT client;
    // A client rectangle starts at 0, 0, so right and bottom are the width and height.
    if (!::GetClientRect(window, &client)) return Capture();
    const HDC windowDc = ::GetDC(window);
    Capture capture = CaptureFrom(windowDc, 0, 0, client.right, client.bottom);
    ::ReleaseDC(window, windowDc);
    return capture;
}

Capture CaptureWholeWindow(HWND window) {
    // The window's own thread paints it, in another process perhaps: its
    // text and buttons show a moment after the frame. Taken once the
    // process waits for input and the picture has stopped changing.
    DWORD processId = 0;
    ::GetWindowThreadProcessId(window, &processId);
    if (processId != ::GetCurrentProcessId()) {
        // Only a window of another process is waited on, for at most 3 s; if OpenProcess fails,
        // the wait is skipped.
        if (HANDLE process = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, processId)) {
            ::WaitForInputIdle(process, 3000);
            ::CloseHandle(process);
        }
    }
    RECT bounds;
    if (!::GetWindowRect(window, &bounds)) return Capture();
    Capture shown = CaptureScreen(bounds);
    // Returns as soon as two captures 100 ms apart are equal; otherwise it returns the last of 30
    // tries.
    for (int tries = 0; tries < 30; ++tries) {
        ::Sleep(100);
        Capture again = CaptureScreen(bounds);
        const bool settled = again.pixels == shown.pixels;
        shown = std::move(again);
        if (settled) break;
    }
    return shown;
}

Capture CaptureScreen(const RECT& area) {
    const HDC screen = ::GetDC(nullptr);
    // Screen coordinates, so whatever windows lie there are captured. A zero-sized rectangle gives
    // an empty Capture.
    Capture capture = CaptureFrom(screen, area.left, area.top, area.right - area.left, area.bottom - area.top);
    ::ReleaseDC(nullptr, screen);
    return capture;
}

Capture CaptureBitmap(Gdiplus::Bitmap* image) {
    Capture capture;
    if (image == nullptr) return capture;
    const int w = static_cast<int>(image->GetWidth()), h = static_cast<int>(image->GetHeight());
    Gdiplus::Rect all(0, 0, w, h);
    Gdiplus::BitmapData data;
    // LockBits converts any source format to 32-bit ARGB. Rows are copied one by one because
    // Stride may differ from w * 4.
    if (image->LockBits(&all, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, &data) != Gdiplus::Ok) return capture;
    capture.width = w;
    capture.height = h;
    capture.pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(data.Scan0) + y * data.Stride);
        std::copy(row, row + w, capture.pixels.begin() + static_cast<ptrdiff_t>(y) * w);
    }
    image->UnlockBits(&data);
    return capture;
}

std::wstring ScreenshotPath(const std::wstring& name) {
    const std::wstring folder = WinePath(KORVO_SCREENSHOT_DIR);
    ::CreateDirectoryW(folder.c_str(), nullptr);
    return folder + L"\\" + name + L".png";
}

bool SaveScreenshot(HWND window, const std::wstring& name) { return CaptureWindow(window).SavePng(ScreenshotPath(name)); }

void PumpMessages() {
    // Input the system queues a moment after the call that caused it (a
    // cursor move's mouse message) arrives within a few milliseconds. A
    // window that another thread keeps invalidating is never idle: a second
    // is the most this waits.
    const DWORD start = ::GetTickCount();
    // Ends after three polls in a row find nothing, each waiting up to 2 ms, so a message queued a
    // few ms later still resets `idle` and is handled. The whole pump ends after 1000 ms
    // regardless.
    for (int idle = 0; idle < 3 && ::GetTickCount() - start < 1000;) {
        MSG message;
        if (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            idle = 0;
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        } else {
            ++idle;
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 2, QS_ALLINPUT);
        }
    }
}

namespace input {

void MoveTo(HWND window, int x, int y) {
    POINT point = {x, y};
    ::ClientToScreen(window, &point);
    ::SetCursorPos(point.x, point.y);
    PumpMessages();
}

void LeftDown() {
    // The middle click breaks pairing with an earlier left press, so this press is never read as a
    // double click.
    ForgetClicks();
    SendMouse(MOUSEEVENTF_LEFTDOWN);
}
void LeftUp() { SendMouse(MOUSEEVENTF_LEFTUP); }
void RightDown() {
    ForgetClicks();
    SendMouse(MOUSEEVENTF_RIGHTDOWN);
}
void RightUp() { SendMouse(MOUSEEVENTF_RIGHTUP); }

void Click(HWND window, int x, int y) {
    MoveTo(window, x, y);
    LeftDown();
    LeftUp();
}

void DoubleClick(HWND window, int x, int y) {
    Click(window, x, y);
    // Sent without ForgetClicks, so the system pairs it with Click's press into a double click.
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    LeftUp();
}

void RightDoubleClick(HWND window, int x, int y) {
    MoveTo(window, x, y);
    RightDown();
    RightUp();
    // Raw second press, paired with the one just before it as in DoubleClick.
    SendMouse(MOUSEEVENTF_RIGHTDOWN);
    RightUp();
}

void ForgetClicks() {
    // A press of another button in between ends double-click pairing.
    SendMouse(MOUSEEVENTF_MIDDLEDOWN);
    SendMouse(MOUSEEVENTF_MIDDLEUP);
}

// The cast keeps the two's-complement bits, which SendInput reads as signed: -120 is one notch
// down.
void Wheel(int delta) { SendMouse(MOUSEEVENTF_WHEEL, static_cast<DWORD>(delta)); }

void Key(WORD virtualKey) {
    INPUT events[2] = {};
    events[0].type = events[1].type = INPUT_KEYBOARD;
    events[0].ki.wVk = events[1].ki.wVk = virtualKey;
    events[1].ki.dwFlags = KEYEVENTF_KEYUP;
    ::SendInput(2, events, sizeof events[0]);
    PumpMessages();
}

} // namespace input
