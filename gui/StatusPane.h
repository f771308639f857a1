// The main window's status bar: the status text and the progress of a load or a comparison.
#pragma once

#include <QStatusBar>

#include <string>

class QLabel;
class QProgressBar;

namespace kavrel {

// The status text ("Loading Variable info...", "Reloaded at 14:03:12") left, the progress right
// of it. Other lines of status (figures of the project) are added as permanent widgets at the
// right end.
class StatusPane : public QStatusBar {
    Q_OBJECT
public:
    explicit StatusPane(QWidget* parent = nullptr);

    void setStatus(const std::string& text);
    // The share done, 0 to 1; a negative share shows work whose length is unknown.
    void showProgress(double share);
    void hideProgress();

    QLabel* statusLabel() const { return statusLabel_; }
    QProgressBar* progressBar() const { return progressBar_; }

private:
    QLabel* statusLabel_;
    QProgressBar* progressBar_;
};

}  // namespace kavrel
