#include "app/Uebergabe.h"

#include "bibliothek/Bibliothek.h"
#include "plattform/Dateinamen.h"
#include "spieler/Spieler.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

Uebergabe& Uebergabe::shared()
{
    static Uebergabe* instanz = new Uebergabe; // lives for the whole process
    return *instanz;
}

Uebergabe::Uebergabe(Bibliothek* bibliothek, Spieler* spieler, QObject* parent)
    : QObject(parent)
    , m_bibliothek(bibliothek ? *bibliothek : Bibliothek::shared())
    , m_spieler(spieler ? *spieler : Spieler::shared())
{
}

bool Uebergabe::nimm(const QList<QUrl>& orte)
{
    bool angekommenGemeldet = false;
    std::optional<Bibliothek::Fund> erster;
    for (const QUrl& ort : orte) {
        const QString datei = Dateinamen::ausUrl(ort);
        if (datei.isEmpty())
            continue;
        if (!angekommenGemeldet) {
            angekommenGemeldet = true;
            emit angekommen();
        }
        const std::optional<Bibliothek::Fund> fund = m_bibliothek.fremd(datei);
        if (fund && !erster)
            erster = fund;
    }
    // Later files may have grown the foreign list; the first accepted title keeps its index there
    // (new foreign titles are appended), but its list is taken afresh so that it holds them all.
    if (!erster)
        return false;
    Ordner liste = erster->ordner;
    for (const Ordner& o : m_bibliothek.ordner()) {
        if (o.id == liste.id) {
            liste = o;
            break;
        }
    }
    m_spieler.spiele(erster->index, liste);
    return true;
}

QList<QUrl> Uebergabe::orteAus(const QStringList& argumente, const QString& arbeitsordner)
{
    QList<QUrl> orte;
    const QDir ordner(arbeitsordner);
    for (const QString& a : argumente) {
        if (a.isEmpty())
            continue;
        // URLs are "file:" ones and anything of the form "scheme://"; everything else is a path
        // (names may well contain a colon).
        static const QRegularExpression urlForm(QStringLiteral("^(file:|[A-Za-z][A-Za-z0-9+.-]*://)"));
        const bool url = urlForm.match(a).hasMatch();
        orte.append(url ? QUrl(a) : Dateinamen::alsUrl(QDir::cleanPath(ordner.absoluteFilePath(a))));
    }
    return orte;
}

#include "moc_Uebergabe.cpp"
