#pragma once

// Every test executable runs in a world of its own: a temporary home with its own settings, cache and
// music folders, no launch switches from the calling shell, and Qt's test mode for standard paths.
// Executables can therefore run in parallel and never touch the user's real files.

#include "app/KlangorApp.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QString>
#include <QTest>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

class TestUmgebung
{
public:
    TestUmgebung()
    {
        char vorlage[] = "/tmp/klangor-test-XXXXXX";
        const char* ort = ::mkdtemp(vorlage);
        if (!ort)
            std::abort();
        m_heim = ort;
        setze("HOME", "");
        setze("XDG_CONFIG_HOME", "/.config");
        setze("XDG_CACHE_HOME", "/.cache");
        setze("XDG_DATA_HOME", "/.local/share");
        setze("XDG_STATE_HOME", "/.local/state");
        setze("XDG_RUNTIME_DIR", "/run");
        for (const char* v : {"KLANGOR_TESTORDNER", "KLANGOR_TESTNAME", "KLANGOR_AUTOSTART", "KLANGOR_STUMM",
                              "KLANGOR_PROBE", "KLANGOR_AUTO", "XDG_MUSIC_DIR"})
            ::unsetenv(v);
    }
    ~TestUmgebung() { QDir(QString::fromStdString(m_heim)).removeRecursively(); }

    QString heim() const { return QString::fromStdString(m_heim); }

private:
    void setze(const char* name, const std::string& rest)
    {
        const std::string wert = m_heim + rest;
        QDir().mkpath(QString::fromStdString(wert));
        ::chmod(wert.c_str(), 0700);
        ::setenv(name, wert.c_str(), 1);
    }
    std::string m_heim;
};

#define KLANGOR_TEST_MAIN(App, Klasse)                                                                 \
    int main(int argc, char* argv[])                                                                   \
    {                                                                                                  \
        TestUmgebung umgebung;                                                                         \
        App app(argc, argv);                                                                           \
        KlangorApp::benenne(app);                                                                      \
        QStandardPaths::setTestModeEnabled(true);                                                      \
        Klasse test;                                                                                   \
        return QTest::qExec(&test, argc, argv);                                                        \
    }
