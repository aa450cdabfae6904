#include "app/Uebergabe.h"

#include "bibliothek/Bibliothek.h"
#include "plattform/Dateinamen.h"
#include "spieler/Spieler.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>

#include <cstdio>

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
    QStringList pfade;
    for (const QUrl& ort : orte) {
        QString grund;
        const std::optional<QString> pfad = pfadAus(ort, &grund);
        if (!pfad)
            meldeAbgelehnt(ort, grund);
        if (!ort.isLocalFile() || ort.toLocalFile().isEmpty())
            continue;
        if (!angekommenGemeldet) {
            angekommenGemeldet = true;
            emit angekommen();
        }
        if (pfad)
            pfade.append(*pfad);
    }
    // All at once: the lists are rebuilt once for a hand-over of any size.
    const std::optional<Bibliothek::Fund> erster = pfade.isEmpty() ? std::nullopt : m_bibliothek.fremd(pfade);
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

std::optional<QString> Uebergabe::pfadAus(const QUrl& ort, QString* grund)
{
    auto nein = [grund](const QString& warum) -> std::optional<QString> {
        if (grund)
            *grund = warum;
        return std::nullopt;
    };
    // A file: URL names a file of this machine only without a host, or with its own name.
    const QString rechner = ort.host();
    if (!ort.isValid() || !ort.isLocalFile()
        || !(rechner.isEmpty() || rechner.compare(u"localhost", Qt::CaseInsensitive) == 0
             || rechner.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) == 0))
        return nein(QStringLiteral("keine Datei auf diesem Rechner"));
    QUrl ohneRechner = ort;
    ohneRechner.setHost(QString());
    const QString pfad = Dateinamen::ausUrl(ohneRechner);
    if (const auto ablehnung = Bibliothek::ablehnung(pfad)) {
        switch (*ablehnung) {
        case Bibliothek::Ablehnung::keinPfad:
            return nein(QStringLiteral("kein vollständiger Pfad"));
        case Bibliothek::Ablehnung::fehlt:
            return nein(QStringLiteral("gibt es nicht"));
        case Bibliothek::Ablehnung::ordner:
            return nein(QStringLiteral("ist ein Ordner"));
        case Bibliothek::Ablehnung::keineDatei:
            return nein(QStringLiteral("ist keine gewöhnliche Datei"));
        case Bibliothek::Ablehnung::keineMusik:
            return nein(QStringLiteral("ist keine Musikdatei (MP3, M4A, AAC, WAV, AIFF, FLAC oder CAF)"));
        case Bibliothek::Ablehnung::nichtLesbar:
            return nein(QStringLiteral("ist nicht lesbar"));
        }
    }
    return QDir::cleanPath(pfad);
}

void Uebergabe::meldeAbgelehnt(const QUrl& ort, const QString& grund)
{
    QString name = ort.isLocalFile() && ort.host().isEmpty() ? Dateinamen::lesbar(Dateinamen::ausUrl(ort))
                                                             : ort.toDisplayString();
    // One line, whatever the name holds.
    for (QChar& c : name) {
        if (c.category() == QChar::Other_Control)
            c = QChar::ReplacementCharacter;
    }
    const QString zeile = QStringLiteral("klangor: „") + name + QStringLiteral("“ nicht übernommen – ") + grund
        + u'\n';
    const QByteArray bytes = zeile.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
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
