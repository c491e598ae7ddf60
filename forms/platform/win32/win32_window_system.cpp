// SPDX-License-Identifier: MIT
#include "forms/platform/win32/win32_window_system.hpp"

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "forms/drawing/memory_canvas.hpp"
#include "forms/platform/placement/window_placement.hpp"
#include "forms/platform/win32/win32_presenter.hpp"
#include "forms/toolkit/display_unavailable.hpp"

// After ours, as in every file here: Windows' headers make macros of RGB and TextOut.
#include <mmsystem.h>

namespace forms {

namespace {

// A fixed frame with a title bar and the system menu's close box; no sizing, no other box.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;

TShiftState CurrentShift() {
    TShiftState shift = 0;
    if (GetKeyState(VK_SHIFT) < 0) shift |= ssShift;
    if (GetKeyState(VK_MENU) < 0) shift |= ssAlt;
    if (GetKeyState(VK_CONTROL) < 0) shift |= ssCtrl;
    return shift;
}

// The whole window around a client area of this size.
SIZE OuterSize(int clientWidth, int clientHeight) {
    RECT rect{0, 0, clientWidth, clientHeight};
    AdjustWindowRectEx(&rect, kStyle, FALSE, 0);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

TRect ToTRect(const RECT& rect) {
    return {static_cast<int>(rect.left), static_cast<int>(rect.top), static_cast<int>(rect.right),
            static_cast<int>(rect.bottom)};
}

TRect WorkAreaOf(const RECT& place) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromRect(&place, MONITOR_DEFAULTTONEAREST), &monitor);
    return ToTRect(monitor.rcWork);
}

int SystemDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

}  // namespace

struct Win32WindowSystem::Window {
    std::wstring className;
    HWND handle = nullptr;
    MemoryCanvas canvas;
    std::unique_ptr<Win32Presenter> presenter;
    // The frame at scale 1, as the toolkit gives it, for placing the window.
    TRect frame;
    std::deque<Event> ready;
    std::vector<TRect> exposed;

    ~Window() {
        presenter.reset();
        if (handle != nullptr) DestroyWindow(handle);
        UnregisterClassW(className.c_str(), GetModuleHandleW(nullptr));
    }

    TRect Client() const { return canvas.Buffer().Bounds(); }

