#pragma once

#include <functional>
#include <optional>

#include <QCoroTask>
#include <QDate>
#include <QString>
#include <QWidget>

class QLineEdit;

struct DateFieldOptions
{
    std::optional<QDate> first = {};
    std::optional<QDate> last = {};
    bool autofocus = false;
    std::function<void(const QString &)> onChanged = {};
    std::optional<QDate> initial = {};
};

// A labelled date input holding "YYYY-MM-DD" text (Latin digits, left to right, at the
// input's right-hand side), with a calendar button at its start. The calendar opens from the
// button, or from a click into the input while it does not have the keyboard focus.
class DateField : public QWidget
{
    Q_OBJECT
public:
    explicit DateField(const QString &label, const DateFieldOptions &options = {}, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    QLineEdit *lineEdit() const { return m_edit; }
    bool isPicking() const { return m_picking; }

    // The earliest and latest dates that can be picked when today is the given day.
    static QPair<QDate, QDate> range(const QDate &today, std::optional<QDate> first,
                                     std::optional<QDate> last);
    // A text read as an ISO 8601 calendar date or date-time (four-digit year or more, two-digit
    // month and day, dashes optional), after trimming and turning digits Latin.
    static std::optional<QDate> readDate(const QString &text);
    // The date the picker opens at.
    static QDate openingDate(const QString &text, std::optional<QDate> initial, const QDate &today,
                             const QDate &first, const QDate &last);
    // "YYYY-MM-DD" (the year without leading zeros).
    static QString format(const QDate &date);

    // Opens the picker (does nothing while one is open). The chooser can be replaced, for
    // tests; by default it shows the calendar dialog.
    QCoro::Task<void> pick();
    using Chooser = std::function<QCoro::Task<std::optional<QDate>>(QWidget *parent, QString heading,
                                                                    QDate at, QDate first, QDate last)>;
    void setChooser(Chooser chooser) { m_chooser = std::move(chooser); }

Q_SIGNALS:
    void changed(const QString &text);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString m_label;
    DateFieldOptions m_options;
    QLineEdit *m_edit;
    bool m_picking = false;
    bool m_focusedByPress = false;
    Chooser m_chooser;
};

// The calendar dialog: opens at `at` within [first, last] under the heading; completes with
// the chosen date or nothing.
QCoro::Task<std::optional<QDate>> pickDate(QWidget *parent, QString heading, QDate at, QDate first,
                                           QDate last);
