#include "spieler/Mpris.h"

#include "plattform/Dateinamen.h"

#include "spieler/Spieler.h"

#include <QDBusAbstractAdaptor>

#include <algorithm>
#include <cmath>

class MprisSpieler : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ PlaybackStatus)
    Q_PROPERTY(QString LoopStatus READ LoopStatus WRITE setLoopStatus)
    Q_PROPERTY(double Rate READ Rate WRITE setRate)
    Q_PROPERTY(bool Shuffle READ Shuffle WRITE setShuffle)
    Q_PROPERTY(QVariantMap Metadata READ Metadata)
    Q_PROPERTY(double Volume READ Volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ Position)
    Q_PROPERTY(double MinimumRate READ Rate)
    Q_PROPERTY(double MaximumRate READ Rate)
    Q_PROPERTY(bool CanGoNext READ CanControlList)
    Q_PROPERTY(bool CanGoPrevious READ CanControlList)
    Q_PROPERTY(bool CanPlay READ CanControlList)
    Q_PROPERTY(bool CanPause READ CanControlList)
    Q_PROPERTY(bool CanSeek READ CanSeek)
    Q_PROPERTY(bool CanControl READ CanControl)

public:
    explicit MprisSpieler(Mpris* m) : QDBusAbstractAdaptor(m), m_m(m)
    {
        connect(m, &Mpris::gesprungen, this, &MprisSpieler::Seeked);
    }
    QString PlaybackStatus() const { return m_m->wiedergabeStatus(); }
    QString LoopStatus() const { return m_m->schleife(); }
    void setLoopStatus(const QString& wert) { m_m->setzeSchleife(wert); }
    double Rate() const { return 1.0; }
    void setRate(double rate) { m_m->setzeRate(rate); }
    bool Shuffle() const { return m_m->zufall(); }
    void setShuffle(bool an) { m_m->setzeZufall(an); }
    QVariantMap Metadata() const { return m_m->metadaten(); }
    double Volume() const { return m_m->lautstaerke(); }
    void setVolume(double wert) { m_m->setzeLautstaerke(wert); }
    qlonglong Position() const { return m_m->position(); }
    bool CanControlList() const { return m_m->kannSteuern(); }
    bool CanSeek() const { return m_m->kannSpulen(); }
    bool CanControl() const { return true; }

public slots:
    void Next() { m_m->befehl(Fernbedienung::Befehl::naechster); }
    void Previous() { m_m->befehl(Fernbedienung::Befehl::voriger); }
    void Pause() { m_m->befehl(Fernbedienung::Befehl::pausieren); }
    void PlayPause() { m_m->befehl(Fernbedienung::Befehl::umschalten); }
    void Stop() { m_m->stopp(); }
    void Play() { m_m->befehl(Fernbedienung::Befehl::spielen); }
    void Seek(qlonglong versatz) { m_m->spule(versatz); }
    void SetPosition(const QDBusObjectPath& titel, qlonglong position) { m_m->setzePosition(titel, position); }
    void OpenUri(const QString& ort) { m_m->oeffneOrte({ort}); }

signals:
    void Seeked(qlonglong Position);

private:
    Mpris* m_m;
};

void Mpris::spielerAnlegen()
{
    new MprisSpieler(this);
}

QString Mpris::wiedergabeStatus() const
{
    const auto& info = m_jetzt.info();
    if (!info)
        return QStringLiteral("Stopped");
    if (info->rate == 1.0)
        return QStringLiteral("Playing");
    // Paused only where play resumes a loaded title; a title restored at launch, after the end of a
    // list, after Stop or after a failed load starts from its beginning.
    return info->geladen ? QStringLiteral("Paused") : QStringLiteral("Stopped");
}

QString Mpris::schleife() const
{
    switch (m_spieler.wiederholen()) {
    case Wiederholen::alle:
        return QStringLiteral("Playlist");
    case Wiederholen::eins:
        return QStringLiteral("Track");
    case Wiederholen::aus:
        break;
    }
    return QStringLiteral("None");
}

