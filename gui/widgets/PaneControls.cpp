// The small controls the windows' panes share: headings, figure labels, pane buttons, swatches,
// tooltips.
#include "gui/widgets/PaneControls.h"

#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QTextDocument>
#include <QToolTip>

namespace kavrel {

// Makes labels and buttons with their look already set, plus a swatch icon and a plain tooltip;
// the functions share no state. Each widget belongs to the parent passed in and carries an object
// name by which findChild can reach it. Fonts and palettes are copied, changed and set back, so
// the parent's own stay as they are.
QLabel* PaneHeading(const char* text, const char* name, QWidget* buddy, QWidget* parent) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setObjectName(QString::fromLatin1(name));
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 1.25);
    label->setFont(font);
    label->setBuddy(buddy);
    return label;
}

QLabel* FigureLabel(const char* name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    QPalette blue = label->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    label->setPalette(blue);
    return label;
}

QPushButton* PaneButton(const char* caption, const char* name, QWidget* parent) {
    auto* button = new QPushButton(QString::fromLatin1(caption), parent);
    button->setObjectName(QString::fromLatin1(name));
    // Inside a dialog a push button is otherwise auto-default, and Enter could press it.
    button->setAutoDefault(false);
    QSizePolicy policy = button->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    button->setSizePolicy(policy);
    return button;
}

QLabel* HintLabel(const char* text, const char* name, QWidget* parent) {
    auto* hint = new QLabel(QString::fromLatin1(text), parent);
    hint->setObjectName(QString::fromLatin1(name));
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    QFont font = hint->font();
    font.setPointSizeF(font.pointSizeF() * 1.25);
    hint->setFont(font);
    QPalette grey = hint->palette();
    // The grey is the palette's own colour for disabled text, so it follows the theme while the
    // label stays enabled.
    grey.setColor(QPalette::WindowText, grey.color(QPalette::Disabled, QPalette::WindowText));
    hint->setPalette(grey);
    return hint;
}

QIcon ColourSwatch(const QColor& colour) {
    QPixmap pixmap(14, 14);
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    painter.setPen(QColor(85, 85, 85));
    painter.setBrush(colour);
    // A one-pixel outline reaches one pixel beyond the given size: 13 covers pixels 0 to 13, the
    // whole 14-pixel square.
    painter.drawRect(0, 0, 13, 13);
    return QIcon(pixmap);
}

void ShowPlainToolTip(const QPoint& globalPos, const QString& text, QWidget* widget) {
    // Other text is escaped and keeps its spaces and line breaks.
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(globalPos, Qt::convertFromPlainText(text, Qt::WhiteSpacePre), widget);
}

}  // namespace kavrel
