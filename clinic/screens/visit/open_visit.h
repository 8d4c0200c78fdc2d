#pragma once

#include <functional>

#include <QString>

class Clinic;
class QWidget;

// Builds the page of one visit under parent.
using VisitPageFactory = std::function<QWidget *(Clinic &clinic, const QString &visitId, QWidget *parent)>;

// Pushes the page of the visit on the page stack that holds from (nothing happens when from
// is in no stack). Every screen that leads to a visit goes through here.
void openVisit(QWidget *from, Clinic &clinic, const QString &visitId);

// Replaces the builder of the visit page (an empty one restores the default, a page with a
// back button that says the visit screen is not part of this version yet).
void setVisitPageFactory(VisitPageFactory factory);
