#pragma once
// While one lives on the main thread, the pointer over the program's windows shows the busy cursor.
// A synchronous transfer blocks the event loop: nothing else would tell the user the program is at
// work and not hung.
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    bool set_ = false;
};
