#pragma once

// The core's text (UTF-8 in std::string) as the widgets take it.

#include <QString>

#include <string>

inline QString qt(const std::string &text)
{
    return QString::fromStdString(text);
}
