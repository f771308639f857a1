// Rows of a view held together with the analysis they point into, as one value.
#pragma once

#include "core/listing/Engine.h"

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace kavrel {

// A view's rows (VariableRow today; routines and constants have rows of their own) and the
// analysis whose tables they point into. The rows can only be made from the analysis held, and
// every value derived from them (filtered, reordered) holds the same analysis: whoever keeps
// rows keeps their tables alive, and no refill, early return or reload can pair rows with an
// analysis they do not belong to.
template <typename Row>
class AnalysisRows {
public:
    // No analysis, no rows.
    AnalysisRows() = default;

    // The rows `makeRows(const ListingAnalysis&)` gives for `analysis`; none for a null analysis.
    template <typename MakeRows>
    static AnalysisRows of(SharedAnalysis analysis, MakeRows&& makeRows) {
        AnalysisRows made;
        if (analysis) {
            made.rows_ = std::forward<MakeRows>(makeRows)(*analysis);
            made.analysis_ = std::move(analysis);
        }
        return made;
    }

    const SharedAnalysis& analysis() const { return analysis_; }
    const std::vector<Row>& rows() const { return rows_; }
    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    const Row& operator[](std::size_t index) const { return rows_[index]; }

    // The rows for which `keep(row)` holds, in the same order, with the same analysis.
    template <typename Keep>
    AnalysisRows filtered(Keep&& keep) const {
        AnalysisRows kept;
        kept.analysis_ = analysis_;
        for (const Row& row : rows_) {
            if (keep(row)) kept.rows_.push_back(row);
        }
        return kept;
    }

    // Reorders the rows in place with `reorder(std::vector<Row>&)`, which may only permute them.
    template <typename Reorder>
    void reorder(Reorder&& reorder) {
        std::forward<Reorder>(reorder)(rows_);
    }

private:
    SharedAnalysis analysis_;
    std::vector<Row> rows_;
};

}  // namespace kavrel
