// Under the Routines view: who calls the selected routine, whom it calls, and the deepest path through it.
#include "gui/window/CallsPane.h"

#include "core/calls/CallPaths.h"
#include "core/reports/VariableRows.h"
#include "core/text/ByteText.h"
#include "gui/widgets/Application.h"

#include <QLabel>
#include <QScrollArea>
#include <QTextDocument>
#include <QVBoxLayout>

namespace kavrel {

namespace {

// The lines the pane keeps room for, and the fewest it shrinks to.
constexpr int ShownLines = 6;
constexpr int LeastLines = 2;

// Names go into rich text, where a "<" or "&" in one would be read as markup.
QString Escaped(const std::string& text) { return ToQt(text).toHtmlEscaped(); }

// "4 levels", "at least 56 bytes", "no bound (at least 7 levels)".
QString FigureText(const StackFigure& figure, StackUnit unit) {
    return Escaped(StackFigureText(figure, unit));
}

}  // namespace

// The label lives in a scroll area that grows downwards only: long text wraps to the pane's width
// and scrolls vertically. Ends with an empty showNode() call so that the pane starts in the same
// state as one whose graph was taken away.
CallsPane::CallsPane(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("callsPane"));
    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("callsText"));
    text_->setTextFormat(Qt::RichText);
    text_->setWordWrap(true);
    text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text_->setTextInteractionFlags(Qt::TextBrowserInteraction);
    text_->setContentsMargins(4, 2, 4, 2);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("callsScroll"));
    scroll_->setWidget(text_);
    // Gives the label the viewport's width to wrap to; with the horizontal bar off, unwrapped text
    // would be cut with no way to reach it.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll_);
    // A click only emits nodeChosen(); the pane keeps its node until showNode() is called. For
    // "node:12" the text after the five characters of the prefix gives 12, which must also be a
    // node of the graph now shown.
    connect(text_, &QLabel::linkActivated, this, [this](const QString& link) {
        bool ok = false;
        const unsigned node = link.mid(5).toUInt(&ok);
        if (ok && link.startsWith(QStringLiteral("node:")) && calls_ && node < calls_->nodes.size())
            emit nodeChosen(node);
    });
    showNode(nullptr, std::nullopt);
}

// The 12 pixels come on top of the lines: at a line spacing of 16 the height is 6 * 16 + 12 = 108.
QSize CallsPane::sizeHint() const {
    const int line = fontMetrics().lineSpacing();
    return {QWidget::sizeHint().width(), ShownLines * line + 12};
}

QSize CallsPane::minimumSizeHint() const { return {80, LeastLines * fontMetrics().lineSpacing() + 12}; }

// Needs a graph in calls_ and a node within it. The name is filled in last, so a "%1" inside it is
// not taken for a placeholder.
QString CallsPane::nodeLink(std::uint32_t node) const {
    return QStringLiteral("<a href=\"node:%1\">%2</a>").arg(node).arg(Escaped(CallNodeText(*calls_, node)));
}

// Walks breadth first from the node through the callees, so that the reasons nearest to it come
// first and survive the cut to three. Reads rows_ and calls_ by the same index, which holds
// because showNode() changes them together.
QString CallsPane::uncertainText(std::uint32_t node) const {
    // What the routine reaches that makes its figure uncertain, the first few of them.
    const CallGraph& graph = *calls_;
    std::vector<bool> seen(graph.nodes.size(), false);
    std::vector<std::uint32_t> queue{node};
    // Marked before the walk, so a recursion leading back to the start does not queue it again.
    seen[node] = true;
    QStringList reasons;
    for (std::size_t at = 0; at < queue.size(); ++at) {
        const std::uint32_t reached = queue[at];
        if (graph.nodes[reached].rewritesStack)
            reasons << QStringLiteral("%1 rewrites the return stack").arg(nodeLink(reached));
        for (const CallEdge* edge : rows_[reached].unknown) {
            // Both texts go in with one arg() call: a percent sign in the first cannot swallow the
            // second.
            const QString where =
                QStringLiteral("%1 at %2").arg(nodeLink(reached), Escaped(AddressText(edge->address)));
            switch (edge->kind) {
                case CallEdgeKind::PointerCall:
                case CallEdgeKind::PointerJump:
                    reasons << QStringLiteral("a call through a pointer in %1").arg(where);
                    break;
                case CallEdgeKind::Unlinked:
                    reasons << QStringLiteral("%1, never linked, in %2").arg(Escaped(edge->target), where);
                    break;
                default:
                    reasons
                        << QStringLiteral("%1, not in the listing, in %2").arg(Escaped(edge->target), where);
                    break;
            }
        }
        for (const std::uint32_t callee : rows_[reached].callees) {
            if (!seen[callee]) {
                seen[callee] = true;
                queue.push_back(callee);
            }
        }
    }
    // The routines of a cycle reach one another, so testing its first one is enough. Recursions
    // are put in front after the walk, which keeps them among the reasons named however many
    // others were found.
    for (const std::vector<std::uint32_t>& cycle : graph.stack.recursion) {
        if (!cycle.empty() && seen[cycle.front()])
            reasons.prepend(QStringLiteral("a recursion: %1").arg(Escaped(CycleText(graph, cycle))));
    }
    constexpr int named = 3;
    // Five reasons become the first three and "2 more".
    if (reasons.size() > named) {
        const int more = int(reasons.size()) - named;
        reasons = reasons.mid(0, named);
        reasons << QStringLiteral("%1 more").arg(more);
    }
    return QStringLiteral("Not exact: %1")
        .arg(reasons.isEmpty() ? QStringLiteral("what it reaches is not known")
                               : reasons.join(QStringLiteral("; ")));
}

