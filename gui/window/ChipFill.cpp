// The chip's fill in the window: the status bar's capacity line with a bar per memory, and the strip
// above the tables that flags a listing of an earlier build and a build log that cannot be used.
#include "gui/window/ChipFill.h"

#include "core/reports/CallReports.h"
#include "core/reports/CapacityTexts.h"
#include "gui/widgets/Application.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>

#include <algorithm>

namespace kavrel {

namespace {

constexpr int BarWidth = 44;
constexpr int Spacing = 4;
// The least of a part's text kept before "..." where the status bar is very narrow.
constexpr int LeastTextWidth = 110;

const QColor Amber(0xE0, 0x8E, 0x00);
const QColor Red(0xD0, 0x21, 0x21);

// The width a label needs for the text: its margin on both sides and 2 pixels to spare. arrange()
// takes the same amounts off again when it shortens a text, so the two must change together.
int TextWidth(const QLabel& label, const std::string& text) {
    return label.fontMetrics().horizontalAdvance(ToQt(text)) + 2 * label.margin() + 2;
}

}  // namespace

FillBar::FillBar(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("fillBar")); }

// Stored as given, also above 100: the accessible name then tells the true figure, while painting
// stops at a full bar.
void FillBar::setPercent(unsigned percent) {
    percent_ = percent;
    setAccessibleName(QStringLiteral("%1% used").arg(percent));
    update();
}

QColor FillBar::fillColour() const {
    switch (level()) {
        case FillLevel::Critical:
            return Red;
        case FillLevel::High:
            return Amber;
        case FillLevel::Normal:
            break;
    }
    return palette().color(QPalette::Highlight);
}

QSize FillBar::sizeHint() const { return {BarWidth, std::max(6, fontMetrics().height() / 2)}; }

void FillBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // An outline one pixel wide reaches one pixel past the rectangle's width and height, so the
    // frame is made smaller to keep its right and bottom edges inside the widget.
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    painter.fillRect(frame, palette().color(QPalette::Base));
    // At the usual width of 44 the frame is 43 and the inside 42: 50% fills 21 pixels and 100% or
    // more fills 42. 1% rounds down to 0 and leaves the bar empty.
    const int filled = (frame.width() - 1) * int(std::min(percent_, 100u)) / 100;
    if (filled > 0)
        painter.fillRect(QRect(frame.left() + 1, frame.top() + 1, filled, frame.height() - 1), fillColour());
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(frame);
}

