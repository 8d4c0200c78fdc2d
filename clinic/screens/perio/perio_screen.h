#pragma once

#include "clinic/repo.h"
#include "desk_page.h"
#include "value.h"
#include "web/web_component.h"

#include <exception>
#include <optional>

#include <QJsonArray>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>

class Card;
class DateField;
class Dropdown;
class Field;
class PerioCard;
class QStackedWidget;

// The page of one gum exam: kind, date, printing and deleting in the header; six summary
// figures with the previous exam's; the chart itself (a web component) and the notes. The
// chart's changes are saved 300 ms after the last one, and never later than a second after
// the first change not yet saved, however fast the typing goes on; the notes 500 ms after the
// last keystroke; kind and date at once. Leaving the page in any way, and the desktop asking
// for the data before a log-out, write what is pending. A write that fails is told in an
// error toast; what was typed stays on the page and is written again with the next save.
class PerioScreen : public DeskPage
{
    Q_OBJECT
public:
    PerioScreen(Clinic &clinic, const QString &examId, QWidget *parent = nullptr);
    ~PerioScreen() override;

    // How long the saves wait after the last change, and the longest the chart's changes
    // wait after the first one not yet saved (tests lengthen them).
    static inline int gridDelayMs = 300;
    static inline int gridMaxWaitMs = 1000;
    static inline int notesDelayMs = 500;

    QString examId() const { return m_examId; }
    // The exam, its patient and the page are ready (a missing exam never is).
    bool isShown() const { return m_exam.has_value(); }
    // The chart is mounted in the page.
    bool isMounted() const { return m_mounted; }
    bool hasPendingSaves() const { return m_grid.has_value() || m_notesPending; }
    QVariantMap summary() const { return m_summary; }
    WebComponent *component() const { return m_component; }
    Field *notesField() const { return m_notes; }
    DateField *dateField() const { return m_date; }
    Dropdown *kindChoice() const { return m_kind; }
    PerioCard *card(const QString &key) const;

    // Prints the exam: the header into the page, then the view's own printing on A4 landscape.
    void print();
    // Asks, then deletes the exam and closes the page.
    QCoro::Task<void> deleteExam();
    // Writes the pending saves now.
    void flushSaves();

Q_SIGNALS:
    void mounted();

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Parts;
    PerioScreen(Clinic &clinic, const QString &examId, Parts *parts, QWidget *parent);
    void load();
    void startChart();
    void received(const QString &name, const QJsonArray &values);
    void showSummary();
    void writeGrid();
    void writeNotes();
    // Tells a write of the user's that failed, while the page is there to tell it.
    void failed(const QString &what, const std::exception &error);
    void close();

    Clinic m_clinic;
    const QString m_examId;
    QStackedWidget *m_body;
    QWidget *m_actions;
    std::optional<Row> m_exam;
    Row m_patient;
    std::optional<QVariantMap> m_previous;
    QVariantMap m_summary;
    QList<PerioCard *> m_cards;
    Card *m_frame = nullptr;
    Dropdown *m_kind = nullptr;
    DateField *m_date = nullptr;
    Field *m_notes = nullptr;
    QPointer<WebComponent> m_component;
    bool m_mounted = false;
    bool m_deleted = false;
    bool m_printing = false;
    bool m_closing = false;

    struct GridSave
    {
        QVariantMap teeth;
        std::optional<QVariantMap> summary;
    };
    std::optional<GridSave> m_grid;
    QTimer m_gridTimer;
    QTimer m_gridDeadline; // runs from the first change not yet saved
    bool m_notesPending = false;
    QString m_notesText;
    QTimer m_notesTimer;
};
