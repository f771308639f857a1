// The main window's memory map: one window, made when it is first opened, that follows the loads
// and the unit selection while it is open and catches up with both when it is opened again. A
// click in it selects in the main window's tables.
#pragma once

#include "gui/widgets/Application.h"

namespace kavrel {

class MainWindow;
class MemoryMapWindow;
struct VariableItem;

class MapCompanion {
public:
    MapCompanion(MainWindow& window, MessageSink messages);
    // The map goes with it: nothing it does reaches a main window half destroyed.
    ~MapCompanion();
    MapCompanion(const MapCompanion&) = delete;
    MapCompanion& operator=(const MapCompanion&) = delete;

    // Opens the map of the selected unit/module, or brings it to the front: the RAM's picture
    // from the variables, the program memory's from the routines or the constants.
    void open();
    void close();
    // Marks the variable of the table's current row while the map is open.
    void highlight(const VariableItem* variable);

private:
    void showProject();

    MainWindow& window_;
    MessageSink messages_;
    MemoryMapWindow* map_ = nullptr;
};

}  // namespace kavrel
