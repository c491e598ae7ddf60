// SPDX-License-Identifier: MIT
// The SDL window system on an X server of the test's own (Xvfb, on a display it picks itself):
// before its first paint the window shows the form's colour, then what was presented, each canvas
// pixel a block of the desktop's scale (Xft.dpi 192 makes it 2).
// GoogleTest first: Xlib's macros (None, Bool) would rename its names.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <variant>

#include "forms/platform/sdl_window_system.hpp"
#include "tests/forms/sdl_offscreen.hpp"

namespace forms {
namespace {

constexpr int kWidth = 24;
constexpr int kHeight = 16;
constexpr TColor kFormColor = RGB(10, 80, 160);
constexpr TColor kDrawn = RGB(200, 40, 10);

// Xvfb, started with -displayfd: it writes its display's number once it takes connections.
class VirtualScreen {
  public:
    VirtualScreen() {
        int ready[2];
        if (pipe(ready) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            // It says which displays it tried on the way to a free one: not the test's news.
            const int quiet = open("/dev/null", O_WRONLY);
            if (quiet >= 0) dup2(quiet, STDERR_FILENO);
            const std::string fd = std::to_string(ready[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "320x240x24",
                   "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        // Read a byte at a time: the number ends with a line feed; end of file first means that
        // Xvfb did not start.
        std::string number;
        char byte = 0;
        while (read(ready[0], &byte, 1) == 1 && byte != '\n') number += byte;
        close(ready[0]);
        if (byte == '\n' && !number.empty()) display_ = ":" + number;
    }
    ~VirtualScreen() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    VirtualScreen(const VirtualScreen&) = delete;
    VirtualScreen& operator=(const VirtualScreen&) = delete;

    // Empty when Xvfb did not start.
    const std::string& Display() const { return display_; }

  private:
    pid_t pid_ = -1;
    std::string display_;
};

// Sets the server's resources, as xrdb does, for the window system to read when it opens.
void SetResources(const std::string& display, const char* resources) {
    ::Display* connection = XOpenDisplay(display.c_str());
    ASSERT_NE(connection, nullptr);
    XChangeProperty(connection, DefaultRootWindow(connection), XA_RESOURCE_MANAGER, XA_STRING, 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(resources),
                    static_cast<int>(std::string(resources).size()));
    XCloseDisplay(connection);
}

struct XImageFree {
    void operator()(XImage* image) const { XDestroyImage(image); }
};

class SdlX11WindowTest : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        if (screen_.Display().empty()) GTEST_SKIP() << "Xvfb did not start";
        if (GetParam() == 2) SetResources(screen_.Display(), "Xft.dpi:\t192\n");
        system_ = std::make_unique<SdlWindowSystem>();
        WindowSettings settings;
        settings.Caption = "Vorta";
        settings.Color = kFormColor;
        settings.ClientWidth = kWidth;
        settings.ClientHeight = kHeight;
        canvas_ = &system_->OpenWindow(settings);
        system_->Show();
        // The first paint comes when the server has shown the window.
        while (!std::holds_alternative<ExposeEvent>(*system_->WaitEvent(std::nullopt))) {
        }
    }

    // The window's pixels, read from the server.
    std::unique_ptr<XImage, XImageFree> Pixels() {
        SDL_Window* window = SDL_GetWindowFromID(1);
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        EXPECT_TRUE(window != nullptr && SDL_GetWindowWMInfo(window, &info));
        const int scale = GetParam();
        return std::unique_ptr<XImage, XImageFree>(
            XGetImage(info.info.x11.display, info.info.x11.window, 0, 0, kWidth * scale,
                      kHeight * scale, AllPlanes, ZPixmap));
    }

    VirtualScreen screen_;
    ScopedEnvironment display_{"DISPLAY", screen_.Display().c_str()};
    ScopedEnvironment driver_{"SDL_VIDEODRIVER", nullptr};
    std::unique_ptr<SdlWindowSystem> system_;
    WindowCanvas* canvas_ = nullptr;
};

TEST_P(SdlX11WindowTest, ShowsTheFormsColourFirstThenWhatWasPresentedAtTheDesktopsScale) {
    const int scale = GetParam();
    const auto before = Pixels();
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(XGetPixel(before.get(), 0, 0), ColorToPixel(kFormColor));
    canvas_->Unclip();
    const TRect drawn[] = {{3, 2, 9, 7}};
    canvas_->Fill(drawn, kDrawn);
    system_->Present(canvas_->TakeDamage());
    const auto after = Pixels();
    ASSERT_NE(after, nullptr);
    for (int y = 0; y < kHeight * scale; ++y) {
        for (int x = 0; x < kWidth * scale; ++x) {
            const bool inside = x >= 3 * scale && x < 9 * scale && y >= 2 * scale && y < 7 * scale;
            ASSERT_EQ(XGetPixel(after.get(), x, y), ColorToPixel(inside ? kDrawn : kFormColor))
                << "at " << x << ", " << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, SdlX11WindowTest, ::testing::Values(1, 2));

}  // namespace
}  // namespace forms