CapacityIndicator::CapacityIndicator(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("capacityLine"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    hide();
}

// The parts hold plain pointers to child widgets. Deleting a child takes it off its parent, and a
// separator or bar that was never made is null, which delete accepts.
void CapacityIndicator::clearParts() {
    for (Part& part : parts_) {
        delete part.separator;
        delete part.label;
        delete part.bar;
    }
    parts_.clear();
}

// Makes the labels and bars anew each time, so pointers from an earlier shownBars() are dead after
// this call. Without a summary the call graph is dropped as well and the line takes no room.
void CapacityIndicator::setCapacity(const std::optional<CapacitySummary>& summary, SharedCallGraph calls) {
    clearParts();
    calls_ = summary ? std::move(calls) : nullptr;
    if (!summary) {
        setToolTip({});
        hide();
        updateGeometry();
        return;
    }
    std::vector<CapacityLinePart> parts = CapacityLineParts(*summary);
    if (calls_) parts.push_back(StackCapacityPart(*calls_));
    for (const CapacityLinePart& line : parts) {
        Part part;
        part.text = line.text;
        if (!parts_.empty()) {
            part.separator = new QLabel(ToQt(CapacitySeparator), this);
            // A child added to a parent already on screen stays hidden until it is shown
            // explicitly.
            part.separator->show();
        }
        part.label = new QLabel(ToQt(line.text), this);
        part.label->setObjectName(QStringLiteral("capacityPart"));
        part.label->show();
        if (line.percent) {
            part.bar = new FillBar(this);
            part.bar->setPercent(*line.percent);
            part.bar->show();
        }
        // RAM first, then the stack, then ROM, the device last.
        part.keep = int(line.weight);
        parts_.push_back(part);
    }
    // The whole line heads the tooltip: a part left out for want of room is still there.
    std::string whole;
    for (const CapacityLinePart& line : parts) whole += (whole.empty() ? "" : CapacitySeparator) + line.text;
    QString tip = ToQt(whole);
    for (const std::string& line : CapacityTooltipLines(*summary)) tip += QLatin1Char('\n') + ToQt(line);
    if (calls_) {
        tip += QStringLiteral("\n\nThe stack:");
        for (const std::string& line : StackTooltipLines(*calls_, summary->device))
            tip += QLatin1Char('\n') + ToQt(line);
    }
    setToolTip(tip);
    show();
    updateGeometry();
    // Called directly, since new parts in a widget whose size stays the same bring no resize
    // event.
    arrange();
}

// Measures the full text kept in the part, not the label's, which may be shortened already;
// otherwise a part once cut could never grow back.
int CapacityIndicator::widthOf(const Part& part, bool withSeparator) const {
    int width = TextWidth(*part.label, part.text);
    if (withSeparator && part.separator) width += TextWidth(*part.separator, CapacitySeparator);
    if (part.bar) width += Spacing + part.bar->sizeHint().width();
    return width;
}

// In a status bar 800 wide, parts that need 700 ask for 600. The cap does not go below the minimum
// width.
QSize CapacityIndicator::sizeHint() const {
    int width = 0;
    for (const Part& part : parts_) width += widthOf(part, true);
    // At most three quarters of the status bar: the status text keeps some room, and the parts
    // that do not fit are left out (their whole line is in the tooltip).
    if (parentWidget())
        width = std::min(width, std::max(minimumSizeHint().width(), parentWidget()->width() * 3 / 4));
    return {width, fontMetrics().height() + 2};
}

// Only a part with a keep of 3 claims room; when there is none the minimum width is 0. Its text
// counts for at most 110 pixels, so with a bar the part asks for no more than 110 + 4 + 44 = 158.
QSize CapacityIndicator::minimumSizeHint() const {
    int least = 0;
    for (const Part& part : parts_) {
        if (part.keep == 3)
            least = std::min(widthOf(part, false), LeastTextWidth + (part.bar ? Spacing + BarWidth : 0));
    }
    return {least, fontMetrics().height() + 2};
}

void CapacityIndicator::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

// Works in two passes: first it picks the parts that fit the present width, then it lays them out
// from the left. It starts from all parts each time, so those left out return when the line
// widens.
void CapacityIndicator::arrange() {
    if (parts_.empty()) return;
    // The parts that fit, the least kept left out first.
    std::vector<bool> shown(parts_.size(), true);
    auto needed = [&] {
        int total = 0;
        bool first = true;
        for (std::size_t i = 0; i < parts_.size(); ++i) {
            if (!shown[i]) continue;
            total += widthOf(parts_[i], !first);
            first = false;
        }
        return total;
    };
    // Each round drops the shown part with the lowest keep, the leftmost of equals. Parts 100, 80
    // and 60 wide with keeps 3, 1 and 2 need 240; at a width of 170 the second goes and 160 fits.
    // The last part is not dropped but shortened below.
    while (needed() > width() && std::count(shown.begin(), shown.end(), true) > 1) {
        std::size_t least = parts_.size();
        for (std::size_t i = 0; i < parts_.size(); ++i) {
            if (shown[i] && (least == parts_.size() || parts_[i].keep < parts_[least].keep)) least = i;
        }
        shown[least] = false;
    }
    int x = 0;
    bool first = true;
    const int height = this->height();
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        Part& part = parts_[i];
        const bool visible = shown[i];
        // A separator belongs to the part after it, so the first part shown must hide its own,
        // even where it was not first in the list.
        if (part.separator) part.separator->setVisible(visible && !first);
        part.label->setVisible(visible);
        if (part.bar) part.bar->setVisible(visible);
        if (!visible) continue;
        if (part.separator && !first) {
            const int separatorWidth = TextWidth(*part.separator, CapacitySeparator);
            part.separator->setGeometry(x, 0, separatorWidth, height);
            x += separatorWidth;
        }
        first = false;
        // The bar's room is set aside before the text gets its width: in a narrow line the text is
        // shortened and the bar stays whole.
        const int barRoom = part.bar ? Spacing + part.bar->sizeHint().width() : 0;
        const int full = TextWidth(*part.label, part.text);
        const int textWidth = std::max(0, std::min(full, width() - x - barRoom));
        const QString text = ToQt(part.text);
        // Takes off what TextWidth() adds: a label 110 wide with no margin leaves 108 for the text
        // and its dots.
        part.label->setText(textWidth < full
                                ? part.label->fontMetrics().elidedText(
                                      text, Qt::ElideRight, textWidth - 2 * part.label->margin() - 2)
                                : text);
        part.label->setGeometry(x, 0, textWidth, height);
        x += textWidth;
        if (part.bar) {
            const QSize bar = part.bar->sizeHint();
            part.bar->setGeometry(x + Spacing, (height - bar.height()) / 2, bar.width(), bar.height());
            x += barRoom;
        }
    }
}

