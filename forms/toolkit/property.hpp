// SPDX-License-Identifier: MIT
// A member that reads and writes through its owner's accessors, so that `Form1->Width = 690`
// resizes the window at once and `Timer1->Enabled = false` stops the timer, as toolkit properties
// do.
#pragma once

namespace forms {

template <class Owner, class T, T (Owner::*Get)() const, void (Owner::*Set)(T)>
class Property {
  public:
    explicit Property(Owner* owner) : owner_(owner) {}
    Property(const Property&) = delete;

    operator T() const { return (owner_->*Get)(); }
    Property& operator=(T value) {
        (owner_->*Set)(value);
        return *this;
    }
    Property& operator=(const Property& other) { return *this = static_cast<T>(other); }

  private:
    Owner* owner_;
};

}  // namespace forms
