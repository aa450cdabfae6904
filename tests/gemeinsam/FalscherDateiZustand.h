#pragma once

// A cloud drive for tests: files can be declared cloud items with a download state, downloads can be
// set to finish after a delay, and every download request is recorded. Installed for its lifetime.

#include "plattform/DateiZustand.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

class FalscherDateiZustand final : public DateiZustand
{
public:
    struct Eintrag
    {
        std::optional<Ladestand> ladestand = Ladestand::nichtGeladen;
        bool laedt = false;            // what "is it downloading" answers
        bool lesefehler = false;       // reading the cloud state fails
        qint64 geladenNachMs = -1;     // after a download request, the data is here this much later
    };

    FalscherDateiZustand() { setzeAktiv(this); }
    ~FalscherDateiZustand() override { setzeAktiv(nullptr); }

    void wolke(const QString& pfad, const Eintrag& e)
    {
        QMutexLocker l(&m_mutex);
        m_eintraege.insert(pfad, e);
    }
    void setzeOrdner(const QString& ordner)
    {
        QMutexLocker l(&m_mutex);
        m_ordner = ordner;
    }
    QStringList angefordert() const
    {
        QMutexLocker l(&m_mutex);
        return m_angefordert;
    }

    std::optional<Wolkenstand> wolkenstand(const QString& pfad) const override
    {
        QMutexLocker l(&m_mutex);
        const auto it = m_eintraege.constFind(pfad);
        if (it == m_eintraege.cend())
            return Wolkenstand{false, std::nullopt};
        if (it->lesefehler)
            return std::nullopt;
        if (it->geladenNachMs >= 0 && m_uhren.contains(pfad) && m_uhren[pfad].elapsed() >= it->geladenNachMs)
            return Wolkenstand{true, Ladestand::geladen};
        return Wolkenstand{true, it->ladestand};
    }
    std::optional<bool> laedtGerade(const QString& pfad) const override
    {
        QMutexLocker l(&m_mutex);
        const auto it = m_eintraege.constFind(pfad);
        if (it == m_eintraege.cend())
            return false;
        if (it->lesefehler)
            return std::nullopt;
        return it->laedt;
    }
    void herunterladen(const QString& pfad) override
    {
        QMutexLocker l(&m_mutex);
        m_angefordert.append(pfad);
        if (!m_uhren.contains(pfad))
            m_uhren[pfad].start();
    }
    QString wolkenOrdner() const override
    {
        QMutexLocker l(&m_mutex);
        return m_ordner;
    }

private:
    mutable QMutex m_mutex;
    QHash<QString, Eintrag> m_eintraege;
    QHash<QString, QElapsedTimer> m_uhren;
    QStringList m_angefordert;
    QString m_ordner;
};
