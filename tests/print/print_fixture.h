/*
 * Gives print tests a clinic with known name, address, phone and members, a faked platform, and
 * short ways to make documents and read back what was printed. A test may first store settings,
 * then takes a fresh DeskPrint from printer() and either builds PDF bytes itself or prints and
 * looks at the jobs held by the fake printing service. All those DeskPrint objects work on the
 * same desk, which is how settings saved through one reach the next. The derived fixture adds
 * patients and visits with prescriptions, which live in the clinic records.
 */
#pragma once

#include "clinic_fixture.h"
#include "fake_platform.h"
#include "pdf_reader.h"
#include "platform.h"
#include "print.h"
#include "wait_task.h"

#include <QDir>
#include <QFile>

// The clinic fixture with a named clinic, named members, the fake printer and a few
// helpers for reading print-outs back.
class PrintTest : public ClinicTest
{
protected:
    void SetUp() override
    {
        ClinicTest::SetUp();
        fakes = FakePlatform::install();
        // Replaces the whole map, so a test that needs another city or phone inserts over a single
        // key afterwards. The phone has three groups so that a test can see whether they keep
        // their left-to-right order on a right-to-left page.
        desk->workspace = {
            { QStringLiteral("currency"), QStringLiteral("SYP") },
            { QStringLiteral("name"), QStringLiteral("عيادة الشفاء") },
            { QStringLiteral("city"), QStringLiteral("دمشق") },
            { QStringLiteral("address"), QStringLiteral("المزة، بناء 12") },
            { QStringLiteral("phone"), QStringLiteral("011 555 1234") },
        };
        desk->members = {
            QVariantMap { { QStringLiteral("id"), QStringLiteral("doc") },
                          { QStringLiteral("name"), QStringLiteral("د. سامر الحلبي") },
                          { QStringLiteral("role"), QStringLiteral("owner") } },
            QVariantMap { { QStringLiteral("id"), QStringLiteral("rec") },
                          { QStringLiteral("name"), QStringLiteral("ريم") },
                          { QStringLiteral("role"), QStringLiteral("reception") } },
        };
        // Same id and name as the first member, so the signed-in user is also the owner in the
        // member list.
        desk->user = QVariantMap { { QStringLiteral("id"), QStringLiteral("doc") },
                                   { QStringLiteral("name"), QStringLiteral("د. سامر الحلبي") } };
    }

    void TearDown() override
    {
        // The base teardown comes first, so the fake platform is still in place while it runs.
        ClinicTest::TearDown();
        Platform::reset();
    }

    DeskPrint printer() const { return DeskPrint(*desk); }

    void setSettings(const QVariantMap &settings) const { DeskPrint(*desk).save(settings); }

    // The settings' test document.
    static PrintDoc testDoc()
    {
        // No date and no note are set: the header then shows the current time. The text 1,000
        // occurs in the detail, the amount and the total, so look for it inside a particular row.
        PrintDoc doc;
        doc.title = QStringLiteral("تجربة طباعة");
        doc.number = QStringLiteral("1");
        doc.lines
            = { { QStringLiteral("صنف للتجربة"), QStringLiteral("1 × 1,000"), QStringLiteral("1,000") } };
        doc.totals = { { QStringLiteral("الإجمالي"), QStringLiteral("1,000") } };
        return doc;
    }

    // With HALVORA_SCREENS set, keeps the PDF there as <name>.pdf.
    static void keep(const QString &name, const QByteArray &pdf)
    {
        const QString folder = qEnvironmentVariable("HALVORA_SCREENS");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        QFile file(QDir(folder).filePath(name + QStringLiteral(".pdf")));
        // A fatal assertion only leaves this helper; the calling test is marked as failed but
        // carries on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pdf);
    }

    FakePlatform fakes;
};

// The print fixture with helpers for visits and their prescriptions.
class ClinicPrintTest : public PrintTest
{
protected:
    QString patientBorn(const QString &name, const QString &birthDate)
    {
        return clinic->savePatient(
            { { QStringLiteral("name"), name }, { QStringLiteral("birth_date"), birthDate } });
    }

    // A visit of the patient with the given prescription (none when lines is empty).
    QString visitWith(const QString &patientId, const QList<RxLine> &lines, const QString &notes = {},
                      const QString &diagnosis = {}, const std::optional<QString> &followUp = std::nullopt)
    {
        const QString visitId = clinic->startVisit(patientId);
        VisitValues values;
        values.diagnosis = diagnosis;
        values.followUpOn = followUp;
        clinic->saveVisit(visitId, values);
        // The row is read again after saveVisit, so prescribe gets the visit with its diagnosis
        // and follow-up date.
        clinic->prescribe(row(QStringLiteral("cl_visits"), visitId), lines, notes);
        return visitId;
    }

    static RxLine drug(const QString &name, const QString &dose = {}, const QString &frequency = {},
                       const QString &duration = {}, const QString &instructions = {})
    {
        RxLine line;
        line.name = name;
        line.strength = QStringLiteral("500mg");
        line.form = QStringLiteral("tablet");
        line.dose = dose;
        line.frequency = frequency;
        line.duration = duration;
        line.instructions = instructions;
        return line;
    }

    // The PDF of the last printed job.
    QByteArray lastJob() const
    {
        // ASSERT_FALSE cannot be used in a function that returns a value, so the emptiness test is
        // repeated below to keep last() off an empty list.
        EXPECT_FALSE(fakes.printing->jobs.isEmpty());
        return fakes.printing->jobs.isEmpty() ? QByteArray() : fakes.printing->jobs.last().pdf;
    }
};
