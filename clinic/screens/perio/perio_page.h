#pragma once

#include <QString>

// The gum chart's web page, built once per run from the chart's script and style sheet and
// holding no patient data. The page asks for the exam's teeth over the bridge ("teeth"),
// mounts the chart on them and reports "mounted"; every change of the chart goes out as
// "change" with the teeth object and its summary. "head" with the print header's HTML sets
// the print-only header and is answered with "head" once it is in place.
namespace PerioPage {

// The whole page; empty when the chart's assets cannot be read.
const QString &html();

} // namespace PerioPage
