// SPDX-License-Identifier: MIT
#pragma once
// When the line being edited is shown again after the terminal changed its size. A drag of the
// window's edge changes it many times, a few milliseconds apart in a terminal window and a
// quarter of a second apart in tmux, which passes sizes on no more often: the line is shown
// again once, when no change has come for kSettledMs, or at once when a key comes.
//
//   Settled -> Due      a change noticed while a line is edited
//   Due     -> Settled  the size settled or a key came: the line is shown again
// A change while no line is edited needs nothing: the next line is laid out as it starts.

namespace console {

class SizeChanges {
  public:
    static constexpr int kSettledMs = 300;

    void noticed(bool editing) {
        if (editing) state_ = State::Due;
    }
    bool due() const { return state_ == State::Due; }
    void shown_again() { state_ = State::Settled; }

  private:
    enum class State { Settled, Due };
    State state_ = State::Settled;
};

}  // namespace console
