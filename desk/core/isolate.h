#pragma once

#include <QString>

// A value shown inside an Arabic sentence: a phone "0944 123 456", a date, a time, an amount
// with its currency, a lot "HB-٩٩٢١", a file number, a percentage. Left bare in a right-to-left
// sentence, its blanks, dashes and signs take the sentence's direction and its parts come out
// in reverse ("456 123 0944", "07-03-2025"). isolate() wraps it in the Unicode first-strong
// isolate, U+2068 … U+2069: the value is laid out on its own, in the direction of its first
// letter (left to right when it has none, as numbers, dates and phones have), and stands in the
// sentence as one neutral piece, so it reads as it was typed.
//
// For texts on screen only. Stored values, search texts, what is typed into an input and the
// printed documents (which lay mixed runs out themselves) never carry the marks.
QString isolate(const QString &value);

// The same for a web page: the value, already escaped for HTML, in a <bdi> element, which the
// page lays out as an isolate in the direction of its first letter.
QString isolateHtml(const QString &escapedValue);

// The text with the marks isolate() adds (and the other isolate marks, U+2066 to U+2069) taken
// out: for a shown text that goes back into data.
QString withoutIsolates(QString text);
