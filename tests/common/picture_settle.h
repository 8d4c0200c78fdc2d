#pragma once

class QWidget;

// Waits (bounded) until the web views shown under `root` have drawn their pages at their
// present size, so that a picture of the window taken next shows those pages and not an
// older frame: each page has laid itself out at its view's width and painted a frame after
// that, and two grabs of the window in a row come out the same. Without web views, or on
// the offscreen platform (where they draw nothing), it returns at once.
void settleWebViews(QWidget *root);
