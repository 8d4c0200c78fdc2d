#pragma once

#include "serviceseed.h"

#include <QDate>
#include <QStringList>

class ClinicService;

// What the demo clinic's base seed made: the rows each area's own demo data builds on.
struct DemoClinic
{
    ClinicService &service;
    qint64 workspaceId;
    SeededClinic home;
    QStringList serviceIds; // in the order of the base services
    QStringList patientIds; // in the order of the base patients
    QDate today; // local
    QString inRoomAppointment; // today's appointment of the patient with the doctor now
};

// Each area of the program adds what its pages show to the demo clinic, one file each.
namespace DemoSeed {
void billing(const DemoClinic &demo);
void patients(const DemoClinic &demo);
void frontDesk(const DemoClinic &demo);
void reports(const DemoClinic &demo);
void visits(const DemoClinic &demo);
void dental(const DemoClinic &demo);
void perio(const DemoClinic &demo);
void specialty(const DemoClinic &demo);
// Last: each patient's last visit, from the visits every area has added.
void lastVisits(const DemoClinic &demo);
} // namespace DemoSeed
