// The chip's fill in the window: the status bar's capacity line with a bar per memory, and the strip
// above the tables that flags a listing of an earlier build and a build log that cannot be used.
#pragma once

#include "core/calls/CallGraph.h"
#include "core/listing/Capacity.h"
#include "core/project/ProjectLoad.h"

#include <QFrame>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QLabel;

namespace kavrel {

// A small bar of one memory's fill: the palette's highlight colour, amber from 80%, red from 95%.
class FillBar : public QWidget {
    Q_OBJECT
public:
    explicit FillBar(QWidget* parent = nullptr);

    void setPercent(unsigned percent);
    unsigned percent() const { return percent_; }
    FillLevel level() const { return FillLevelOf(percent_); }
    // The colour of the filled part.
    QColor fillColour() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    unsigned percent_ = 0;
};

// The capacity line: "P18F4550 · RAM 1467 of 2027 bytes (72%) · ROM 21020 of 32768 bytes (64%) ·
// Stack 7 of 31 levels (23%)", each memory (and the stack, where its figure is exact and its capacity
// known) followed by its bar; without the device's capacity what is known ("RAM in use 1473 bytes;
// capacity unknown: ...", "Stack at least 16 levels"). The tooltip holds the compiler's figures and
// Kavrel's, then the stack's worst path and what is uncertain. Where the status bar is too narrow the
// device goes first, then ROM, then the stack; a last part too long is cut with "...", and the tooltip
// still holds the whole line. Hidden without an analysis.
class CapacityIndicator : public QWidget {
    Q_OBJECT
public:
    explicit CapacityIndicator(QWidget* parent = nullptr);

    void setCapacity(const std::optional<CapacitySummary>& summary, SharedCallGraph calls = nullptr);

    // The line as the user reads it now: the texts of the parts shown, joined as the line joins them.
    std::string shownText() const;
    // The bars shown, left to right.
    std::vector<FillBar*> shownBars() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Part {
        QLabel* separator = nullptr;  // before the part; none before the first
        QLabel* label = nullptr;
        FillBar* bar = nullptr;
        std::string text;
        int keep = 0;  // the higher, the longer the part stays where room is short
    };
    void clearParts();
    void arrange();
    int widthOf(const Part& part, bool withSeparator) const;

    std::vector<Part> parts_;
    SharedCallGraph calls_;  // the stack's part is drawn from it
};

// The strip above the tables, one line per point: what is wrong with the project file ("Project
// file "<path>" has no [DEVICE] section: the device is not known."), "The last build failed (14
// jun. 2026, 20:20:10): this listing is from an earlier build.", "This listing is older than the
// last build's log: it may not be from the last build.", and what was wrong with the build log;
// before them, why the listing could not be read, when the window says so (MainWindow). Each line
// whole, wrapped to the strip's width (anywhere in a path too long for it). Hidden when all is
// well; never a message box, so a reload after each build does not pile them up.
class BuildLogStrip : public QFrame {
    Q_OBJECT
public:
    explicit BuildLogStrip(QWidget* parent = nullptr);

    void setLines(const std::vector<std::string>& lines);
    QLabel* textLabel() const { return text_; }

private:
    QLabel* icon_;
    QLabel* text_;
};

// The strip's lines for a project loaded: the project file's problem first, then the listing's
// staleness, the listing's own problems, then the build log's problems, and what was wrong with the
// named call targets (the .calls file's lines, routines the listing does not hold).
std::vector<std::string> BuildLogStripLines(const ProjectAnalysis& project);
// The strip's lines for the project shown (null for none): first why the listing as it stands
// could not be read (`listingProblem`, empty when it could), then the lines above.
std::vector<std::string> BuildStateLines(std::string listingProblem, const ProjectAnalysis* project);

}  // namespace kavrel
