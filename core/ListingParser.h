// Taking the listing apart: its routines section, the code part before it and its variables section.
#pragma once

#include "core/AnalysisTables.h"
#include "core/ProcessMessages.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kavrel {

class StringGrid;

inline const std::string RoutinesTitle = "//** Routines locations **";
inline const std::string VariablesTitle = "//** Variables locations **";

// First and Last data line (0-based line numbers) of the section whose trimmed title line
// equals Title; both 0 when the title does not occur. Last < First: no data lines.
void FindSection(const std::vector<std::string>& ListingLines, const std::string& Title,
                 std::uint32_t& First, std::uint32_t& Last,
                 const ProcessMessages& processMessages = NoMessages);

// Orders Variables by Name, bytes compared as unsigned values (the listing's own quicksort).
void SortVariablesByName(std::vector<VariableItem>& Variables);

// The rewriting of a variable's name as read from its data line (FARG_, FLOC_, ?lstr).
std::string RewriteVariableName(const std::string& name);

// The unit/module that a source file line of the code part names, or false when the line is
// not a source file line.
bool SourceLineModule(const std::string& line, const std::string& SourceExtension,
                      std::string& module);

// Routine label of a code-part line ("_main:" gives "_main"), or false when it is no label.
bool LabelName(const std::string& line, std::string& name);

// Rebuilds tables from the listing: routines, pseudo-units, label scan, variables, attribution
// and address use. Throws KavrelError (conversion or range, naming the listing line) and then
// leaves tables empty. Without a routines section the four pseudo-units are still added.
void AnalyseListing(const std::vector<std::string>& ListingLines,
                    const std::vector<std::string>& RegisterNames,
                    const std::string& SourceExtension, AnalysisTables& tables,
                    const ProcessMessages& processMessages = NoMessages);

// The unit/module list: one row per Modules entry under the header, ordered by name, row 1
// current. The header cell (0, 0) is left as it is.
void FillModuleGrid(const AnalysisTables& tables, StringGrid& moduleGrid);

}  // namespace kavrel
