#pragma once

#include <functional>

#include <QString>
#include <QWidget>

class QLineEdit;
class QTextEdit;
class Text;

struct FieldOptions
{
    QString hint = {};
    bool number = false;
    bool autofocus = false;
    int lines = 1;
    bool multiline = false;
    std::function<void(const QString &)> onSubmitted = {};
    std::function<void(const QString &)> onChanged = {};
    QString suffix = {};
};

// A labelled text input. It is multi-line when it is not a number field and multiline is set
// or lines is above 1: it then starts `lines` lines high and grows with its text (up to 8
// lines, or 4 × lines when lines is above 1), and Enter inserts a new line. Each paragraph of
// a multi-line input reads in the direction of its first letter and starts at that side, an
// Arabic one at the right and a Latin one at the left; a paragraph without letters (empty, or
// only numbers) starts at the page's side while the text holds no Latin letter, else at the
// left. A one-line input calls onSubmitted on Enter. Number fields apply DigitsFormatter to
// every edit.
class Field : public QWidget
{
    Q_OBJECT
public:
    explicit Field(const QString &label, const FieldOptions &options = {}, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    bool isMultiline() const { return m_area != nullptr; }
    int maxLines() const { return m_maxLines; }
    // The number of text lines the input is high right now.
    int shownLines() const { return m_shownLines; }
    QLineEdit *lineEdit() const { return m_line; }
    QTextEdit *textEdit() const { return m_area; }
    QWidget *input() const;

Q_SIGNALS:
    void changed(const QString &text);
    void submitted(const QString &text);

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitHeight();
    void placeSuffix();
    void orientParagraphs();

    FieldOptions m_options;
    QLineEdit *m_line = nullptr;
    QTextEdit *m_area = nullptr;
    Text *m_suffix = nullptr;
    int m_maxLines = 1;
    int m_shownLines = 1;
};

// A labelled input's label: size 13, weight 500.
Text *fieldLabel(const QString &label, QWidget *parent);
