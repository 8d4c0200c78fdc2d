#pragma once

#include "clinic/repo.h"

class ChoiceChips;
class QWidget;

// The payment methods as choice chips, in the account's order, with the chip of `chosen`
// selected (none when the account does not list it).
ChoiceChips *methodChips(const Clinic &clinic, const QString &chosen, QWidget *parent = nullptr);
