// SPDX-License-Identifier: MIT
// Arbitrary key presses, releases, rate changes and wake-ups on a clock that only moves on, through
// the Wayland window's key repeat, checked against what the player holds down: only the last key
// pressed repeats, and only while it is held, the keymap lets it repeat and the rate is not zero;
// its first repeat comes exactly the delay after the press, the next ones on the rate's beat;
// one that comes due late comes once, with the one after it a whole interval later; and a wake-up
// before the next repeat changes nothing.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "forms/platform/wayland/key_repeat.hpp"
#include "tests/fuzz/require.hpp"

namespace {

using forms::KeyRepeat;
using forms::Millis;
using fuzz::require;

// What the player does, and the key that should repeat.
struct Player {
    std::optional<std::uint32_t> held;
    int rate = 25;
    int delay = 600;
    Millis now = 0;

    Millis Interval() const { return std::max(1, 1000 / rate); }
};

void WakeUp(KeyRepeat& repeat, const Player& player) {
    const std::optional<Millis> next = repeat.Next();
    const std::optional<std::uint32_t> due = repeat.Due(player.now);
    if (!next || player.now < *next) {
        require(!due, "nothing repeats before its time");
        require(repeat.Next() == next, "an early wake-up moves no repeat");
        return;
    }
    require(due == player.held, "the repeat is the key held");
    const std::optional<Millis> after = repeat.Next();
    require(after.has_value(), "a held key goes on repeating");
    require(*after > player.now, "a late repeat comes once, not once per missed interval");
    const Millis onTheBeat = *next + player.Interval();
    require(*after == (onTheBeat > player.now ? onTheBeat : player.now + player.Interval()),
            "repeats keep the rate's beat, or start it afresh after a late one");
}

}  // namespace

// Each step is a byte naming what happens (its low three bits) and the bytes that say with what.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Bytes input(data, size);
    KeyRepeat repeat;
    Player player;
    while (!input.empty()) {
        switch (input.byte() % 6) {
            case 0: {
                const auto rate = static_cast<std::int32_t>(input.number(4));
                const auto delay = static_cast<std::int32_t>(input.number(4));
                repeat.SetRate(rate, delay);
                player.rate = std::max(0, rate);
                player.delay = std::max(0, delay);
                if (player.rate == 0) player.held.reset();
                break;
            }
            case 1: {
                const std::uint8_t key = input.byte();
                const bool repeats = (key & 1) != 0;
                repeat.Press(key, repeats, player.now);
                player.held =
                    repeats && player.rate > 0 ? std::optional<std::uint32_t>(key) : std::nullopt;
                if (player.held) {
                    require(repeat.Next() == player.now + player.delay,
                            "the first repeat comes the delay after the press");
                }
                break;
            }
            case 2: {
                const std::uint8_t key = input.byte();
                repeat.Release(key);
                if (player.held == key) player.held.reset();
                break;
            }
            case 3:
                repeat.Stop();
                player.held.reset();
                break;
            case 4:
                player.now += input.number(2);
                WakeUp(repeat, player);
                break;
            default:
                WakeUp(repeat, player);
                break;
        }
        require(repeat.Next().has_value() == player.held.has_value(),
                "a repeat is due exactly while a repeating key is held");
    }
    return 0;
}
