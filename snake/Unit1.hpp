// SPDX-License-Identifier: MIT
// The game's window module: the window class TForm1 with its handlers, and the game state they
// share as module-level globals. Everything happens in the handlers, one at a time.
#pragma once

#include <cstdint>

#include "forms/toolkit/form.hpp"
#include "forms/toolkit/timer.hpp"

struct TSegment {
    std::int32_t Color;
    std::int32_t X;  // the centre of the segment's circle, in client pixels
    std::int32_t Y;
};

class TForm1 : public forms::TForm {
  public:
    TForm1();

    forms::TTimer* Timer1;  // the movement tick
    forms::TTimer* Timer3;  // the food placement

    void FormCreate(forms::TObject* Sender);
    void FormKeyDown(forms::TObject* Sender, std::uint16_t& Key, forms::TShiftState Shift);
    void FormPaint(forms::TObject* Sender);
    void Timer1Timer(forms::TObject* Sender);
    void Timer3Timer(forms::TObject* Sender);
};

// The most segments the tables hold; growth stops there instead of running past them.
inline constexpr std::int32_t kLongestSnake = 599;
// Slot 1 is the head, slot SnakeLength the tail; slot 0 is never used.
extern TSegment Segments[kLongestSnake + 1];
// Where each segment was before the last move.
extern TSegment Trail[kLongestSnake + 1];
extern std::int32_t SnakeLength;
extern std::int32_t DirX;
extern std::int32_t DirY;
extern std::int32_t FoodX;
extern std::int32_t FoodY;
extern TForm1* Form1;
