// Bringing the window forward with a desktop's activation token. The token reaches the window
// system through the environment only where that window system takes it from there (Wayland);
// elsewhere the environment is left alone, since changing it while the playback engine's threads
// read theirs can crash them.

#include "gemeinsam/TestUmgebung.h"

#include "mac/MacMenueleiste.h"

#include <QApplication>
#include <QWidget>
#include <QtTest>

#include <unistd.h>

class TestNachVorn : public QObject
{
    Q_OBJECT

private slots:
    void umgebungBleibtOhneWayland();
};

void TestNachVorn::umgebungBleibtOhneWayland()
{
    QVERIFY(QGuiApplication::platformName() != QLatin1String("wayland"));
    QVERIFY(!qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"));
    QWidget fenster;
    fenster.setWindowTitle(QStringLiteral("Klangor"));
    // Adding a variable makes the C library move the whole environment, which is what a reading
    // thread trips over: the list of variables must stay where it is.
    char** vorher = ::environ;
    for (int i = 0; i < 50; ++i)
        MacMenueleiste::nachVorn(&fenster, QStringLiteral("marke-%1").arg(i));
    QCOMPARE(::environ, vorher);
    QVERIFY(!qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"));
    QVERIFY(fenster.isVisible());
}

KLANGOR_TEST_MAIN(QApplication, TestNachVorn)

#include "tst_nachvorn.moc"
