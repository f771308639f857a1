// Where windows open: kept inside the screen's available area, beside the main window.
#include "gui/widgets/ScreenPlacement.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace kavrel;

QT_BEGIN_NAMESPACE
// Rectangles print as left,top widthxheight in failure messages.
void PrintTo(const QRect& rect, std::ostream* out) {
    *out << rect.left() << "," << rect.top() << " " << rect.width() << "x" << rect.height();
}
QT_END_NAMESPACE

namespace {

const QRect Screen(0, 30, 1280, 994);  // a panel above

TEST(ScreenPlacement, FittedInsideMovesTheLeastAndShrinksWhatIsTooLarge) {
    struct Case {
        QRect outer, expected;
    };
    const Case cases[] = {
        {QRect(100, 100, 400, 300), QRect(100, 100, 400, 300)},      // inside: stays
        {QRect(1100, 900, 400, 300), QRect(880, 724, 400, 300)},     // past the right and bottom edges
        {QRect(-50, 0, 400, 300), QRect(0, 30, 400, 300)},           // past the left edge and under the panel
        {QRect(-5000, -5000, 3000, 2000), QRect(0, 30, 1280, 994)},  // larger than the screen
        {QRect(2000, 100, 400, 300), QRect(880, 100, 400, 300)},     // on a screen that is gone
    };
    for (const Case& c : cases) EXPECT_EQ(FittedInside(c.outer, Screen), c.expected);
}

TEST(ScreenPlacement, BesideTheMainWindowRightThenLeftThenOverIt) {
    struct Case {
        const char* what;
        QRect main;
        QSize size;
        QRect expected;
    };
    const Case cases[] = {
        {"room on the right", QRect(0, 30, 600, 500), QSize(500, 450), QRect(600, 30, 500, 450)},
        {"room on the left only", QRect(700, 100, 580, 500), QSize(500, 450), QRect(200, 100, 500, 450)},
        {"no room either side", QRect(100, 100, 1000, 700), QSize(500, 450), QRect(780, 140, 500, 450)},
        {"lower than the screen's bottom", QRect(0, 800, 600, 200), QSize(500, 450),
         QRect(600, 574, 500, 450)},
        {"larger than the screen", QRect(0, 30, 600, 500), QSize(2000, 1500), QRect(0, 30, 1280, 994)},
    };
    for (const Case& c : cases) {
        const QRect place = PlacedBeside(c.main, c.size, Screen);
        EXPECT_EQ(place, c.expected) << c.what;
        EXPECT_TRUE(Screen.contains(place)) << c.what;
    }
}

}  // namespace
