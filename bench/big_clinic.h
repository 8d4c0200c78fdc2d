#pragma once

// The large clinic the benchmarks read: 100,000 patients and 500,000 appointments, 2,000 of
// them on the board's day (2 June 2025), the rest over the three years before it; past
// appointments mostly have their visit. A benchmark can ask for fewer appointments and for
// other columns of its patients, and for another number of patients.
#include "clinic/repo.h"
#include "clock.h"
#include "desk.h"
#include "local_db.h"
#include "time_text.h"

#include <functional>
#include <memory>

#include <QRandomGenerator>
#include <QTemporaryDir>

constexpr int kPatients = 100'000;
constexpr int kAppointments = 500'000;
constexpr int kBoardDay = 2'000;

// One clinic shared by every benchmark: building it takes a while.
struct BigClinic
{
    // The patients of the today board and the patient search.
    static Row boardPatient(int k, const QString &name, const QString &phone)
    {
        return { { QStringLiteral("file_no"), k + 1 },
                 { QStringLiteral("name"), name },
                 { QStringLiteral("phone"), phone },
                 { QStringLiteral("gender"), k % 2 ? QStringLiteral("f") : QStringLiteral("m") },
                 { QStringLiteral("birth_date"), QStringLiteral("1985-04-12") },
                 { QStringLiteral("address"), QStringLiteral("دمشق - المزة") },
                 { QStringLiteral("balance"), 0 } };
    }

    struct Shape
    {
        int appointments = kAppointments; // the first kBoardDay of them on the board's day
        // The row of patient `k` (from 0) with its name and phone.
        std::function<Row(int k, const QString &name, const QString &phone)> patient = boardPatient;
        int patients = kPatients;
    };

    QTemporaryDir dir;
    std::unique_ptr<Desk> desk;
    std::unique_ptr<Clinic> clinic;
    QDateTime boardDay;
    QStringList patients; // ids by file number

    BigClinic()
        : BigClinic(Shape {})
    { }

    explicit BigClinic(const Shape &shape)
    {
        desk = Desk::boot(dir.filePath(QStringLiteral("bench.db")));
        clinic = std::make_unique<Clinic>(*desk);
        boardDay = QDateTime(QDate(2025, 6, 2), QTime(12, 0));
        Clock::setNow([utc = boardDay.toUTC()] { return utc; });
        fill(shape);
        reopen();
    }

    // The store as the program finds it when it starts: a clinic this size got its rows through
    // the first sync's own connection, so the store's connection starts with an empty cache
    // rather than one holding what writing the whole clinic left in it.
    void reopen()
    {
        const QString path = dir.filePath(QStringLiteral("bench.db"));
        clinic.reset();
        desk.reset();
        desk = Desk::boot(path);
        clinic = std::make_unique<Clinic>(*desk);
    }

    void fill(const Shape &shape)
    {
        static const char16_t *const first[]
            = { u"أحمد", u"محمد", u"سارة", u"ليلى",  u"خالد", u"رنا",  u"يوسف", u"مريم", u"عمر",  u"هدى",
                u"سامي", u"نور",  u"علي",  u"فاطمة", u"حسن",  u"زينب", u"كريم", u"لمى",  u"باسل", u"ريم" };
        static const char16_t *const family[]
            = { u"الخطيب", u"الحلبي", u"الشامي", u"العلي", u"النجار",  u"الحداد", u"المصري", u"السيد",
                u"الأحمد", u"القاسم", u"الزين",  u"الحسن", u"الرفاعي", u"الجابر", u"الكردي", u"الصباغ" };
        QRandomGenerator random(42);
        patients.reserve(shape.patients);
        LocalDb &db = desk->db();
        db.tx([&](Tx &tx) {
            for (int k = 0; k < shape.patients; ++k) {
                const QString name = QString::fromUtf16(first[random.bounded(20)]) + u' '
                    + QString::fromUtf16(first[random.bounded(20)]) + u' '
                    + QString::fromUtf16(family[random.bounded(16)]);
                const QString phone
                    = QStringLiteral("09") + QString::number(random.bounded(10'000'000, 99'999'999));
                patients << tx.insert(QStringLiteral("cl_patients"), shape.patient(k, name, phone));
            }
        });

        // 2,000 appointments on the board's day, the rest spread over the three years before it;
        // past appointments mostly have their visit.
        const qint64 dayStart = QDateTime(boardDay.date(), QTime(8, 0)).toSecsSinceEpoch();
        db.tx([&](Tx &tx) {
            for (int k = 0; k < shape.appointments; ++k) {
                const bool onBoard = k < kBoardDay;
                const qint64 start = onBoard ? dayStart + qint64(k % 48) * 15 * 60
                                             : dayStart - qint64(random.bounded(1, 3 * 365)) * 86'400
                        + qint64(random.bounded(48)) * 15 * 60;
                const QString patient = patients.at(random.bounded(shape.patients));
                const QString appt = tx.insert(
                    QStringLiteral("cl_appointments"),
                    { { QStringLiteral("patient_id"), patient },
                      { QStringLiteral("starts_at"), utcText(QDateTime::fromSecsSinceEpoch(start)) },
                      { QStringLiteral("ends_at"), utcText(QDateTime::fromSecsSinceEpoch(start + 15 * 60)) },
                      { QStringLiteral("status"),
                        onBoard ? QStringLiteral("booked") : QStringLiteral("done") },
                      { QStringLiteral("source"), QStringLiteral("phone") } });
                if (!onBoard && k % 5 != 0) {
                    tx.insert(
                        QStringLiteral("cl_visits"),
                        { { QStringLiteral("patient_id"), patient },
                          { QStringLiteral("appointment_id"), appt },
                          { QStringLiteral("status"), QStringLiteral("done") },
                          { QStringLiteral("started_at"), utcText(QDateTime::fromSecsSinceEpoch(start)) } });
                }
            }
        });
        db.exec(QStringLiteral("ANALYZE"));
    }
};
