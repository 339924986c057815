// Test entry point: the engine code pumps Qt events and uses QtCore objects, so every
// test program runs inside a QCoreApplication.
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // A home of its own for each test program and the programs it starts: the server engine keeps
    // its working copy of the front-end under the home (Temp/Online, named after the front-end's
    // file), and test programs running side by side would replace each other's copy.
    QTemporaryDir casa;
    if (casa.isValid()) qputenv("HOME", QFile::encodeName(casa.path()));
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
