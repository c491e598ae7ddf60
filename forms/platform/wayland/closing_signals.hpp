// SPDX-License-Identifier: MIT
// TERM, INT and HUP taken for a close while this lives: each is written to a pipe that the loop
// waits on beside the display, so that a signal ends the game however long the compositor takes
// to answer, the first roundtrip included.
#pragma once

namespace forms {

class ClosingSignals {
  public:
    // Throws DisplayUnavailable when the pipe cannot be made.
    ClosingSignals();
    ~ClosingSignals();
    ClosingSignals(const ClosingSignals&) = delete;
    ClosingSignals& operator=(const ClosingSignals&) = delete;

    // The descriptor that becomes readable once a signal has come.
    int Fd() const;
    // Whether one came since the last call; reads the pipe empty.
    bool Take();
};

}  // namespace forms
