#pragma once

// What the tag cache's tests share: a tag reader the test steers, made-up paths, and the fixtures'
// bytes.

#include "titel/Tags.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QStringList>
#include <QWaitCondition>
#include <QtTest>

#include <algorithm>
#include <optional>

namespace TagsAnlage {

// The audio files made by tests/daten/erzeugen.sh.
inline QString daten(const QString& name)
{
    return QStringLiteral(KLANGOR_TESTDATEN "/") + name;
}

inline QByteArray inhalt(const QString& pfad)
{
    QFile f(pfad);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void schreibe(const QString& pfad, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(pfad).path());
    QFile f(pfad);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// A tag reader the test steers: it records each read as it starts and holds it until the test lets
// that path (or every path) through. It answers antwort(path) unless told otherwise.
class Schleuse
{
public:
    static QStringList antwort(const QString& pfad)
    {
        const QString name = pfad.section(u'/', -1);
        return {u"I "_qs + name, u"T "_qs + name};
    }

    std::optional<QStringList> lies(const QString& pfad)
    {
        QMutexLocker sperre(&m_mutex);
        m_gestartet.append(pfad);
        m_hoechstens = std::max(m_hoechstens, ++m_jetzt);
        while (!m_offen && !m_frei.contains(pfad))
            m_bedingung.wait(&m_mutex);
        --m_jetzt;
        if (const auto it = m_antworten.constFind(pfad); it != m_antworten.cend())
            return *it;
        return antwort(pfad);
    }

    void gib(const QString& pfad)
    {
        QMutexLocker sperre(&m_mutex);
        m_frei.insert(pfad);
        m_bedingung.wakeAll();
    }
    void oeffne()
    {
        QMutexLocker sperre(&m_mutex);
        m_offen = true;
        m_bedingung.wakeAll();
    }
    void antworte(const QString& pfad, const std::optional<QStringList>& a)
    {
        QMutexLocker sperre(&m_mutex);
        m_antworten.insert(pfad, a);
    }
    QStringList gestartet() const
    {
        QMutexLocker sperre(&m_mutex);
        return m_gestartet;
    }
    int hoechstens() const
    {
        QMutexLocker sperre(&m_mutex);
        return m_hoechstens;
    }

private:
    mutable QMutex m_mutex;
    QWaitCondition m_bedingung;
    QStringList m_gestartet;
    QSet<QString> m_frei;
    QHash<QString, std::optional<QStringList>> m_antworten;
    bool m_offen = false;
    int m_jetzt = 0;
    int m_hoechstens = 0;
};

inline QStringList pfadeBis(int anzahl)
{
    QStringList p;
    for (int i = 0; i < anzahl; ++i)
        p.append(u"/musik/Liste/Titel %1.mp3"_qs.arg(i, 2, 10, QLatin1Char('0')));
    return p;
}

inline QStringList sortiert(QStringList l)
{
    l.sort();
    return l;
}

} // namespace TagsAnlage
