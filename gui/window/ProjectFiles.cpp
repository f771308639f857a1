// The project files the window opens: their names, a drag's, and the file dialogs.
#include "gui/window/ProjectFiles.h"

#include "core/listing/ProjectFile.h"
#include "gui/models/QtText.h"

#include <QFileDialog>
#include <QMimeData>
#include <QUrl>

namespace kavrel {

namespace {

// The patterns of the nine project extensions, for the file dialogs.
QString ProjectPatterns() {
    QString patterns;
    for (const CompilerVariant& variant : CompilerVariants) {
        if (!patterns.isEmpty()) patterns += QLatin1Char(' ');
        patterns += QStringLiteral("*") + QString::fromLatin1(variant.ProjectExtension).toLower();
    }
    return patterns;
}

}  // namespace

bool IsProjectFileName(const std::string& fileName) { return CompilerVariantOf(fileName) != nullptr; }

QString ProjectFileIn(const QMimeData& data) {
    if (!data.hasUrls()) return {};
    for (const QUrl& url : data.urls()) {
        if (!url.isLocalFile()) continue;
        const QString path = url.toLocalFile();
        if (IsProjectFileName(FromQt(path))) return path;
    }
    return {};
}

QString ProjectFromDialog(QWidget* parent, const QString& suggested) {
    return QFileDialog::getOpenFileName(
        parent, QStringLiteral("Open Project"), suggested,
        QStringLiteral("Project files (") + ProjectPatterns() + QStringLiteral(");;All files (*)"), nullptr,
        QFileDialog::HideNameFilterDetails);
}

QString BaselineFromDialog(QWidget* parent, const QString& suggested) {
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Compare with baseline"), suggested,
                                        QStringLiteral("Project files, listings and JSON reports (") +
                                            ProjectPatterns() +
                                            QStringLiteral(" *.lst *.json);;All files (*)"),
                                        nullptr, QFileDialog::HideNameFilterDetails);  // the list is long
}

}  // namespace kavrel
