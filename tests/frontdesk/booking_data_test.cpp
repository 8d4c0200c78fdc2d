// The booking dialog's reads without widgets.
#include "clinic/screens/appointments/booking_data.h"
#include "clinic_fixture.h"

namespace {

using BookingDataTest = ClinicTest;

// Four bookings fall on 3 June and one on 4 June. Of the four, the times 10:30 and 10:45 stay
// busy, while 11:00 (cancelled) and 11:30 (no_show) are free to book again.
TEST_F(BookingDataTest, BusyTimesLeaveOutCancelledAndNoShowsAndOtherDays)
{
    const QString p = patient(QStringLiteral("سامي"));
    const auto at = [&](const QString &when, const QString &status) {
        const QString id = clinic->book(p, local(when));
        // A new booking is taken to be "booked" already, so setStatus runs just for the other
        // statuses.
        if (status != QLatin1String("booked"))
            clinic->setStatus(id, status);
    };
    at(QStringLiteral("2025-06-03 10:30"), QStringLiteral("booked"));
    at(QStringLiteral("2025-06-03 10:45"), QStringLiteral("arrived"));
    at(QStringLiteral("2025-06-03 11:00"), QStringLiteral("cancelled"));
    at(QStringLiteral("2025-06-03 11:30"), QStringLiteral("no_show"));
    at(QStringLiteral("2025-06-04 10:00"), QStringLiteral("booked"));

    const BookingData reads(*clinic);
    EXPECT_EQ(reads.busyTimes(QDate(2025, 6, 3)),
              (QSet<QString> { QStringLiteral("10:30"), QStringLiteral("10:45") }));
    EXPECT_EQ(reads.busyTimes(QDate(2025, 6, 4)), (QSet<QString> { QStringLiteral("10:00") }));
    // A day without appointments gives an empty set, not an error.
    EXPECT_TRUE(reads.busyTimes(QDate(2025, 6, 5)).isEmpty());
}

TEST_F(BookingDataTest, PatientAndAppointmentRowsComeFromTheClinic)
{
    const QString p = patient(QStringLiteral("سامي"));
    const QString appt = clinic->book(p, local(QStringLiteral("2025-06-03 10:30")));
    // The lookup gives something that may be empty. ASSERT stops the test here, before the next
    // line dereferences it.
    ASSERT_TRUE(clinic->patient(p));
    EXPECT_EQ(s(clinic->patient(p)->value(QStringLiteral("name"))), QStringLiteral("سامي"));
    ASSERT_TRUE(clinic->appointment(appt));
    EXPECT_EQ(s(clinic->appointment(appt)->value(QStringLiteral("patient_id"))), p);
    // The ids are swapped on purpose: an appointment's id finds no patient, and a patient's id
    // finds no appointment. An empty id finds neither.
    EXPECT_FALSE(clinic->patient(appt));
    EXPECT_FALSE(clinic->appointment(p));
    EXPECT_FALSE(clinic->patient({}));
    EXPECT_FALSE(clinic->appointment({}));
}

} // namespace
