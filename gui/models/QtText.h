// The program's byte strings at the Qt boundary: Latin-1, so that every byte survives.
#pragma once

#include <QString>

#include <string>

namespace kavrel {

QString ToQt(const std::string& text);
std::string FromQt(const QString& text);

}  // namespace kavrel
