// The main window's status bar: the status text and the progress of a load or a comparison.
#pragma once

#include "core/calls/CallGraph.h"
#include "core/listing/Capacity.h"

#include <QStatusBar>

#include <optional>
#include <string>

class QLabel;
class QProgressBar;

namespace kavrel {

class CapacityIndicator;

// The status text ("Loading Variable info...", "Reloaded at 14:03:12") left, the progress right
// of it. Other lines of status (figures of the project) are added as permanent widgets at the
// right end: the capacity line, the chip's fill.
class StatusPane : public QStatusBar {
    Q_OBJECT
public:
    explicit StatusPane(QWidget* parent = nullptr);

    void setStatus(const std::string& text);
    // The share done, 0 to 1; a negative share shows work whose length is unknown.
    void showProgress(double share);
    void hideProgress();
    // The capacity line of the analysis shown, with its stack where the call graph is given; none
    // hides it.
    void setCapacity(const std::optional<CapacitySummary>& summary, SharedCallGraph calls = nullptr);

    QLabel* statusLabel() const { return statusLabel_; }
    QProgressBar* progressBar() const { return progressBar_; }
    CapacityIndicator* capacityLine() const { return capacity_; }

private:
    QLabel* statusLabel_;
    QProgressBar* progressBar_;
    CapacityIndicator* capacity_;
};

}  // namespace kavrel
