#pragma once

#include <functional>

class QImage;
class QSize;
class QString;
class QWidget;

// Waits (bounded) until the web views shown under `root` have drawn their pages at their
// present size, so that a picture of the window taken next shows those pages and not an
// older frame: each page has laid itself out at its view's width and painted a frame after
// that, and two grabs of the window in a row come out the same. Without web views, or on
// the offscreen platform (where they draw nothing), it returns at once.
void settleWebViews(QWidget *root);

// With HALVORA_SCREENS set to a folder, saves the image there as fileName; fails the test
// when the image is empty.
void keepPicture(const QImage &image, const QString &fileName);

// Pictures of `window` at the program's smallest and usual sizes, kept (see keepPicture) as
// <name>-<width>.png: for each size, `showAt` resizes the window and lets it settle, then
// the window is grabbed.
void savePictures(QWidget *window, const QString &name, const std::function<void(const QSize &)> &showAt);