// Gives the labels' present text, shortened where the line is. isVisibleTo() asks whether a part
// would show along with this widget, so the answer does not depend on the window being on screen.
std::string CapacityIndicator::shownText() const {
    std::string text;
    for (const Part& part : parts_) {
        if (!part.label->isVisibleTo(this)) continue;
        if (!text.empty()) text += CapacitySeparator;
        text += FromQt(part.label->text());
    }
    return text;
}

std::vector<FillBar*> CapacityIndicator::shownBars() const {
    std::vector<FillBar*> bars;
    for (const Part& part : parts_) {
        if (part.bar && part.bar->isVisibleTo(this)) bars.push_back(part.bar);
    }
    return bars;
}

// Sets background and text colour as a pair, so the text stays readable under a dark theme as
// well. Hidden until setLines() brings something to say.
BuildLogStrip::BuildLogStrip(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("buildLogStrip"));
    setFrameShape(QFrame::StyledPanel);
    // A child widget does not paint its Window colour by itself; without this the strip's
    // background would not appear.
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(0xFF, 0xF3, 0xCD));
    colours.setColor(QPalette::WindowText, QColor(0x4D, 0x38, 0x00));
    setPalette(colours);
    icon_ = new QLabel(this);
    const int side = fontMetrics().height();
    icon_->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(side, side));
    icon_->setAlignment(Qt::AlignTop);
    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("buildLogStripText"));
    text_->setWordWrap(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The text's own width is ignored, so a long line wraps instead of widening the window.
    text_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->addWidget(icon_);
    layout->addWidget(text_, 1);
    hide();
}

// Replaces the former lines; an empty list hides the strip.
void BuildLogStrip::setLines(const std::vector<std::string>& lines) {
    QString text;
    for (const std::string& line : lines) {
        if (!text.isEmpty()) text += QLatin1Char('\n');
        text += ToQt(line);
    }
    text_->setText(text);
    setVisible(!lines.empty());
}

// Gathers the lines in a fixed order: the project's problem, staleness, the listing's warnings,
// then those of the build log and the call targets. Empty texts are skipped, so a project without
// any problem gives an empty list, which hides the strip.
std::vector<std::string> BuildLogStripLines(const ProjectAnalysis& project) {
    std::vector<std::string> lines;
    const std::string& problem = project.discovery.project.problemText;
    if (!problem.empty()) lines.push_back(problem);
    const std::string stale = StalenessText(project.staleness, project.buildLog);
    if (!stale.empty()) lines.push_back(stale);
    // The listing's own problems (a routine's number that cannot be read): every reload would
    // repeat a message box.
    if (project.listing)
        lines.insert(lines.end(), project.listing->tables.warnings.begin(),
                     project.listing->tables.warnings.end());
    lines.insert(lines.end(), project.buildLogProblems.begin(), project.buildLogProblems.end());
    lines.insert(lines.end(), project.callTargetProblems.begin(), project.callTargetProblems.end());
    // The call graph's warnings are added only when the project has named call targets and a graph
    // exists.
    if (project.namedCallTargets > 0 && project.calls())
        lines.insert(lines.end(), project.calls()->warnings.begin(), project.calls()->warnings.end());
    return lines;
}

// Puts the listing's problem ahead of the build's lines. With a project still loaded, "Cannot read
// it" becomes "Cannot read it. The tables show the listing as it was last read."; with a null
// project there are no tables to speak of, and the problem stands as it came.
std::vector<std::string> BuildStateLines(std::string listingProblem, const ProjectAnalysis* project) {
    std::vector<std::string> lines;
    if (!listingProblem.empty() && project) {
        // Reading the last character relies on the test for empty text just above.
        if (listingProblem.back() != '.') listingProblem += '.';
        listingProblem += " The tables show the listing as it was last read.";
    }
    if (!listingProblem.empty()) lines.push_back(listingProblem);
    if (project) {
        const std::vector<std::string> build = BuildLogStripLines(*project);
        lines.insert(lines.end(), build.begin(), build.end());
    }
    return lines;
}

}  // namespace kavrel
