// The main window's status bar: the status text and the progress of a load or a comparison.
#include "gui/window/StatusPane.h"

#include "gui/widgets/Application.h"
#include "gui/widgets/PaneControls.h"
#include "gui/window/ChipFill.h"

#include <QLabel>
#include <QProgressBar>

namespace kavrel {

StatusPane::StatusPane(QWidget* parent) : QStatusBar(parent) {
    setObjectName(QStringLiteral("statusPane"));
    setSizeGripEnabled(true);
    statusLabel_ = FigureLabel("statusLabel", this);
    // A long text (a listing's path) is cut rather than widening the window.
    statusLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    progressBar_ = new QProgressBar(this);
    progressBar_->setObjectName(QStringLiteral("progressBar"));
    progressBar_->setRange(0, 100);
    progressBar_->setFixedWidth(120);
    progressBar_->setMaximumHeight(statusLabel_->sizeHint().height() + 2);
    progressBar_->setTextVisible(false);
    addWidget(statusLabel_, 1);
    addWidget(progressBar_);
    progressBar_->hide();
    capacity_ = new CapacityIndicator(this);
    addPermanentWidget(capacity_);
    capacity_->hide();  // until an analysis brings its figures
}

void StatusPane::setCapacity(const std::optional<CapacitySummary>& summary, SharedCallGraph calls) {
    capacity_->setCapacity(summary, std::move(calls));
}

void StatusPane::setStatus(const std::string& text) {
    statusLabel_->setText(ToQt(text));
    statusLabel_->setToolTip(ToQt(text));
}

void StatusPane::showProgress(double share) {
    if (share < 0) {
        progressBar_->setRange(0, 0);
    } else {
        progressBar_->setRange(0, 100);
        progressBar_->setValue(int(share * 100));
    }
    progressBar_->show();
}

void StatusPane::hideProgress() {
    progressBar_->hide();
    progressBar_->setRange(0, 100);
}

}  // namespace kavrel
