// SPDX-License-Identifier: MIT
#include "forms/toolkit/application.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/platform/headless_window_system.hpp"
#include "forms/toolkit/virtual_keys.hpp"

namespace forms {
namespace {

// Runs a form through the application's message loop on a headless window system and compares what
// happened, and at which simulated time, with what is expected. Tests queue input with At before
// calling RunUntil; the loop delivers it along with the timers that fall due, and the form's
// handlers note events in its log. Desktop and Probe are shared globals: the fixture points
// Desktop at its own system before a form exists, and CreateForm fills in Probe. The form's
// handlers read both, so Create has to come before anything that uses the form.
HeadlessWindowSystem* Desktop = nullptr;
class LoggingForm;
LoggingForm* Probe = nullptr;

// A form that logs its events as "time:what", for the message loop to be watched.
class LoggingForm : public TForm {
  public:
    LoggingForm() {
        Caption = "Probe";
        Left = 10;
        Top = 20;
        ClientWidth = 100;
        ClientHeight = 50;
        // Set in the constructor because OnCreate runs within CreateForm, before the caller can
        // reach the form.
        OnCreate = [this](TObject* sender) {
            // The reference and the window exist already, the window is not shown yet, and a new
            // size takes effect at once.
            const bool ready = sender == this && Probe == this && Canvas != nullptr;
            Log(std::string("create") + (ready ? "" : " too early") +
                (Desktop->Shown() ? " shown" : ""));
            // Widening the outer width by 10 takes the client area from 100 to 110, as the frame's
            // share stays the same.
            Width = Width + 10;
            Log("client " + std::to_string(Desktop->Canvas().Width()));
        };
        OnPaint = [this](TObject*) { Log("paint"); };
        OnKeyDown = [this](TObject*, std::uint16_t& key, TShiftState) {
            Log("key" + std::to_string(key));
        };
    }

    void Log(const std::string& what) {
        log.push_back(std::to_string(Desktop->Now()) + ":" + what);
    }

    std::vector<std::string> log;
};

class MessageLoop : public ::testing::Test {
  protected:
    MessageLoop() { Desktop = &system; }

    // The form as created, with its logs of creation cleared.
    void Create() {
        application.CreateForm(Probe);
        form = Probe;
    }

