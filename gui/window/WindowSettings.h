// What the window keeps in the settings file: the order, the recent projects, its place and
// size, the splitter, the last baseline.
#pragma once

#include "core/platform/IniFile.h"
#include "gui/models/TableView.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kavrel {

// A view's order as kept: a column (the order group's items: 0 to 5 for the variables and the
// routines, 0 to 3 for the constants) and whether its usual direction is reversed.
struct StoredOrder {
    int column = 0;
    bool reversed = false;
    bool operator==(const StoredOrder&) const = default;
};

// The main window's place and size (its client area, as the window system is told it, in screen
// pixels: the frame comes back where it was under any window manager) and whether it was maximised.
struct StoredPlacement {
    int left = 0, top = 0, width = 0, height = 0;
    bool maximized = false;
    bool operator==(const StoredPlacement&) const = default;
};

// The last projects opened, the latest first.
inline constexpr std::size_t RecentProjectCount = 8;

// Typed access to the settings file. Reads never fail (a missing or unreadable value gives the
// default); every write reaches the file at once and throws KavrelError("Unable to write to
// <path>") when it cannot. A settings file beyond SettingsFileBound when the window starts is
// left alone: every read gives the default and nothing is written, and problem() says so.
class WindowSettings {
public:
    explicit WindowSettings(const std::string& fileName);

    const std::string& fileName() const { return ini_.fileName(); }
    // Why the settings file is neither read nor written (it is too large); empty when it is used.
    const std::string& problem() const { return problem_; }

    // The order of a view: [VariableOrder], [RoutineOrder] or [ConstantOrder], each with Index
    // (clamped to the view's columns; what cannot be read is 0) and Reversed.
    StoredOrder order(TableView view = TableView::Variables) const;
    void setOrder(const StoredOrder& order, TableView view = TableView::Variables);

    // [Recent] Project1 to Project8, empty entries left out.
    std::vector<std::string> recentProjects() const;
    // Puts `projectFileName` first (once: an entry of the same name further down goes); the list
    // keeps eight. Writes only when the list changes.
    void addRecentProject(const std::string& projectFileName);
    void removeRecentProject(const std::string& projectFileName);

    // [Window] Left, Top, Width, Height, Maximized; none until a size was kept.
    std::optional<StoredPlacement> placement() const;
    void setPlacement(const StoredPlacement& placement);
    // [Window] UnitListWidth: the splitter's place; none until kept.
    std::optional<int> unitListWidth() const;
    void setUnitListWidth(int width);

    // [Compare] Baseline: the last baseline chosen; empty when none.
    std::string baseline() const;
    void setBaseline(const std::string& baseline);

private:
    void writeRecent(const std::vector<std::string>& projects);
    bool used() const { return problem_.empty(); }

    IniFile ini_;
    std::string problem_;
};

}  // namespace kavrel
