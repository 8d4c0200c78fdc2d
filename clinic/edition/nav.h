#pragma once

#include "nav_item.h"

#include <QList>

class Desk;

// The clinic's side-bar entries, in order, evaluated afresh on every call: the front desk
// pages (F1 to F4), services and prices, the online pages under "المزيد" (the two laboratory
// pages only for accounts with the dental module), and the program's settings.
QList<NavItem> clinicNav(Desk &desk);
