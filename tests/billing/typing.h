#pragma once

#include <QString>
#include <QTest>
#include <QWidget>

// Types text into a widget one key press at a time, Arabic letters and digits included
// (QTest::keyClicks takes Latin characters only).
inline void typeInto(QWidget *widget, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}
