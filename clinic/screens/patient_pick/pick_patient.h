#pragma once

#include "dialogs.h"
#include "value.h"

#include <memory>
#include <optional>

#include <QCoroTask>
#include <QString>

class Clinic;
class QPushButton;
class SearchBox;
class ListCursor;
class LiveBase;

// The patient picker: a search over the patients, one tile per match; a click on a tile closes
// the dialog with that patient, and so does Enter on the tile chosen with Down and Up from the
// search box. A patient who is not found can be added from here, and is then
// the choice.
class PickPatient : public DeskDialog
{
    Q_OBJECT
public:
    PickPatient(Clinic &clinic, std::shared_ptr<std::optional<Row>> choice, QWidget *parent = nullptr);

    static constexpr int listLimit = 60;

    SearchBox *searchBox() const { return m_search; }
    LiveBase *list() const { return m_list; }
    QPushButton *addButton() const { return m_add; }
    ListCursor *cursor() const { return m_cursor; }

private:
    QWidget *build(QWidget *current, const Rows &rows);
    void choose(const Row &patient);
    QCoro::Task<void> addNew();

    Clinic &m_clinic;
    std::shared_ptr<std::optional<Row>> m_choice;
    QString m_text;
    Rows m_rows; // the patients the tiles show, in order
    SearchBox *m_search;
    ListCursor *m_cursor;
    QPushButton *m_add;
    LiveBase *m_list;
};

// Shows the patient picker over context's window; completes when it closes, with the chosen
// (or newly added) patient row, or nothing when it was closed without a choice.
QCoro::Task<std::optional<Row>> pickPatient(QWidget *context, Clinic &clinic);
