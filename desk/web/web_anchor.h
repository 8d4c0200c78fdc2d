#pragma once

class QWidget;

// The widget that holds the web views made inside it: their browsing profile (cookies and site
// storage) and the warm components are kept per anchor. The shell makes itself one, so that
// they live only as long as the signed-in member's shell; a widget in no anchor has its window.
namespace WebAnchor {

// Makes holder the anchor of the web views made inside it.
void mark(QWidget *holder);
// The anchor widget is in (widget itself when marked), else its window; null for null.
QWidget *of(QWidget *widget);

} // namespace WebAnchor
