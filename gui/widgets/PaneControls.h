// The small controls the windows' panes share: headings, figure labels, pane buttons, swatches,
// tooltips.
#pragma once

class QColor;
class QIcon;
class QLabel;
class QPoint;
class QPushButton;
class QString;
class QWidget;

namespace kavrel {

// A heading a quarter larger than the window's text, the buddy of `buddy` (its mnemonic moves
// the focus there).
QLabel* PaneHeading(const char* text, const char* name, QWidget* buddy, QWidget* parent);

// A label for counts and status texts, in blue.
QLabel* FigureLabel(const char* name, QWidget* parent);

// A hint in the middle of an empty window: a quarter larger than its text, grey, wrapped.
QLabel* HintLabel(const char* text, const char* name, QWidget* parent);

// A button of a pane: never the default button, and it keeps its room while hidden (it is hidden
// while there is nothing for it to do), so the controls around it stay where they are.
QPushButton* PaneButton(const char* caption, const char* name, QWidget* parent);

// A legend's square of a unit's colour, framed in grey.
QIcon ColourSwatch(const QColor& colour);

// A picture's tooltip at `globalPos` over `widget`: the text as plain text (a name may hold
// characters that rich text would take as markup); an empty text hides the tooltip shown.
void ShowPlainToolTip(const QPoint& globalPos, const QString& text, QWidget* widget);

}  // namespace kavrel
