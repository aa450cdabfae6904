#pragma once

// A small music folder made for one test: files and folders from a list of relative paths, in a
// temporary folder that is removed afterwards.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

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

    // Makes the entries below any folder.
    static void legeIn(const QString& ordner, const QStringList& eintraege, const QByteArray& inhalt = {})
    {
        for (const QString& relativ : eintraege) {
            const QString ziel = ordner + QLatin1Char('/') + relativ;
            if (relativ.endsWith(QLatin1Char('/'))) {
                QDir().mkpath(ziel);
                continue;
            }
            QDir().mkpath(QFileInfo(ziel).path());
            QFile f(ziel);
            QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(ziel));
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
