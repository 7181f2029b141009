#pragma once
// The busy cursor over the whole application for as long as the guard
// lives: restored on every way out of the scope, errors included.

namespace corvantis {

class BusyCursor final {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace corvantis
