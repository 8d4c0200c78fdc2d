#pragma once

#include "clinic/repo.h"
#include "value.h"

#include <functional>
#include <memory>

#include <QString>
#include <QWidget>

class ListCursor;
class QGridLayout;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

// One prescription line being edited. The page and its row share it; a row belongs to its
// line object, so removing one line leaves the other rows as they are.
struct RxLineDraft
{
    QString drugId; // the catalogue drug the line was picked from, or empty
    QString name;
    QString dose;
    QString frequency;
    QString duration;
    QString instructions;
    QString strength; // copied from the picked drug; null for none
    QString form;

    static std::shared_ptr<RxLineDraft> from(const Row &line);
    // The line as Clinic::prescribe takes it: texts trimmed.
    RxLine toRow() const;
};

// The editor row of one prescription line: the drug name with its suggestions from the
// catalogue, dose, frequency, duration, instructions and a remove button. The suggestions
// stand in a box under the row, inside the page's layout, scrolled into view when it opens;
// Down and Up in the name choose one of them and Enter picks it.
class RxRow : public QWidget
{
    Q_OBJECT
public:
    RxRow(Clinic &clinic, std::shared_ptr<RxLineDraft> line, QWidget *parent = nullptr);

    const std::shared_ptr<RxLineDraft> &line() const { return m_line; }
    // Edits another line from now on: its texts replace the inputs' and the suggestions close.
    void setLine(std::shared_ptr<RxLineDraft> line);
    // Removes the line from the page; set by the page.
    std::function<void()> onRemove;

    const Rows &suggestions() const { return m_suggestions; }
    QWidget *suggestionBox() const { return m_box; }
    // The entries of the suggestion box, in order.
    QList<QWidget *> suggestionEntries() const;
    QLineEdit *nameEdit() const { return m_name; }
    ListCursor *cursor() const { return m_cursor; }
    QLineEdit *doseEdit() const { return m_dose; }
    QLineEdit *frequencyEdit() const { return m_frequency; }
    QLineEdit *durationEdit() const { return m_duration; }
    QLineEdit *instructionsEdit() const { return m_instructions; }

    // Picks a suggested drug for the line.
    void pick(const Row &drug);
    // Closes the suggestion box.
    void closeSuggestions();

    // Below this width the line takes two rows: name and dose, then the rest.
    static constexpr int twoRowsWidth = 620;
    bool isTwoRows() const { return m_twoRows; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QLineEdit *input(const QString &hint, QString RxLineDraft::*field);
    void arrange(bool twoRows);
    void search(const QString &typed);
    void showSuggestions(const Rows &drugs);

    Clinic &m_clinic;
    std::shared_ptr<RxLineDraft> m_line;
    Rows m_suggestions;
    QLineEdit *m_name;
    QLineEdit *m_dose;
    QLineEdit *m_frequency;
    QLineEdit *m_duration;
    QLineEdit *m_instructions;
    QToolButton *m_remove = nullptr;
    QGridLayout *m_inputs = nullptr;
    bool m_twoRows = false;
    QWidget *m_box;
    QVBoxLayout *m_entries;
    ListCursor *m_cursor = nullptr;
};
