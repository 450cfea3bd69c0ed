// GoogleTest entry with a Qt application object, so that tests may use timers,
// sockets, processes and (in the widget flavour) windows on the offscreen platform.
#include <gtest/gtest.h>

#ifdef VELT_TEST_GUI
#include <QApplication>
using Application = QApplication;
#else
#include <QCoreApplication>
using Application = QCoreApplication;
#endif

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    Application application(argc, argv);
    return RUN_ALL_TESTS();
}