QString CallsPane::pathText(const std::vector<std::uint32_t>& path) const {
    QStringList names;
    for (const std::uint32_t node : path) names << nodeLink(node);
    return names.join(QStringLiteral(" \u2192 "));
}

// Rebuilds the whole text on each call, but the rows only for a different graph, so moving the
// selection within one graph stays cheap. The comparison has to come before the move, which
// overwrites the old graph.
void CallsPane::showNode(SharedCallGraph calls, std::optional<std::uint32_t> node) {
    if (calls != calls_) rows_ = calls ? CallRowsOf(*calls) : std::vector<CallRow>();
    calls_ = std::move(calls);
    // A node beyond the end of this graph, such as one left from a larger graph, counts as no
    // selection; the code below may then index nodes and rows_ without checks.
    node_ = calls_ && node && *node < calls_->nodes.size() ? node : std::nullopt;
    if (!calls_) {
        text_->setText(QString());
        return;
    }
    const CallGraph& graph = *calls_;
    const StackAnalysis& stack = graph.stack;
    QStringList paragraphs;
    if (!node_) {
        paragraphs << QStringLiteral("Select a routine to see who calls it and whom it calls.");
        if (stack.main) {
            // main's deepest path, then each interrupt routine's on top of it, as they nest.
            QString worst = pathText(stack.mainPath);
            QStringList interrupts;
            for (const InterruptRoot& root : stack.interrupts) interrupts << pathText(root.path);
            // Two interrupt paths on this family are printed in the reverse of their stored order,
            // to follow the nesting: stored A, B reads "B; A". A single path, or another family,
            // keeps the stored order.
            if (graph.stack.family == DeviceFamily::Pic18 && interrupts.size() == 2)
                interrupts.swapItemsAt(0, 1);
            if (!interrupts.isEmpty())
                worst += (interrupts.size() == 1 ? QStringLiteral("; the interrupt on top: ")
                                                 : QStringLiteral("; the interrupts on top: ")) +
                         interrupts.join(QStringLiteral("; "));
            paragraphs << QStringLiteral("The program's deepest point (%1, every interrupt nested): %2")
                              .arg(FigureText(stack.worst, stack.unit), worst);
        }
        text_->setText(paragraphs.join(QStringLiteral("<br>")));
        return;
    }
    const std::uint32_t shown = *node_;
    const CallNode& item = graph.nodes[shown];
    const CallRow& row = rows_[shown];

    QString heading = QStringLiteral("<b>%1</b>").arg(Escaped(CallNodeText(graph, shown)));
    if (item.kind != CallNodeKind::Code)
        heading += QStringLiteral(" (%1)").arg(Escaped(item.unit.empty() ? UnknownUnit : item.unit));
    // Without code there is no stack figure, and the deepest path and the reasons are left out
    // below too; callers and callees are still listed.
    if (!item.hasCode) {
        heading += QStringLiteral(": its code is not in the listing");
    } else {
        heading += QStringLiteral(": stack %1")
                       .arg(FigureText(StackFigure{item.certainty, item.worst, {}}, stack.unit));
        // In bytes a frame of 0 is stated as well; in another unit the frame appears only when it
        // is above 0.
        if (stack.unit == StackUnit::Bytes || item.frame > 0)
            heading +=
                QStringLiteral(", its own frame %1").arg(Escaped(StackUnitText(stack.unit, item.frame)));
    }
    paragraphs << heading;
    // The deepest path first, then what makes it uncertain: the lists of callers and callees may be long.
    if (item.hasCode) {
        const PathThrough through = StackPathThrough(graph, shown);
        // The depth is that of the whole path through the routine, not the heading's figure for
        // the routine itself; the certainty is the routine's own.
        const StackFigure deepest{item.certainty, through.deepest, {}};
        QString figure = FigureText(deepest, stack.unit);
        if (through.root) {
            const bool fromMain = stack.main == *through.root;
            // The capacity is set beside the figure only for an exact depth counted from main: 12
            // with a capacity of 31 levels reads "12 of 31 levels". An interrupt's path comes on
            // top of main's, so its depth alone does not tell how full the stack gets.
            if (fromMain && deepest.certainty == StackCertainty::Exact && stack.capacity)
                figure = QStringLiteral("%1 of %2")
                             .arg(deepest.value)
                             .arg(Escaped(StackUnitText(stack.unit, *stack.capacity)));
            figure += fromMain ? QStringLiteral(" from main") : QStringLiteral(" in the interrupt");
            paragraphs
                << QStringLiteral("Deepest path through it (%1): %2").arg(figure, pathText(through.path));
        } else {
            paragraphs << QStringLiteral(
                              "Neither main nor an interrupt routine reaches it; its deepest path (%1): %2")
                              .arg(figure, pathText(through.path));
        }
    }
    if (item.hasCode && item.certainty != StackCertainty::Exact) paragraphs << uncertainText(shown);

    QStringList callers;
    // What the hardware starts comes before the ordinary callers. An unset stack.main equals no
    // node, so it needs no test of its own.
    if (stack.main == shown) callers << QStringLiteral("the reset");
    for (const InterruptRoot& root : stack.interrupts) {
        if (root.node == shown)
            callers << QStringLiteral("the interrupt vector %1").arg(Escaped(AddressText(root.vector)));
    }
    for (const std::uint32_t caller : row.callers) callers << nodeLink(caller);
    paragraphs << QStringLiteral("Called by: %1")
                      .arg(callers.isEmpty() ? QStringLiteral("nothing")
                                             : callers.join(QStringLiteral(", ")));

    QStringList callees;
    for (const std::uint32_t callee : row.callees) {
        // Several edges may lead to one callee, and a single call among them is enough: "(jump)"
        // is added only when none of them is a Call or a NamedCall.
        bool call = false;
        for (const CallEdge* edge : row.out) {
            if (edge->to == callee)
                call = call || edge->kind == CallEdgeKind::Call || edge->kind == CallEdgeKind::NamedCall;
        }
        callees << nodeLink(callee) + (call ? QString() : QStringLiteral(" (jump)"));
    }
    // These edges are described by their address or target name as plain text, without a link to a
    // node.
    for (const CallEdge* edge : row.unknown) {
        switch (edge->kind) {
            case CallEdgeKind::PointerCall:
                callees << QStringLiteral("through a pointer at %1").arg(Escaped(AddressText(edge->address)));
                break;
            case CallEdgeKind::PointerJump:
                callees << QStringLiteral("a jump through a register at %1")
                               .arg(Escaped(AddressText(edge->address)));
                break;
            case CallEdgeKind::Unlinked:
                callees << QStringLiteral("%1 (never linked)").arg(Escaped(edge->target));
                break;
            default:
                callees << QStringLiteral("%1 (not in the listing)").arg(Escaped(edge->target));
                break;
        }
    }
    paragraphs << QStringLiteral("Calls: %1")
                      .arg(callees.isEmpty() ? QStringLiteral("nothing")
                                             : callees.join(QStringLiteral(", ")));

    text_->setText(paragraphs.join(QStringLiteral("<br>")));
}

// The label holds HTML; a text document turns it back into what is read, with links reduced to
// their names, entities decoded and each break a new line.
QString CallsPane::shownText() const {
    QTextDocument document;
    document.setHtml(text_->text());
    return document.toPlainText();
}

}  // namespace kavrel
