#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>

// The web engine's own code frees some objects through a base type; the sanitizer would stop
// the tests there.
extern "C" const char *__asan_default_options()
{
    return "new_delete_type_mismatch=0";
}

// The 3D view's tests run real web views, which share their graphics context with the window
// as they do in the program. Offscreen they draw in software and have no WebGL; the WebGL
// cases run under a virtual X server (see tests/CMakeLists.txt) and skip where there is none.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        qputenv("QT_QUICK_BACKEND", "software");
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
