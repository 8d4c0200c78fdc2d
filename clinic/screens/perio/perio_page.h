#pragma once

#include "web/web_warm.h"

#include <QString>

// The gum chart's web page, built once per run from the chart's script and style sheet and
// holding no patient data. The page mounts the chart on the exam's teeth that the program
// sends ("teeth") and reports "mounted"; every change of the chart goes out as
// "change" with the teeth object and its summary. "head" with the print header's HTML sets
// the print-only header and is answered with "head" once it is in place.
namespace PerioPage {

// The whole page; empty when the chart's assets cannot be read.
const QString &html();
// The chart as a kind of warm component: its name and how a new one loads the page.
QString kindName();
const WarmComponents::Kind &kind();

} // namespace PerioPage
