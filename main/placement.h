#pragma once

// Where a new window opens beside the main window, worked out from
// rectangles alone so that it can be tested without a screen.

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

// The frame of a new window of `size` (frame included) on `screen` (its
// available area) beside the main window's frame `owner`: right of it where
// the screen has room for the whole window there, else left of it; failing
// both, the place on the screen that covers the least of `keepClear` (the
// main window's steps); where several cover as little, the one on the far
// side of the screen from the owner, at its height. A window larger than the
// screen is shrunk to it.
QRect placeBeside(const QRect &screen, const QRect &owner, const QRect &keepClear, QSize size);

// Where a window whose form is `form` in size goes on `screen` (its available
// area), asked for with its frame at `wanted`: the client keeps the form's
// size where the frame fits the screen; else it is cut to the screen, with
// room for the scroll bar (`scrollBar` wide) that a cut side needs across
// it, and the form scrolls. The frame is then moved onto the screen as far as
// it must. `frame` holds the frame's margins around the client.
struct WindowFit {
    QPoint frameAt;
    QSize client;
    friend bool operator==(const WindowFit &, const WindowFit &) = default;
};
WindowFit fitOnScreen(const QRect &screen, const QMargins &frame, QSize form, QPoint wanted, int scrollBar);
