// What the window keeps in the settings file: the order, the recent projects, its place and
// size, the splitter, the last baseline.
#include "gui/window/WindowSettings.h"

#include "core/reports/ProgramRows.h"
#include "core/reports/VariableRows.h"

#include "core/text/FileBounds.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <system_error>

namespace kavrel {

namespace {

// Each view's order in a section of its own; the variables' is the one kept before there were others.
const std::string& OrderSection(TableView view) {
    static const std::string sections[TableViewCount] = {"VariableOrder", "RoutineOrder", "ConstantOrder"};
    return sections[int(view)];
}

int OrderCount(TableView view) {
    switch (view) {
        case TableView::Variables:
            return VariableOrderCount;
        case TableView::Routines:
            return ProgramOrderCount + 2;  // and the frame and the stack
        case TableView::Constants:
            break;
    }
    return ProgramOrderCount;
}

const std::string RecentSection = "Recent";
const std::string WindowSection = "Window";
const std::string CompareSection = "Compare";

std::string RecentKey(std::size_t index) { return "Project" + std::to_string(index + 1); }

int ClampedInt(std::int64_t value, int least, int most) {
    return int(std::clamp<std::int64_t>(value, least, most));
}

}  // namespace

WindowSettings::WindowSettings(const std::string& fileName) : ini_(fileName, SettingsFileBound.bytes) {
    // Each read and write goes through the whole file: one far beyond any settings file (a
    // mistake, a disk image) would hold the window up at every step, and could not be kept.
    std::error_code error;
    const std::filesystem::path path(ini_.fileName());
    if (ini_.fileName().empty() || !std::filesystem::is_regular_file(path, error)) return;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (!error && size > SettingsFileBound.bytes)
        problem_ =
            TooLargeMessage(SettingsFileBound, ini_.fileName(), size, "it is neither read nor written");
}

StoredOrder WindowSettings::order(TableView view) const {
    const std::string& section = OrderSection(view);
    StoredOrder order;
    if (!used()) return order;
    // An index beyond the items is the last one, below them the first.
    order.column = ClampedInt(ini_.readInteger(section, "Index", 0), 0, OrderCount(view) - 1);
    order.reversed = ini_.readBool(section, "Reversed", false);
    return order;
}

void WindowSettings::setOrder(const StoredOrder& order, TableView view) {
    if (!used()) return;
    const std::string& section = OrderSection(view);
    const StoredOrder before = this->order(view);
    if (before.column != order.column || ini_.readString(section, "Index", "").empty())
        ini_.writeInteger(section, "Index", order.column);
    // Kept only once an order was reversed, so a settings file without it stays as it was.
    if (before.reversed != order.reversed) ini_.writeBool(section, "Reversed", order.reversed);
}

std::vector<std::string> WindowSettings::recentProjects() const {
    std::vector<std::string> projects;
    if (!used()) return projects;
    for (std::size_t index = 0; index < RecentProjectCount; ++index) {
        std::string project = ini_.readString(RecentSection, RecentKey(index), "");
        if (!project.empty() && std::find(projects.begin(), projects.end(), project) == projects.end())
            projects.push_back(std::move(project));
    }
    return projects;
}

void WindowSettings::addRecentProject(const std::string& projectFileName) {
    if (projectFileName.empty()) return;
    const std::vector<std::string> before = recentProjects();
    std::vector<std::string> projects = before;
    std::erase(projects, projectFileName);
    projects.insert(projects.begin(), projectFileName);
    if (projects.size() > RecentProjectCount) projects.resize(RecentProjectCount);
    if (projects != before) writeRecent(projects);
}

void WindowSettings::removeRecentProject(const std::string& projectFileName) {
    const std::vector<std::string> before = recentProjects();
    std::vector<std::string> projects = before;
    std::erase(projects, projectFileName);
    if (projects != before) writeRecent(projects);
}

void WindowSettings::writeRecent(const std::vector<std::string>& projects) {
    if (!used()) return;
    for (std::size_t index = 0; index < RecentProjectCount; ++index) {
        const std::string value = index < projects.size() ? projects[index] : std::string();
        // Keys that are not there and stay empty are not written.
        if (ini_.readString(RecentSection, RecentKey(index), "") != value)
            ini_.writeString(RecentSection, RecentKey(index), value);
    }
}

std::optional<StoredPlacement> WindowSettings::placement() const {
    if (!used()) return std::nullopt;
    StoredPlacement placement;
    placement.width = ClampedInt(ini_.readInteger(WindowSection, "Width", 0), 0, INT_MAX);
    placement.height = ClampedInt(ini_.readInteger(WindowSection, "Height", 0), 0, INT_MAX);
    if (placement.width <= 0 || placement.height <= 0) return std::nullopt;
    placement.left = ClampedInt(ini_.readInteger(WindowSection, "Left", 0), INT_MIN / 2, INT_MAX / 2);
    placement.top = ClampedInt(ini_.readInteger(WindowSection, "Top", 0), INT_MIN / 2, INT_MAX / 2);
    placement.maximized = ini_.readBool(WindowSection, "Maximized", false);
    return placement;
}

void WindowSettings::setPlacement(const StoredPlacement& placement) {
    if (!used() || this->placement() == placement) return;
    ini_.writeInteger(WindowSection, "Left", placement.left);
    ini_.writeInteger(WindowSection, "Top", placement.top);
    ini_.writeInteger(WindowSection, "Width", placement.width);
    ini_.writeInteger(WindowSection, "Height", placement.height);
    ini_.writeBool(WindowSection, "Maximized", placement.maximized);
}

std::optional<int> WindowSettings::unitListWidth() const {
    if (!used()) return std::nullopt;
    const std::int64_t width = ini_.readInteger(WindowSection, "UnitListWidth", 0);
    if (width <= 0) return std::nullopt;
    return ClampedInt(width, 1, INT_MAX);
}

void WindowSettings::setUnitListWidth(int width) {
    if (used() && unitListWidth() != width) ini_.writeInteger(WindowSection, "UnitListWidth", width);
}

std::string WindowSettings::baseline() const {
    return used() ? ini_.readString(CompareSection, "Baseline", "") : std::string();
}

void WindowSettings::setBaseline(const std::string& baseline) {
    if (used()) ini_.writeString(CompareSection, "Baseline", baseline);
}

}  // namespace kavrel