void Mpris::setzeSchleife(const QString& wert)
{
    if (wert == QLatin1String("None"))
        m_spieler.setzeWiederholen(Wiederholen::aus);
    else if (wert == QLatin1String("Playlist"))
        m_spieler.setzeWiederholen(Wiederholen::alle);
    else if (wert == QLatin1String("Track"))
        m_spieler.setzeWiederholen(Wiederholen::eins);
}

bool Mpris::zufall() const
{
    return m_spieler.zufall();
}

void Mpris::setzeZufall(bool an)
{
    m_spieler.setzeZufall(an);
}

double Mpris::lautstaerke() const
{
    return m_spieler.lautstaerke();
}

void Mpris::setzeLautstaerke(double wert)
{
    if (std::isnan(wert))
        return;
    m_spieler.setzeLautstaerke(std::clamp(wert, 0.0, 1.0));
}

void Mpris::setzeRate(double rate)
{
    // Only normal speed exists; a rate of 0 is a request to pause.
    if (rate == 0.0)
        befehl(Fernbedienung::Befehl::pausieren);
}

QVariantMap Mpris::metadaten() const
{
    const auto& info = m_jetzt.info();
    if (!info || m_jetztTitel.path().isEmpty())
        return {};
    QVariantMap m;
    m.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(m_jetztTitel));
    m.insert(QStringLiteral("xesam:title"), info->titel);
    // A title without an artist has none, not one artist without a name.
    if (!info->interpret.isEmpty())
        m.insert(QStringLiteral("xesam:artist"), QStringList{info->interpret});
    m.insert(QStringLiteral("xesam:album"), info->album);
    if (!m_jetztDatei.isEmpty())
        m.insert(QStringLiteral("xesam:url"), Dateinamen::alsUrl(m_jetztDatei).toString(QUrl::FullyEncoded));
    if (info->dauer > 0)
        m.insert(QStringLiteral("mpris:length"), mikrosekunden(info->dauer));
    if (!info->bild.isNull() && info->bild.cacheKey() == m_bildSchluessel && !m_bildDatei.isEmpty())
        m.insert(QStringLiteral("mpris:artUrl"), QUrl::fromLocalFile(m_bildDatei).toString());
    if (!info->liedtext.isEmpty())
        m.insert(QStringLiteral("xesam:asText"), info->liedtext);
    return m;
}

qlonglong Mpris::position() const
{
    const auto& info = m_jetzt.info();
    if (!info)
        return 0;
    // While sound comes out the engine's clock is the live position; otherwise it stands where it was
    // published.
    const double s = info->rate == 1.0 ? m_spieler.medien().zeit() : info->position;
    return mikrosekunden(s);
}

bool Mpris::kannSteuern() const
{
    return m_spieler.ordner() && !m_spieler.ordner()->titel.isEmpty();
}

bool Mpris::kannSpulen() const
{
    return m_jetzt.info() && m_jetzt.info()->dauer > 0;
}

void Mpris::befehl(Fernbedienung::Befehl b)
{
    m_fernbedienung.ausfuehren(b);
}

void Mpris::stopp()
{
    m_spieler.stoppe();
}

void Mpris::spule(qlonglong versatz)
{
    const auto& info = m_jetzt.info();
    if (!info || !(info->dauer > 0))
        return;
    // In floating point: a client's offset may be anything up to INT64_MAX.
    const double ziel = double(position()) / mikro + double(versatz) / mikro;
    // Beyond the end the title is over: as with Next, the following one comes.
    if (ziel > info->dauer) {
        befehl(Fernbedienung::Befehl::naechster);
        return;
    }
    m_fernbedienung.ausfuehren(Fernbedienung::Befehl::position, std::max(ziel, 0.0));
}

void Mpris::setzePosition(const QDBusObjectPath& titel, qlonglong position)
{
    if (!m_jetzt.info() || m_jetztTitel.path().isEmpty() || titel != m_jetztTitel)
        return;
    const double ziel = double(position) / mikro;
    if (ziel < 0 || (m_spieler.dauer() > 0 && ziel > m_spieler.dauer()))
        return;
    m_fernbedienung.ausfuehren(Fernbedienung::Befehl::position, ziel);
}

#include "MprisSpieler.moc"
