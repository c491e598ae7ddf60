// SPDX-License-Identifier: MIT
// The choices the Wayland window makes from what the compositor and the environment offer: the
// desktop, the scale, the virtual key of a key in the keyboard's state, and when a held key
// repeats.
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon.h>

#include <memory>
#include <optional>

#include "forms/platform/desktop_window_system.hpp"
#include "forms/platform/wayland/key_repeat.hpp"
#include "forms/platform/wayland/surface_scale.hpp"
#include "forms/platform/wayland/xkb_keys.hpp"
#include "forms/toolkit/virtual_keys.hpp"

namespace forms {
namespace {

struct DesktopCase {
    const char* name;
    const char* sdlVideoDriver;
    const char* waylandDisplay;
    const char* waylandSocket;
    DesktopKind expected;
};

TEST(ChooseDesktop, WaylandWhereTheEnvironmentNamesItAndSdlOtherwise) {
    const DesktopCase cases[] = {
        {"a Wayland session, DISPLAY beside", nullptr, "wayland-0", nullptr, DesktopKind::Wayland},
        {"a connection handed over", nullptr, nullptr, "5", DesktopKind::Wayland},
        {"X11 only", nullptr, nullptr, nullptr, DesktopKind::Sdl},
        {"an empty WAYLAND_DISPLAY", nullptr, "", nullptr, DesktopKind::Sdl},
        {"SDL_VIDEODRIVER=x11 forces X11", "x11", "wayland-0", nullptr, DesktopKind::Sdl},
        {"SDL_VIDEODRIVER=wayland is ours", "wayland", nullptr, nullptr, DesktopKind::Wayland},
        {"another SDL driver", "offscreen", "wayland-0", nullptr, DesktopKind::Sdl},
    };
    for (const DesktopCase& c : cases) {
        EXPECT_EQ(ChooseDesktop(c.sdlVideoDriver, c.waylandDisplay, c.waylandSocket), c.expected)
            << c.name;
    }
}

struct ScaleCase {
    const char* name;
    ScaleOffer offer;
    SurfaceScale expected;
};

TEST(ChooseScale, EveryCanvasPixelIsAWholeBlockOfDevicePixels) {
    const Size canvas{684, 470};
    const ScaleCase cases[] = {
        {"no scale said", {}, {1, 1, {684, 470}, {684, 470}, false}},
        {"integer output scale 2", {2, std::nullopt, true}, {2, 2, {1368, 940}, {684, 470}, false}},
        {"integer output scale 3",
         {3, std::nullopt, false},
         {3, 3, {2052, 1410}, {684, 470}, false}},
        // 150 %: drawn at 2, the logical size holding 1368 x 940 device pixels, a row left over.
        {"fractional 1.5", {2, 180, true}, {2, 1, {1368, 941}, {912, 627}, true}},
        // 125 %: drawn at 1; 548 logical pixels are 685 device ones.
        {"fractional 1.25", {2, 150, true}, {1, 1, {685, 470}, {548, 376}, true}},
        {"fractional 1.75 rounds up", {2, 210, true}, {2, 1, {1369, 942}, {782, 538}, true}},
        {"fractional 2 is the integer picture",
         {2, 240, true},
         {2, 1, {1368, 940}, {684, 470}, true}},
        // Scales from outside are 1 to 8, fractional ones too.
        {"fractional below 1 is 1", {1, 90, true}, {1, 1, {684, 470}, {684, 470}, true}},
        {"fractional above 8 is 8",
         {1, 2'000'000'000, true},
         {8, 1, {5472, 3760}, {684, 470}, true}},
        {"integer above 8 is 8",
         {3'139'624, std::nullopt, true},
         {8, 8, {5472, 3760}, {684, 470}, false}},
        {"integer below 1 is 1", {-4, std::nullopt, true}, {1, 1, {684, 470}, {684, 470}, false}},
        {"fractional without a viewporter",
         {2, 180, false},
         {2, 2, {1368, 940}, {684, 470}, false}},
    };
    for (const ScaleCase& c : cases) EXPECT_EQ(ChooseScale(canvas, c.offer), c.expected) << c.name;
}

// The device size of a logical length at a fractional scale, rounded as the protocol says.
int DeviceOf(int logical, int scale120) { return (logical * scale120 + 60) / 120; }

TEST(ChooseScale, TheViewportMapsTheBufferOneToOneAndHoldsThePicture) {
    for (int scale120 = 120; scale120 <= 480; scale120 += 15) {
        const SurfaceScale chosen = ChooseScale({684, 470}, {1, scale120, true});
        EXPECT_EQ(chosen.Buffer.Width, DeviceOf(chosen.Logical.Width, scale120)) << scale120;
        EXPECT_EQ(chosen.Buffer.Height, DeviceOf(chosen.Logical.Height, scale120)) << scale120;
        // What is left over beside the picture is no wider than a logical pixel, rounded up.
        const int logicalPixel = (scale120 + 119) / 120;
        EXPECT_GE(chosen.Buffer.Width, 684 * chosen.Draw) << scale120;
        EXPECT_LE(chosen.Buffer.Width, 684 * chosen.Draw + logicalPixel) << scale120;
        EXPECT_GE(chosen.Buffer.Height, 470 * chosen.Draw) << scale120;
        EXPECT_LE(chosen.Buffer.Height, 470 * chosen.Draw + logicalPixel) << scale120;
    }
}

struct XkbFree {
    void operator()(xkb_context* context) const { xkb_context_unref(context); }
    void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
    void operator()(xkb_state* state) const { xkb_state_unref(state); }
};

// The key's code on a US keyboard, with Num Lock on or off, as the compositor's keymap gives it.
class XkbKeyboard : public ::testing::Test {
  protected:
    void SetUp() override {
        const xkb_rule_names names{"evdev", "pc105", "us", "", ""};
        keymap_.reset(
            xkb_keymap_new_from_names(context_.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
        ASSERT_NE(keymap_, nullptr) << "no xkb data for a US keyboard";
    }

    std::uint16_t KeyOf(int evdevCode, bool numLock) {
        std::unique_ptr<xkb_state, XkbFree> state(xkb_state_new(keymap_.get()));
        const xkb_mod_mask_t locked =
            numLock ? 1u << xkb_keymap_mod_get_index(keymap_.get(), XKB_MOD_NAME_NUM) : 0;
        xkb_state_update_mask(state.get(), 0, 0, locked, 0, 0, 0);
        return VirtualKeyOfKeysym(xkb_state_key_get_one_sym(state.get(), evdevCode + 8));
    }

    std::unique_ptr<xkb_context, XkbFree> context_{xkb_context_new(XKB_CONTEXT_NO_FLAGS)};
    std::unique_ptr<xkb_keymap, XkbFree> keymap_;
};

TEST_F(XkbKeyboard, ArrowsAndKeypadArrowsGive37To40AndDigitsUnderNumLock) {
    struct {
        int code;
        bool numLock;
        std::uint16_t expected;
    } const cases[] = {
        {KEY_LEFT, false, VK_LEFT},
        {KEY_UP, false, VK_UP},
        {KEY_RIGHT, false, VK_RIGHT},
        {KEY_DOWN, false, VK_DOWN},
        {KEY_LEFT, true, VK_LEFT},
        {KEY_KP4, false, VK_LEFT},
        {KEY_KP8, false, VK_UP},
        {KEY_KP6, false, VK_RIGHT},
        {KEY_KP2, false, VK_DOWN},
        {KEY_KP4, true, VK_NUMPAD0 + 4},
        {KEY_KP0, false, VK_INSERT},
        {KEY_KPDOT, true, VK_DECIMAL},
        {KEY_A, false, 'A'},
        {KEY_Z, false, 'Z'},
        {KEY_7, false, '7'},
        {KEY_F5, false, VK_F1 + 4},
        {KEY_ENTER, false, VK_RETURN},
        {KEY_KPENTER, false, VK_RETURN},
        {KEY_ESC, false, VK_ESCAPE},
        {KEY_LEFTSHIFT, false, VK_SHIFT},
        {KEY_RIGHTCTRL, false, VK_CONTROL},
        {KEY_SYSRQ, false, VK_UNKNOWN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KeyOf(c.code, c.numLock), c.expected) << c.code << (c.numLock ? " Num Lock" : "");
}

TEST(KeyRepeat, AHeldKeyRepeatsAfterTheDelayAtTheRateUntilLetGo) {
    KeyRepeat repeat;
    repeat.SetRate(25, 600);  // every 40 ms after 600
    repeat.Press(30, true, 1000);
    EXPECT_EQ(repeat.Next(), 1600);
    EXPECT_EQ(repeat.Due(1599), std::nullopt);
    EXPECT_EQ(repeat.Due(1600), 30u);
    EXPECT_EQ(repeat.Due(1600), std::nullopt);
    EXPECT_EQ(repeat.Next(), 1640);
    EXPECT_EQ(repeat.Due(1641), 30u);
    EXPECT_EQ(repeat.Next(), 1680);  // on the beat, not from when it was asked
    // Late by five intervals: once, and the next a whole interval later.
    EXPECT_EQ(repeat.Due(1880), 30u);
    EXPECT_EQ(repeat.Next(), 1920);
    repeat.Release(31);
    EXPECT_EQ(repeat.Next(), 1920);
    repeat.Release(30);
    EXPECT_EQ(repeat.Next(), std::nullopt);
    EXPECT_EQ(repeat.Due(5000), std::nullopt);
}

TEST(KeyRepeat, OnlyTheLastKeyDownRepeatsAndNoneWithoutRateOrFocus) {
    KeyRepeat repeat;
    repeat.SetRate(10, 200);
    repeat.Press(30, true, 0);
    repeat.Press(31, true, 100);
    EXPECT_EQ(repeat.Due(300), 31u);
    repeat.Press(42, false, 350);  // a modifier, which the keymap does not repeat
    EXPECT_EQ(repeat.Next(), std::nullopt);
    repeat.Press(30, true, 400);
    repeat.Stop();
    EXPECT_EQ(repeat.Next(), std::nullopt);
    repeat.SetRate(0, 200);
    repeat.Press(30, true, 500);
    EXPECT_EQ(repeat.Next(), std::nullopt);
}

}  // namespace
}  // namespace forms
