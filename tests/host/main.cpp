// Host tests run the real widgets on Qt's offscreen platform.
#include "host/look.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    host::setUpLook();
    host::setUpIcon();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
