// The program's byte strings at the Qt boundary: Latin-1, so that every byte survives.
#include "gui/models/QtText.h"

#include <QByteArray>

namespace kavrel {

QString ToQt(const std::string& text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

std::string FromQt(const QString& text) {
    QByteArray bytes = text.toLatin1();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace kavrel
