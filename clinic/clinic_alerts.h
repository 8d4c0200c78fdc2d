#pragma once

#include <QCoroTask>

class Desk;

// The clinic's desktop alerts, run after every successful sync. Whoever is at the computer
// hears of dental work that two computers billed on two invoices ("billed-twice:" + the
// invoice ids). A doctor hears of each patient who arrived today ("arrived:" + appointment
// id); everyone else of each visit finished today that has no invoice yet ("done:" + visit
// id). The desk raises each key once per computer. Failures reach the caller (the sync run
// swallows them).
QCoro::Task<void> clinicAlerts(Desk &desk);