    // Sizes the window to the canvas at the presenter's scale, and moves its top left to
    // (left, top) unless `moveFlags` holds SWP_NOMOVE.
    void FitToCanvas(UINT moveFlags, int left = 0, int top = 0) const {
        const int scale = presenter->Scale();
        const SIZE outer = OuterSize(canvas.Width() * scale, canvas.Height() * scale);
        SetWindowPos(handle, nullptr, left, top, outer.cx, outer.cy,
                     moveFlags | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    void CollectUpdate() {
        HRGN region = CreateRectRgn(0, 0, 0, 0);
        if (GetUpdateRgn(handle, region, FALSE) != NULLREGION) {
            const DWORD size = GetRegionData(region, 0, nullptr);
            std::vector<std::byte> data(size);
            auto* header = reinterpret_cast<RGNDATA*>(data.data());
            if (size != 0 && GetRegionData(region, size, header) == size) {
                const auto* rects = reinterpret_cast<const RECT*>(header->Buffer);
                for (DWORD i = 0; i < header->rdh.nCount; ++i)
                    exposed.push_back(Intersection(presenter->ToCanvas(rects[i]), Client()));
            }
        }
        DeleteObject(region);
        PAINTSTRUCT paint;
        BeginPaint(handle, &paint);
        EndPaint(handle, &paint);
    }

    // Moved to a monitor of another resolution: the scale of its dots per inch that fits its
    // work area, in the rectangle the system suggests.
    void TakeDpi(int dpi, const RECT& suggested) {
        const TRect outer1{0, 0, frame.Left + canvas.Width() + frame.Right,
                           frame.Top + canvas.Height() + frame.Bottom};
        const int scale = PlaceWindow(ScaleFromDpi(dpi), outer1, WorkAreaOf(suggested)).Scale;
        presenter->SetScale(scale);
        FitToCanvas(0, suggested.left, suggested.top);
        InvalidateRect(handle, nullptr, TRUE);
    }

    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) {
        switch (message) {
            case WM_PAINT:
                CollectUpdate();
                return 0;
            case WM_KEYDOWN:
            case WM_SYSKEYDOWN:
                // Every auto-repeat comes as one more key-down, as on the other desktops.
                ready.push_back(KeyDownEvent{static_cast<std::uint16_t>(wParam), CurrentShift()});
                if (message == WM_KEYDOWN) return 0;
                break;
            case WM_CLOSE:
                ready.push_back(CloseEvent{});
                return 0;
            case WM_DPICHANGED:
                TakeDpi(LOWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
                return 0;
            case WM_SYSCOLORCHANGE:
                // The canvas reads the system colours as it draws: all of it is drawn again.
                InvalidateRect(handle, nullptr, TRUE);
                return 0;
            default:
                break;
        }
        return DefWindowProcW(handle, message, wParam, lParam);
    }

    static LRESULT CALLBACK Procedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NCCREATE) {
            auto* window = static_cast<Window*>(
                reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
            window->handle = handle;
            SetWindowLongPtrW(handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
        }
        auto* window = reinterpret_cast<Window*>(GetWindowLongPtrW(handle, GWLP_USERDATA));
        // Until the window is made, and once it is going, nothing is ours to handle.
        if (window == nullptr || !window->presenter) {
            return DefWindowProcW(handle, message, wParam, lParam);
        }
        return window->Handle(message, wParam, lParam);
    }
};

Win32WindowSystem::Win32WindowSystem() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    ticksPerSecond_ = frequency.QuadPart;
    // The waits end to the millisecond, not at the system's 15.6 ms steps.
    timeBeginPeriod(1);
}

Win32WindowSystem::~Win32WindowSystem() {
    window_.reset();
    timeEndPeriod(1);
}

Millis Win32WindowSystem::Now() {
    LARGE_INTEGER ticks;
    QueryPerformanceCounter(&ticks);
    return static_cast<Millis>(ticks.QuadPart / ticksPerSecond_ * 1000 +
                               ticks.QuadPart % ticksPerSecond_ * 1000 / ticksPerSecond_);
}

WindowCanvas& Win32WindowSystem::OpenWindow(const WindowSettings& settings) {
    window_ = std::make_unique<Window>();
    Window& window = *window_;
    HINSTANCE instance = GetModuleHandleW(nullptr);
    window.className = WideText(settings.ClassName);
    window.frame = settings.Frame;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = Window::Procedure;
    windowClass.hInstance = instance;
    // The program's icon, as the toolkit names it in the resources.
    windowClass.hIcon =
        static_cast<HICON>(LoadImageW(instance, L"MAINICON", IMAGE_ICON,
                                      GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
    windowClass.hIconSm = static_cast<HICON>(LoadImageW(instance, L"MAINICON", IMAGE_ICON,
                                                        GetSystemMetrics(SM_CXSMICON),
                                                        GetSystemMetrics(SM_CYSMICON), 0));
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = window.className.c_str();
    if (RegisterClassExW(&windowClass) == 0) {
        throw DisplayUnavailable("cannot register the window class: error " +
                                 std::to_string(GetLastError()));
    }

    window.canvas.Resize(settings.ClientWidth, settings.ClientHeight);
    const TRect outer{
        settings.Left, settings.Top,
        settings.Left + settings.Frame.Left + settings.ClientWidth + settings.Frame.Right,
        settings.Top + settings.Frame.Top + settings.ClientHeight + settings.Frame.Bottom};
    const RECT asked{outer.Left, outer.Top, outer.Right, outer.Bottom};
    const Placement place = PlaceWindow(ScaleFromDpi(SystemDpi()), outer, WorkAreaOf(asked));
    const SIZE size =
        OuterSize(settings.ClientWidth * place.Scale, settings.ClientHeight * place.Scale);
    HWND handle = CreateWindowExW(0, window.className.c_str(), WideText(settings.Caption).c_str(),
                                  kStyle, place.Left, place.Top, size.cx, size.cy, nullptr, nullptr,
                                  instance, &window);
    if (handle == nullptr) {
        throw DisplayUnavailable("cannot open the window: error " + std::to_string(GetLastError()));
    }
    window.presenter = std::make_unique<Win32Presenter>(handle);
    window.presenter->SetScale(place.Scale);
    return window.canvas;
}

void Win32WindowSystem::ResizeClient(int width, int height) {
    Window& window = *window_;
    window.canvas.Resize(width, height);
    window.FitToCanvas(SWP_NOMOVE);
    InvalidateRect(window.handle, nullptr, TRUE);
}

void Win32WindowSystem::Show() { ShowWindow(window_->handle, SW_SHOWNORMAL); }

void Win32WindowSystem::Present(std::span<const TRect> rects) {
    window_->presenter->Present(window_->canvas.Buffer(), rects);
}

std::optional<Event> Win32WindowSystem::WaitEvent(std::optional<Millis> deadline) {
    Window& window = *window_;
    for (;;) {
        if (!window.exposed.empty()) {
            window.ready.push_back(ExposeEvent{std::move(window.exposed)});
            window.exposed.clear();
        }
        if (!window.ready.empty()) {
            std::optional<Event> event(std::move(window.ready.front()));
            window.ready.pop_front();
            return event;
        }
        // Take all that has arrived, so that one burst of paints becomes one.
        MSG message;
        bool took = false;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) window.ready.push_back(CloseEvent{});
            DispatchMessageW(&message);
            took = true;
        }
        if (took) continue;
        DWORD timeout = INFINITE;
        if (deadline) {
            const Millis left = *deadline - Now();
            if (left <= 0) return std::nullopt;
            timeout = static_cast<DWORD>(std::min<Millis>(left, INFINITE - 1));
        }
        MsgWaitForMultipleObjectsEx(0, nullptr, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}

}  // namespace forms
