#include "spieler/Mpris.h"

#include <QDBusAbstractAdaptor>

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
    };
}

void Mpris::uebernimm(const QStringList& orte, const QString& aktivierung)
{
    oeffneOrte(orte);
    emit hochholenVerlangt(aktivierung);
}

void Mpris::oeffneOrte(const QStringList& orte)
{
    // Every location goes on, so that the hand-over can refuse what is no file to play, and say so.
    QList<QUrl> dateien;
    for (const QString& ort : orte) {
        if (!ort.isEmpty())
            dateien.append(QUrl(ort));
    }
    if (!dateien.isEmpty())
        emit oeffnenVerlangt(dateien);
}

#include "MprisWurzel.moc"
