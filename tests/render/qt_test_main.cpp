// One QApplication for all the widget tests of a binary. The offscreen build of these tests runs
// anywhere; the GL build runs under xvfb-run, where "offscreen" must not be forced because
// QOpenGLWidget cannot work there.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv)
{
#if LV_TEST_OFFSCREEN
    qputenv("QT_QPA_PLATFORM", "offscreen");
#else
    qunsetenv("QT_QPA_PLATFORM");
#endif
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
