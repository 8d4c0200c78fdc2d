#pragma once

#include "warm_widgets.h"

// The steps that build, for no patient and without writing, the visit page's costliest kinds
// of widget (its head and actions, its text inputs and panels, the previous visits, the dental
// chart), so that the first visit opened pays none of their one-time costs.
namespace VisitWarmUp {

QList<WarmWidgets::Step> steps();

} // namespace VisitWarmUp
