// Under the Routines view: who calls the selected routine, whom it calls, and the deepest path through it.
#pragma once

#include "core/calls/CallGraph.h"
#include "core/reports/CallReports.h"

#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QScrollArea;

namespace kavrel {

// A few lines for one routine of the program's call graph: its name with its unit, stack and frame;
// "Called by:" (main's "the reset", an interrupt routine's vector first) and "Calls:" (with what is
// not a plain call: a jump, a call through a pointer and its address, a call never linked), each name
// a link; what makes its figure uncertain, where it is not exact; and the deepest path through it from main
// (or from the interrupt routine that reaches it), with the stack at its deepest point. Without a routine,
// the program's deepest path. The text wraps and scrolls: the pane stays a few lines high in a small window.
class CallsPane : public QWidget {
    Q_OBJECT
public:
    explicit CallsPane(QWidget* parent = nullptr);

    // The graph shown (null: nothing to show) and the node described (none: the program's deepest path).
    void showNode(SharedCallGraph calls, std::optional<std::uint32_t> node);
    const SharedCallGraph& callGraph() const { return calls_; }
    std::optional<std::uint32_t> node() const { return node_; }

    // The text as the user reads it, one line per paragraph (for tests and the clipboard).
    QString shownText() const;
    QLabel* textLabel() const { return text_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // A name was clicked: that node is to be selected.
    void nodeChosen(std::uint32_t node);

private:
    QString nodeLink(std::uint32_t node) const;
    QString pathText(const std::vector<std::uint32_t>& path) const;
    // "Not exact: a call through a pointer in UART_Write at $0446; ...": what the node reaches that
    // makes its figure uncertain.
    QString uncertainText(std::uint32_t node) const;

    SharedCallGraph calls_;
    std::optional<std::uint32_t> node_;
    // The rows of every node (callers and callees), made once per graph.
    std::vector<CallRow> rows_;
    QScrollArea* scroll_;
    QLabel* text_;
};

}  // namespace kavrel