    // Declared before application, which is built on it, so that it also outlives application when
    // the members are destroyed.
    HeadlessWindowSystem system;
    TApplication application{system, "/opt/games/probe.exe"};
    LoggingForm* form = nullptr;
};

TEST_F(MessageLoop, CreatesTheWindowRunsOnCreateThenShowsAndPaintsIt) {
    Create();
    // The title and the class and icon names come from the program path's file name, without
    // folder and extension.
    EXPECT_EQ(application.Title, "probe");
    EXPECT_EQ(system.Settings().ClassName, "probe");
    EXPECT_EQ(system.Settings().IconName, "probe");
    EXPECT_EQ(system.Settings().Color, clBtnFace);
    EXPECT_EQ(system.Settings().Caption, "Probe");
    EXPECT_EQ(system.Settings().Left, 10);
    EXPECT_EQ(system.Settings().Top, 20);
    EXPECT_TRUE(system.Shown());
    EXPECT_EQ(form->Canvas, &system.Canvas());
    EXPECT_TRUE(application.RunUntil(0));
    EXPECT_EQ(form->log, (std::vector<std::string>{"0:create", "0:client 110", "0:paint"}));
}

TEST_F(MessageLoop, WidthAndHeightAreTheClientPlusTheClassicFrame) {
    Create();
    // The frame adds 6 across and 25 down: 110 + 6 = 116 and 50 + 25 = 75. The assignments below
    // run the sum backwards: 90 - 6 = 84 and 65 - 25 = 40.
    EXPECT_EQ(int(form->Width), 116);  // OnCreate widened it by 10
    EXPECT_EQ(int(form->Height), 75);
    form->Width = 90;
    form->Height = 65;
    EXPECT_EQ(system.Settings().ClientWidth, 84);
    EXPECT_EQ(system.Settings().ClientHeight, 40);
    EXPECT_EQ(system.Canvas().Width(), 84);
    EXPECT_EQ(int(form->ClientHeight), 40);
}

TEST_F(MessageLoop, PaintFillsTheExposedPartsWithTheFormColourAndClipsOnPaint) {
    Create();
    ASSERT_TRUE(application.RunUntil(0));
    // The window was already painted in the old colour, so pixels that keep 240,240,240 below show
    // that neither this assignment nor the exposure repaints the rest.
    form->Color = RGB(1, 2, 3);
    form->OnPaint = [this](TObject*) {
        form->Canvas->Brush.Color = RGB(9, 9, 9);
        // Only column 40 of this rectangle is exposed. Its black left edge appears there, while
        // the top edge at (41, 0) and the inside at (45, 5) are clipped away.
        form->Canvas->Rectangle(40, 0, 100, 50);
    };
    system.At(10, ExposeEvent{{{5, 5, 15, 10}, {40, 0, 41, 50}}});
    ASSERT_TRUE(application.RunUntil(10));
    const MemoryCanvas& canvas = system.Canvas();
    EXPECT_EQ(canvas.Pixel(6, 6), RGB(1, 2, 3));
    EXPECT_EQ(canvas.Pixel(16, 6), RGB(240, 240, 240));
    EXPECT_EQ(canvas.Pixel(40, 0), RGB(0, 0, 0));
    EXPECT_EQ(canvas.Pixel(40, 30), RGB(0, 0, 0));
    EXPECT_EQ(canvas.Pixel(45, 5), RGB(240, 240, 240));
    EXPECT_EQ(canvas.Pixel(41, 0), RGB(240, 240, 240));
    const auto& shown = system.Presented();
    // Earlier entries stem from the first paint, so only the last two are compared; they match the
    // exposed rectangles one for one, without being joined.
    EXPECT_EQ(std::vector<TRect>(shown.end() - 2, shown.end()),
              (std::vector<TRect>{{5, 5, 15, 10}, {40, 0, 41, 50}}));
}

TEST_F(MessageLoop, KeysReachOnKeyDownInOrderBetweenTimers) {
    Create();
    form->CreateTimer(100, [this](TObject*) { form->Log("timer"); });
    system.At(50, KeyDownEvent{VK_LEFT, 0});
    system.At(100, KeyDownEvent{VK_LEFT, ssShift});
    system.At(150, KeyDownEvent{'A', 0});
    ASSERT_TRUE(application.RunUntil(200));
    // The first three entries come from creation and the first paint. At 100 a key and the timer
    // fall due together, and the key goes first; the timer at 200 shows that RunUntil includes its
    // end time.
    EXPECT_EQ(form->log,
              (std::vector<std::string>{"0:create", "0:client 110", "0:paint", "50:key37",
                                        "100:key37", "100:timer", "150:key65", "200:timer"}));
}

struct TimerCase {
    const char* name;
    std::vector<Millis> lateBy;    // how long the handler runs on each firing
    std::vector<Millis> expected;  // when it fires
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the bytes of
// the struct.
void PrintTo(const TimerCase& timer, std::ostream* out) { *out << timer.name; }

// MessageLoop already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class TimerCadence : public MessageLoop, public ::testing::WithParamInterface<TimerCase> {};

TEST_P(TimerCadence, FiresOnceWhenLate) {
    Create();
    std::vector<Millis> fired;
    std::size_t firing = 0;
    form->CreateTimer(80, [&](TObject*) {
        // Noted before the clock is advanced, so this is the time the handler starts, not when it
        // ends.
        fired.push_back(system.Now());
        // Firings beyond the end of lateBy take no time.
        if (firing < GetParam().lateBy.size()) system.Advance(GetParam().lateBy[firing]);
        ++firing;
    });
    ASSERT_TRUE(application.RunUntil(500));
    EXPECT_EQ(fired, GetParam().expected);
}

// A handler that starts at 160 and takes 250 ends at 410, past the ticks at 240, 320 and 400; they
// collapse into one firing at 410, and the next comes 80 later at 490. One that takes 50 ends at
// 210, before the next tick, so the firings stay on multiples of 80.
INSTANTIATE_TEST_SUITE_P(
    Handlers, TimerCadence,
    ::testing::Values(TimerCase{"OnTime", {}, {80, 160, 240, 320, 400, 480}},
                      TimerCase{"SlowerThanTheInterval", {0, 250}, {80, 160, 410, 490}},
                      TimerCase{
                          "SlowButWithinTheInterval", {0, 50}, {80, 160, 240, 320, 400, 480}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MessageLoop, DisabledTimersStopAndRestartFromWhenTheyAreEnabled) {
    Create();
    std::vector<std::string> fired;
    TTimer* first = form->CreateTimer(100, nullptr);
    TTimer* second = form->CreateTimer(30, nullptr);
    // The sender has to be the timer itself, or first would stay enabled and fire again at 200.
    first->OnTimer = [&](TObject* sender) {
        fired.push_back(std::to_string(system.Now()) + ":first");
        if (sender == first) first->Enabled = false;
    };
    second->OnTimer = [&](TObject*) {
        fired.push_back(std::to_string(system.Now()) + ":second");
        // Enabling at 120 starts a full interval of 100 from that moment, hence the firing at 220
        // and not at 200.
        if (system.Now() == 120) first->Enabled = true;
        if (system.Now() >= 240) second->Enabled = false;
    };
    ASSERT_TRUE(application.RunUntil(400));
    EXPECT_EQ(fired, (std::vector<std::string>{"30:second", "60:second", "90:second", "100:first",
                                               "120:second", "150:second", "180:second",
                                               "210:second", "220:first", "240:second"}));
    EXPECT_FALSE(bool(first->Enabled));
}

TEST_F(MessageLoop, EndsWhenTheWindowCloses) {
    Create();
    system.At(30, CloseEvent{});
    EXPECT_FALSE(application.RunUntil(100));
    // The clock stays at the closing time instead of running on to 100.
    EXPECT_EQ(system.Now(), 30);
}

TEST_F(MessageLoop, ShowsWhatEachHandlerDrew) {
    Create();
    // Drawing outside OnPaint is presented too, with no expose event needed.
    form->CreateTimer(10, [this](TObject*) { form->Canvas->Ellipse(20, 20, 30, 30); });
    ASSERT_TRUE(application.RunUntil(10));
    EXPECT_EQ(system.Presented().back(), (TRect{20, 20, 30, 30}));
}

}  // namespace
}  // namespace forms
