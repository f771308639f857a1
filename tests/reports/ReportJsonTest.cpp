// The JSON report read back: what was written comes back, and what cannot be read is refused.
#include "core/reports/ReportJson.h"

#include "core/listing/Capacity.h"
#include "core/listing/Engine.h"
#include "core/project/ProjectLoad.h"
#include "core/reports/CapacityTexts.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace kavrel;

namespace {

std::string Written(const ProjectAnalysis& project, const std::string& unit, VariableOrder order,
                    std::vector<VariableRow>& rows, UnitTotalsTable& totals) {
    rows = VariableRowsOf(project.listing->tables, unit);
    SortVariableRows(rows, order);
    totals = UnitTotalsTable(project.listing->tables, project.listing->unitList);
    std::ostringstream out;
    WriteReportJson(ReportJsonSource{project.projectFileName, project.discovery, *project.listing,
                                     project.buildLog, unit, order, rows, totals},
                    out);
    return out.str();
}

// What is written is read back: unit, order, every variable in the report's order, every unit's totals.
void ExpectRoundTrip(const ProjectAnalysis& project, const std::string& unit, VariableOrder order) {
    std::vector<VariableRow> rows;
    UnitTotalsTable totals;
    const ReportJsonContent content = ReadReportJson(Written(project, unit, order, rows, totals));
    EXPECT_EQ(content.unit, unit);
    EXPECT_EQ(content.order, VariableOrderNames[std::size_t(order)]);
    ASSERT_EQ(content.variables.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const VariableItem& written = *rows[i].variable;
        const VariableItem& read = content.variables[i];
        EXPECT_EQ(read.name, written.name);
        EXPECT_EQ(read.size, written.size);
        EXPECT_EQ(read.address, written.address);
        EXPECT_EQ(read.unit, written.unit);
        // The report shows the procedure as the table does; read back, it orders as the original.
        EXPECT_EQ(RoutineText(read.routine), RoutineText(written.routine));
    }
    EXPECT_EQ(content.unitTotals, totals.rows());
    // The build log's figures and the working registers, for a comparison's fill.
    EXPECT_EQ(content.ramInWorkingRegisters,
              RamInWorkingRegisters(project.listing->tables, project.discovery.family, unit));
    ASSERT_EQ(content.buildLog.has_value(), project.buildLog.has_value());
    if (project.buildLog) {
        EXPECT_EQ(BuildLogJson(content.buildLog), BuildLogJson(project.buildLog));
        EXPECT_EQ(content.buildLog->ramCapacity(), project.buildLog->ramCapacity());
        EXPECT_EQ(content.buildLog->compilerRamUsed(), project.buildLog->compilerRamUsed());
        EXPECT_EQ(content.buildLog->succeeded, project.buildLog->succeeded);
    }
}

}  // namespace

TEST(ReportJson, TheExampleAndEveryCorpusProjectComeBackAsWritten) {
    ExpectRoundTrip(LoadProject(std::string(KAVREL_SOURCE_DIR) + "/examples/Blink/Blink.vpxpi"), AllUnits,
                    VariableOrder::Size);
    if (!CorpusMissing().empty()) GTEST_SKIP() << CorpusMissing();
    for (const std::string& name : CorpusListingNames()) {
        SCOPED_TRACE(name);
        ExpectRoundTrip(LoadProject(CorpusProjectFile(name)), AllUnits, VariableOrder::Name);
    }
}

TEST(ReportJson, NamesKeepEveryByteOfTheListing) {
    // Latin-1 bytes, a quote, a backslash and control characters in names and units.
    const std::string name = std::string("caf\xE9_\xFF\"\\\x01\x7F", 10);
    ProjectAnalysis project;
    project.projectFileName = "P\xE9.vpxpi";
    auto listing = std::make_shared<ListingAnalysis>();
    listing->tables = TablesOf({{name, 2, 0x20, "Unit\xE0", "_main\xE9"}, {"b", 1, 0x20, "_Global__", ""}});
    listing->unitList = UnitListOf(listing->tables);
    project.listing = std::move(listing);
    ExpectRoundTrip(project, AllUnits, VariableOrder::Name);
}

TEST(ReportJson, WhatIsNotJsonIsToldApartFromJsonOfAnotherShape) {
    struct Case {
        std::string text;
        ReportJsonError::Kind kind;
        std::string reason;
    };
    const Case cases[] = {
        {"", ReportJsonError::Kind::NotJson, "syntax error"},
        {"{\"unit\": ", ReportJsonError::Kind::NotJson, "syntax error"},
        {"[1e400]", ReportJsonError::Kind::NotJson, "number overflow parsing '1e400'"},
        {"\xFF\xFE{}", ReportJsonError::Kind::NotJson, "syntax error"},
        {"{}", ReportJsonError::Kind::WrongShape, "it has no \"unit\""},
        {"{\"unit\": \"All__\", \"variables\": [], \"unitTotals\": [{\"name\": \"All__\", \"variables\": "
         "1e300}]}",
         ReportJsonError::Kind::WrongShape,
         "its unit total 1 has a \"variables\" that is not a whole number"},
        {"{\"unit\": \"All__\", \"variables\": [{\"name\": \"a\", \"size\": -2}], \"unitTotals\": []}",
         ReportJsonError::Kind::WrongShape, "its variable 1 has a \"size\" that is not a whole number"},
        {"{\"unit\": \"All__\", \"variables\": [], \"unitTotals\": [], \"buildLog\": 5}",
         ReportJsonError::Kind::WrongShape, "its \"buildLog\" is no object"},
        {"{\"unit\": \"All__\", \"variables\": [], \"unitTotals\": [], \"buildLog\": {\"romUsed\": true}}",
         ReportJsonError::Kind::WrongShape, "its \"buildLog\".\"romUsed\" is no number"},
        {"{\"unit\": \"All__\", \"variables\": [], \"unitTotals\": [], \"totals\": "
         "{\"ramInWorkingRegisters\": "
         "-1}}",
         ReportJsonError::Kind::WrongShape,
         "its \"totals\" has a \"ramInWorkingRegisters\" that is not a whole number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            ReadReportJson(c.text);
            ADD_FAILURE() << "read";
        } catch (const ReportJsonError& error) {
            EXPECT_EQ(error.kind(), c.kind);
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
        }
    }
}
