// The project files the window opens: their names, a drag's, and the file dialogs.
#include "gui/window/ProjectFiles.h"

#include "core/listing/ProjectFile.h"
#include "gui/models/QtText.h"

#include <QDir>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace kavrel {

namespace {

// The patterns of the nine project extensions, for the file dialogs.
QString ProjectPatterns() {
    QString patterns;
    for (const CompilerVariant& variant : CompilerVariants) {
        // The blank goes only between patterns, so the list neither starts nor ends with one;
        // BaselineFromDialog relies on that and begins its own extra patterns with a blank.
        if (!patterns.isEmpty()) patterns += QLatin1Char(' ');
        patterns += QStringLiteral("*") + QString::fromLatin1(variant.projectExtension).toLower();
    }
    return patterns;
}

}  // namespace

// A name counts as a project's when some compiler variant claims it, so the variant table alone
// decides what is accepted here and in drags.
bool IsProjectFileName(const std::string& fileName) { return CompilerVariantOf(fileName) != nullptr; }

QString ProjectFileIn(const QMimeData& data) {
    if (!data.hasUrls()) return {};
    // Web links and files of other kinds are passed over rather than ending the search: dragging a
    // text file together with a project still yields the project.
    for (const QUrl& url : data.urls()) {
        if (!url.isLocalFile()) continue;
        const QString path = url.toLocalFile();
        if (IsProjectFileName(FromQt(path))) return path;
    }
    return {};
}

// The data may be null, hence the test before it is dereferenced.
QString ProjectFileIn(const QDropEvent& drop) {
    return drop.mimeData() ? ProjectFileIn(*drop.mimeData()) : QString();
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

QString SuggestedProjectFolder(const std::string& project, const std::vector<std::string>& recent) {
    // For a project "/work/a/x" this gives "/work/a"; a relative name is first resolved against
    // the current directory. The recent list counts only while no project is open.
    if (!project.empty()) return QFileInfo(ToQt(project)).absolutePath();
    return recent.empty() ? QString() : QFileInfo(ToQt(recent.front())).absolutePath();
}

std::string AbsoluteNativePath(const QString& fileName) {
    // The path is made absolute before its separators are changed, so a project opened by a
    // relative name is still found after the current directory changes.
    return FromQt(QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath()));
}

}  // namespace kavrel
