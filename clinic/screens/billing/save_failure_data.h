#pragma once

#include <exception>

#include <QString>

// The text a form dialog shows for a failed save: the repository's own sentence for a
// business refusal, otherwise the failure's text without an "Exception: " prefix.
QString saveFailure(const std::exception &failure);
