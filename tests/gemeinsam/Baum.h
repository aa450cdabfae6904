#pragma once

// A small music folder made for one test: files and folders from a list of relative paths, in a
// temporary folder that is removed afterwards.

#include "plattform/Dateinamen.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>

#include <filesystem>

class Baum
{
public:
    // `eintraege`: relative paths; a path ending in "/" is a folder, anything else an empty file.
    // `unter` names the root folder inside the temporary folder (e.g. "Documents").
    explicit Baum(const QStringList& eintraege = {}, const QString& unter = QStringLiteral("Musik"))
        : m_wurzel(m_tmp.path() + QLatin1Char('/') + unter)
    {
        QDir().mkpath(m_wurzel);
        for (const QString& e : eintraege)
            lege(e);
    }

    // File names that are not valid UTF-8 cannot be removed through QDir; remove by bytes.
    ~Baum() { std::filesystem::remove_all(QFile::encodeName(m_tmp.path()).toStdString()); }

    QString wurzel() const { return m_wurzel; }
    QString pfad(const QString& relativ) const { return m_wurzel + QLatin1Char('/') + relativ; }

    void lege(const QString& relativ, const QByteArray& inhalt = {}) { legeIn(m_wurzel, {relativ}, inhalt); }

    // Makes the entries below any folder. Names are made by their exact bytes, so that a path with
    // bytes that are no UTF-8 (see Dateinamen) makes that very name.
    static void legeIn(const QString& ordner, const QStringList& eintraege, const QByteArray& inhalt = {})
    {
        for (const QString& relativ : eintraege) {
            const std::filesystem::path ziel(QByteArray(Dateinamen::bytes(ordner) + '/' + Dateinamen::bytes(relativ)).toStdString());
            if (relativ.endsWith(QLatin1Char('/'))) {
                std::filesystem::create_directories(ziel);
                continue;
            }
            std::filesystem::create_directories(ziel.parent_path());
            QFile f;
            const int fd = ::open(ziel.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            QVERIFY2(fd >= 0 && f.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle),
                     qPrintable(ordner + QLatin1Char('/') + relativ));
            f.write(inhalt);
        }
    }

    // Paths relative to the root, for comparing lists.
    QStringList relativ(const QStringList& pfade) const
    {
        QStringList r;
        for (const QString& p : pfade)
            r.append(p.startsWith(m_wurzel + QLatin1Char('/')) ? p.mid(m_wurzel.size() + 1) : p);
        return r;
    }

private:
    QTemporaryDir m_tmp;
    QString m_wurzel;
};
