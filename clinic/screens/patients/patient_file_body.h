#pragma once

#include "value.h"

#include <array>
#include <functional>

#include <QPointer>
#include <QWidget>

class Clinic;
class LinesPanel;
struct ListLine;
class QScrollArea;
class QVBoxLayout;
struct PatientFile;

// The two columns of a patient's file: at the start side the allergy warning, the balance,
// the medical information and the upcoming appointments; beside it the clinical panels (for
// doctors) and the account. Each column scrolls by itself and keeps its scroll position when
// the file is drawn again; the panels that hold state of their own (charts, attachments) are
// kept across redraws and only made or removed when who sees them changes.
class PatientFileBody : public QWidget
{
    Q_OBJECT
public:
    PatientFileBody(Clinic &clinic, QWidget *parent = nullptr);

    static constexpr int sideWidth = 340;
    static constexpr int columnGap = 16;

    void draw(const PatientFile &file);

    // Called with an invoice's id when its line is clicked.
    std::function<void(const QString &invoiceId)> onInvoice;

    // The side column's content, beside the main column or, where the main column would be
    // narrower than its panels need, on top of it.
    bool sideOnTop() const;
    QScrollArea *sideScroll() const { return m_sideScroll; }
    QScrollArea *mainScroll() const { return m_mainScroll; }
    LinesPanel *visitsPanel() const { return m_visits; }
    LinesPanel *accountPanel() const { return m_account; }
    LinesPanel *upcomingPanel() const { return m_upcoming; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    enum Part { Dental, Perio, Reports, Pregnancy, Vaccines, Visits, Files, Account, PartCount };

    void drawSide(const PatientFile &file);
    void drawPatientParts(const Row &patient);
    void drawMain(const PatientFile &file);
    QWidget *makePart(Part part, const Row &patient);
    void placeSide();
    QList<ListLine> visitLines(const PatientFile &file) const;
    QList<ListLine> accountLines(const PatientFile &file) const;

    Clinic &m_clinic;
    QScrollArea *m_sideScroll;
    QScrollArea *m_mainScroll;
    QVBoxLayout *m_sideColumn;
    QVBoxLayout *m_mainColumn;
    QWidget *m_sideContent;
    QList<QWidget *> m_sideParts;
    Row m_sidePatient; // the row the side parts were drawn from
    LinesPanel *m_upcoming = nullptr;
    LinesPanel *m_visits = nullptr;
    LinesPanel *m_account = nullptr;
    std::array<QPointer<QWidget>, PartCount> m_parts;
};
