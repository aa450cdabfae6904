#include "spieler/Mpris.h"

#include <QDBusAbstractAdaptor>

#include <algorithm>
#include <cstdio>

// The root interface of MPRIS and our own hand-over beside it.

class MprisWurzel : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ CanQuit)
    Q_PROPERTY(bool Fullscreen READ Fullscreen)
    Q_PROPERTY(bool CanSetFullscreen READ CanSetFullscreen)
    Q_PROPERTY(bool CanRaise READ CanRaise)
    Q_PROPERTY(bool HasTrackList READ HasTrackList)
    Q_PROPERTY(QString Identity READ Identity)
    Q_PROPERTY(QString DesktopEntry READ DesktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ SupportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ SupportedMimeTypes)

public:
    explicit MprisWurzel(Mpris* m) : QDBusAbstractAdaptor(m), m_m(m) {}
    bool CanQuit() const { return true; }
    bool Fullscreen() const { return false; }
    bool CanSetFullscreen() const { return false; }
    bool CanRaise() const { return true; }
    bool HasTrackList() const { return true; }
    QString Identity() const { return QStringLiteral("Klangor"); }
    QString DesktopEntry() const { return QStringLiteral("klangor"); }
    QStringList SupportedUriSchemes() const { return {QStringLiteral("file")}; }
    QStringList SupportedMimeTypes() const { return Mpris::mimeTypen(); }

public slots:
    void Raise() { emit m_m->hochholenVerlangt(); }
    void Quit() { emit m_m->beendenVerlangt(); }

private:
    Mpris* m_m;
};

class MprisUebergabe : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "de.klangor.Uebergabe")

public:
    explicit MprisUebergabe(Mpris* m) : QDBusAbstractAdaptor(m), m_m(m) {}

public slots:
    void Oeffne(const QStringList& Orte) { m_m->oeffneOrte(Orte); }
    void Uebernimm(const QStringList& Orte, const QString& Aktivierung) { m_m->uebernimm(Orte, Aktivierung); }

private:
    Mpris* m_m;
};

void Mpris::wurzelAnlegen()
{
    new MprisWurzel(this);
    new MprisUebergabe(this);
}

QStringList Mpris::mimeTypen()
{
    return {
        QStringLiteral("audio/mpeg"), QStringLiteral("audio/mp3"),   QStringLiteral("audio/x-mp3"),
        QStringLiteral("audio/mp4"),  QStringLiteral("audio/x-m4a"), QStringLiteral("audio/aac"),
        QStringLiteral("audio/x-aac"), QStringLiteral("audio/wav"),  QStringLiteral("audio/x-wav"),
        QStringLiteral("audio/vnd.wave"), QStringLiteral("audio/aiff"), QStringLiteral("audio/x-aiff"),
        QStringLiteral("audio/flac"), QStringLiteral("audio/x-flac"), QStringLiteral("audio/x-caf"),
        QStringLiteral("audio/ogg"), QStringLiteral("audio/x-vorbis+ogg"), QStringLiteral("audio/x-opus+ogg"),
        QStringLiteral("audio/x-speex+ogg"), QStringLiteral("audio/x-speex"), QStringLiteral("audio/x-flac+ogg"),
        QStringLiteral("audio/x-wavpack"), QStringLiteral("audio/x-ape"), QStringLiteral("audio/x-musepack"),
        QStringLiteral("audio/x-ms-wma"), QStringLiteral("audio/x-tta"), QStringLiteral("audio/x-m4b"),
        QStringLiteral("audio/mp2"), QStringLiteral("audio/x-aifc"),
    };
}

// A second start hands over what its command line names, and Linux holds a command line to 2 MiB
// (a quarter of the default stack): a few thousand paths of usual length, 10,000 of short ones.
// Each location is looked at on the GUI thread (its file is looked up on disk), about 2 us for
// one that is not there, so 10,000 of them take some 20 ms; a client's million would take
// seconds. A path is at most PATH_MAX (4096) bytes, as a percent-encoded file URL at most three
// times that. Activation tokens are a few dozen characters.
const int Mpris::orteJeAufruf = 10000;
const int Mpris::ortLaenge = 3 * 4096 + 64;
const int Mpris::aktivierungLaenge = 4096;

namespace {

void meldeNichtUebernommen(qsizetype anzahl, const QString& grund)
{
    const QByteArray zeile = (QStringLiteral("klangor: %1 Orte nicht übernommen – ").arg(anzahl) + grund + u'\n').toUtf8();
    std::fwrite(zeile.constData(), 1, size_t(zeile.size()), stderr);
    std::fflush(stderr);
}

} // namespace

void Mpris::uebernimm(const QStringList& orte, const QString& aktivierung)
{
    oeffneOrte(orte);
    emit hochholenVerlangt(aktivierung.size() <= aktivierungLaenge ? aktivierung : QString());
}

void Mpris::oeffneOrte(const QStringList& orte)
{
    // Every location goes on, so that the hand-over can refuse what is no file to play, and say so;
    // only what no file can be, or more than one call may bring, is refused here.
    QList<QUrl> dateien;
    qsizetype zuLang = 0;
    const qsizetype anzahl = std::min<qsizetype>(orte.size(), orteJeAufruf);
    for (qsizetype i = 0; i < anzahl; ++i) {
        const QString& ort = orte.at(i);
        if (ort.size() > ortLaenge)
            ++zuLang;
        else if (!ort.isEmpty())
            dateien.append(QUrl(ort));
    }
    if (zuLang > 0)
        meldeNichtUebernommen(zuLang, QStringLiteral("länger als ein Pfad sein kann"));
    if (orte.size() > orteJeAufruf)
        meldeNichtUebernommen(orte.size() - orteJeAufruf,
                              QStringLiteral("mehr als %1 auf einmal").arg(orteJeAufruf));
    if (!dateien.isEmpty())
        emit oeffnenVerlangt(dateien);
}

#include "MprisWurzel.moc"
