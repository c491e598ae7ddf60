// SPDX-License-Identifier: MIT
#include "snake/Unit1.hpp"

#include <algorithm>
#include <string>

#include "forms/toolkit/random.hpp"
#include "forms/toolkit/virtual_keys.hpp"
#include "snake/main_icon.hpp"

using forms::TCanvas;
using forms::TColor;
using forms::TObject;

TSegment Segments[kLongestSnake + 1];
TSegment Trail[kLongestSnake + 1];
std::int32_t SnakeLength;
std::int32_t DirX;
std::int32_t DirY;
std::int32_t FoodX;
std::int32_t FoodY;
TForm1* Form1;

namespace {

constexpr TColor kFrameOlive = forms::RGB(100, 100, 0);

void UseColor(TCanvas& canvas, TColor color) {
    canvas.Brush.Color = color;
    canvas.Pen.Color = color;
}

// The circle of the given radius around (x, y).
void Disc(TCanvas& canvas, std::int32_t x, std::int32_t y, std::int32_t radius) {
    canvas.Ellipse(x - radius, y - radius, x + radius, y + radius);
}

std::string Position(std::int32_t x, std::int32_t y, const char* tail) {
    return "x=" + std::to_string(x) + "  y=" + std::to_string(y) + tail;
}

}  // namespace

TForm1::TForm1() {
    Caption = "Vorta";
    Left = 178;
    Top = 132;
    ClientWidth = 688;
    ClientHeight = 474;
    Color = forms::clBtnFace;
    Font = {"MS Sans Serif", -11, forms::clWindowText};
    Icon = &MAINICON;
    OnCreate = [this](TObject* Sender) { FormCreate(Sender); };
    OnKeyDown = [this](TObject* Sender, std::uint16_t& Key, forms::TShiftState Shift) {
        FormKeyDown(Sender, Key, Shift);
    };
    OnPaint = [this](TObject* Sender) { FormPaint(Sender); };
    Timer1 = CreateTimer(80, [this](TObject* Sender) { Timer1Timer(Sender); });
    Timer3 = CreateTimer(5000, [this](TObject* Sender) { Timer3Timer(Sender); });
}

void TForm1::FormCreate(TObject*) {
    forms::Randomize();
    SnakeLength = 3;
    DirX = 10;
    DirY = 0;
    for (int k = 1; k <= kLongestSnake; ++k) {
        const int blue = forms::Random(255);
        const int green = forms::Random(255);
        const int red = forms::Random(255);
        Segments[k].Color = static_cast<std::int32_t>(forms::RGB(red, green, blue));
        Segments[k].X = 100;
        Segments[k].Y = 100;
        Trail[k].X = 100;
        Trail[k].Y = 100;
    }
    Segments[1].Color = 3;
    Segments[2].Color = 999;
    Segments[3].Color = 20000;
    Form1->Width = Form1->Width / 5 * 5;
    Form1->Height = Form1->Height / 5 * 5;
}

void TForm1::Timer1Timer(TObject*) {
    TCanvas& canvas = *Form1->Canvas;

    // The body follows: every segment takes its predecessor's place.
    for (int k = SnakeLength - 1; k >= 1; --k) {
        Trail[k + 1].X = Segments[k + 1].X;
        Trail[k + 1].Y = Segments[k + 1].Y;
        Segments[k + 1].X = Segments[k].X;
        Segments[k + 1].Y = Segments[k].Y;
    }

    // The head moves.
    TSegment& head = Segments[1];
    head.X += DirX;
    head.Y += DirY;

    // Still inside the field?
    bool Alive = true;
    if (head.X > Form1->Width - 100 || head.X < 5 || head.Y > Form1->Height - 35 || head.Y < 5) {
        Alive = false;
    }

    // Off the body?
    for (int k = 2; k <= SnakeLength; ++k) {
        if (Segments[k].X == head.X && Segments[k].Y == head.Y) Alive = false;
    }

    // Food reached, even on the tick that ends the game.
    if (head.X == FoodX && head.Y == FoodY) SnakeLength = std::min(SnakeLength + 10, kLongestSnake);

    // Paint over the cell the tail has left.
    UseColor(canvas, Form1->Color);
    Disc(canvas, Trail[SnakeLength].X, Trail[SnakeLength].Y, 5);

    // The snake from the tail to the head, the head on top.
    for (int k = SnakeLength; k >= 1; --k) {
        UseColor(canvas, static_cast<TColor>(Segments[k].Color));
        Disc(canvas, Segments[k].X, Segments[k].Y, 5);
    }

    // The head's mark, in the tail's colour.
    UseColor(canvas, static_cast<TColor>(Segments[SnakeLength].Color));
    Disc(canvas, head.X, head.Y, 2);

    canvas.TextOut(Form1->Width - 100, 50, "длинна=" + std::to_string(SnakeLength));
    canvas.TextOut(Form1->Width - 100, 70, Position(head.X, head.Y, "   "));

    if (!Alive) {
        Timer1->Enabled = false;
        canvas.TextOut(Form1->Width - 100, 70, "длинна трупа=" + std::to_string(SnakeLength));
    }
}

void TForm1::FormKeyDown(TObject*, std::uint16_t& Key, forms::TShiftState) {
    if (Key == forms::VK_LEFT && DirX != 10) {
        DirX = -10;
        DirY = 0;
    }
    if (Key == forms::VK_RIGHT && DirX != -10) {
        DirX = 10;
        DirY = 0;
    }
    if (Key == forms::VK_UP && DirY != 10) {
        DirX = 0;
        DirY = -10;
    }
    if (Key == forms::VK_DOWN && DirY != -10) {
        DirX = 0;
        DirY = 10;
    }
}

void TForm1::Timer3Timer(TObject*) {
    TCanvas& canvas = *Form1->Canvas;

    FoodX = forms::Random(Form1->Width - 110) / 10 * 10;
    FoodY = forms::Random(Form1->Height - 40) / 10 * 10;

    // Food put on the snake goes to column 5, which no head ever reaches.
    for (int k = 1; k <= SnakeLength; ++k) {
        if (Segments[k].X == FoodX && Segments[k].Y == FoodY) FoodX = 5;
    }

    // In the pen and brush the last tick left.
    canvas.Rectangle(FoodX - 5, FoodY - 5, FoodX + 5, FoodY + 5);
    canvas.TextOut(Form1->Width - 100, 170, Position(FoodX, FoodY, "  "));
}

void TForm1::FormPaint(TObject*) {
    TCanvas& canvas = *Form1->Canvas;
    canvas.Pen.Color = kFrameOlive;
    canvas.Rectangle(5, 5, Form1->Width - 100, Form1->Height - 35);
}
