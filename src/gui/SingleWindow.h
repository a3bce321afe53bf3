#pragma once
// The accessor of a window that exists at most once. A window class W derives
// from SingleWindow<W> (after its Qt base) and befriends it; W::instance()
// returns the open window or makes a new one, W::existing() never makes one.
// The pointer follows the window's life: a deleted window is gone for the
// accessor, and the next request makes a new one.

#include <QPointer>

template <typename W>
class SingleWindow {
public:
    /// The open window, or a new one with its opening done.
    static W *instance()
    {
        if (!s_window) {
            // Known to the accessor before its opening runs, so that the
            // opening (and whatever it calls) reaches this window.
            s_window = new W;
            s_window->opening();
        }
        return s_window;
    }
    /// The open window, or nullptr; never makes one.
    static W *existing() { return s_window; }

protected:
    /// What a new window does once the accessor knows it; a window that needs
    /// it hides this with its own.
    void opening() {}
    /// A window closed for good, though Qt deletes it later: the next request
    /// makes a new one.
    static void forget(const W *window)
    {
        if (s_window == window)
            s_window = nullptr;
    }

private:
    static inline QPointer<W> s_window;
};
