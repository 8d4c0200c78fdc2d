#pragma once

#include "desk_page.h"
#include "pending_work.h"
#include "visit_data.h"

#include <coroutine>
#include <memory>
#include <vector>

#include <QCoroTask>
#include <QMap>
#include <QPointer>
#include <QString>

class ChartPlace;
class Clinic;
class DateField;
class Field;
class PreviousVisits;
class QPushButton;
class QScrollArea;
class QShortcut;
class QStackedLayout;
class QVBoxLayout;
class RxRow;
class Text;
class VisitParts;
struct RxLineDraft;

// The page on which the doctor records one visit: complaint, history, examination, diagnosis,
// plan, private notes, follow-up date, vital signs and the prescription, beside the patient's
// previous visits. It reads the visit when it opens and again after each save, into inputs
// that live as long as the page: a change elsewhere in the store never touches what is being
// typed. Control+S saves; the head's actions finish the visit, print the prescription, write
// an invoice and write a medical report. Leaving the page in any way saves first what was
// typed since the last read; when that save fails the page stays where it can.
//
// The page opens with what its first screen shows (the head and its actions, the allergy band,
// the vital signs and the story's texts); the dental chart, the previous visits and the
// prescription follow in the next turns of the event loop, after the first paint. Whatever
// needs the whole page (a save, leaving, a key that moves the focus or acts, the accessors of
// the later parts) builds the rest at once first.
class VisitScreen : public DeskPage, public PendingWork
{
    Q_OBJECT
public:
    VisitScreen(Clinic &clinic, const QString &visitId, QWidget *parent = nullptr);
    ~VisitScreen() override;

    const QString &visitId() const { return m_visitId; }
    const VisitRecord &record() const { return m_record; }
    bool isLoaded() const { return m_record.loaded(); }
    bool isSaving() const { return m_saving; }
    // Every part of the page is built (a page still loading has none to build).
    bool isComplete() const;

    // The input of one of the page's texts ("complaint", ..., "follow_up_on", the vital signs'
    // keys, "rx_notes"): a QLineEdit or a QTextEdit; null while loading. Asking for an input of
    // a part not built yet builds the rest of the page first; so do the accessors below but
    // allergyBand().
    QWidget *input(const QString &key) const;
    QString text(const QString &key) const;
    QList<RxRow *> rows() const;
    PreviousVisits *previousVisits() const;
    QWidget *allergyBand() const { return m_allergy; }
    QWidget *dentalChart() const;

    // Saves the visit and its prescription (and finishes the visit when asked), then reads
    // them back. A request while a save runs starts no second one: it waits for the running
    // save and answers its outcome. True when the save went through.
    QCoro::Task<bool> save(bool finish = false);
    QCoro::Task<void> print();
    QCoro::Task<void> report();
    QCoro::Task<void> charge();

    // Something typed differs from what the page last read: a save would store it.
    bool hasChanges() const;
    // Saves (without finishing) when something changed; a failed save shows its error toast
    // and keeps every text. True when nothing is left unsaved.
    bool writePending() override;

    // Below this page width the previous visits stand under the main column.
    static constexpr int foldWidth = 1000;
    static constexpr int sideGap = 20;
    // What a column's vertical scroll bar may take of its width.
    static constexpr int scrollBarRoom = 8;

Q_SIGNALS:
    // The parts built after the first paint are all there.
    void completed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct SaveEnd;

    VisitScreen(Clinic &clinic, const QString &visitId, QWidget *actions, QWidget *parent);

    void load();
    void build();
    void fill();
    void placePrevious();
    // Fills the main column's widget with the allergy band and the first panels.
    void buildMain(QWidget *main);
    // The parts built after the first paint.
    void buildChart();
    void buildPrevious();
    void buildRx();
    // Builds the parts not built yet, now (the page is logically the same before and after).
    void completeNow() const;
    // Notes what the parts built since the last read show as read.
    void noteRead();
    QWidget *vitalsPanel();
    QWidget *storyPanel();
    QWidget *rxPanel();
    Field *addField(const QString &key, Field *field);
    void fillRx();
    void setLines(const QList<std::shared_ptr<RxLineDraft>> &lines);
    RxRow *addRow(const std::shared_ptr<RxLineDraft> &line);
    void newLine();
    void removeRow(RxRow *row);
    void orderTabs();
    void updateActions();
    bool saveNow(bool finish);
    void endSave(bool ok);
    // What a save would store of the parts built, as texts by input: the page's texts and the
    // named prescription lines.
    QMap<QString, QString> draft() const;

    Clinic &m_clinic;
    const QString m_visitId;
    VisitRecord m_record;
    QMap<QString, QString> m_loaded; // the draft as the last read left it
    bool m_saving = false;
    bool m_lastSaveOk = false;
    std::vector<std::coroutine_handle<>> m_waiters;

    QWidget *m_actions;
    QPushButton *m_report;
    QPushButton *m_invoice;
    QPushButton *m_print;
    QPushButton *m_save;
    QPushButton *m_finish;
    QShortcut *m_saveKey;
    QStackedLayout *m_pages;
    QWidget *m_body = nullptr;
    VisitParts *m_parts;

    QMap<QString, Field *> m_fields;
    DateField *m_followUp = nullptr;
    QWidget *m_allergy = nullptr;
    Text *m_allergyText = nullptr;
    QWidget *m_dental = nullptr;
    QPointer<ChartPlace> m_chartPlace; // until the chart comes
    QPointer<QWidget> m_lastFocus;
    QVBoxLayout *m_rowsLayout = nullptr;
    QPushButton *m_addDrug = nullptr;
    QList<RxRow *> m_rows;
    PreviousVisits *m_previous = nullptr;
    QScrollArea *m_side = nullptr;
    QVBoxLayout *m_mainColumn = nullptr;
    QWidget *m_story = nullptr; // the story's panel, above the prescription's
};
