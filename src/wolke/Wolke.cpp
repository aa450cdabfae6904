#include "wolke/Wolke.h"

#include "wolke/Lauf.h"
#include "wolke/SqliteDatenbank.h"

#include "bibliothek/Bibliothek.h"
#include "plattform/Einstellungen.h"
#include "plattform/Mitteilungen.h"

#include <QCryptographicHash>
#include <QStandardPaths>
#include <QTimer>
#include <QUuid>

#include <algorithm>

QStringList TvSchema::gewuenschteSchluessel()
{
    return {Feld::liste,     Feld::listenName, Feld::pfad,   Feld::name,      Feld::interpret,
            Feld::titel,     Feld::groesse,    Feld::geraet, Feld::geraetName};
}

Wolke& Wolke::shared()
{
    static Wolke* instanz = new Wolke(Umgebung{}); // lives for the whole process
    return *instanz;
}

Wolke::Wolke(const Umgebung& umgebung, QObject* parent)
    : QObject(parent)
    , m_bibliothek(umgebung.bibliothek ? *umgebung.bibliothek : Bibliothek::shared())
    , m_umgebung(umgebung)
{
    const QStringList gespeichert = Einstellungen::wert(Schluessel::tvListen).toStringList();
    setzeListen(QSet<QString>(gespeichert.cbegin(), gespeichert.cend()));
    // The connection ends with this object, so the centre never calls into a destroyed one.
    connect(&Mitteilungen::zentrale(), &Mitteilungen::bibliothekNeu, this, &Wolke::anstossen);
}

Wolke::~Wolke() = default;

Behaelter& Wolke::behaelter()
{
    if (m_umgebung.behaelter)
        return *m_umgebung.behaelter;
    if (!m_eigenerBehaelter)
        m_eigenerBehaelter = std::make_unique<SqliteDatenbank>(behaelterKennung);
    return *m_eigenerBehaelter;
}

QString Wolke::kopienOrdner() const
{
    if (!m_umgebung.kopienOrdner.isEmpty())
        return m_umgebung.kopienOrdner;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return cache.isEmpty() ? QString() : cache + u'/' + kopienName;
}

void Wolke::setzeStand(const QString& stand)
{
    if (m_stand == stand)
        return;
    m_stand = stand;
    emit standChanged();
}

void Wolke::setzeArbeitet(bool arbeitet)
{
    if (m_arbeitet == arbeitet)
        return;
    m_arbeitet = arbeitet;
    emit arbeitetChanged();
}

void Wolke::setzeAn(bool an)
{
    Einstellungen::setze(Schluessel::tvAn, an);
    if (m_an != an) {
        m_an = an;
        emit anChanged();
    }
    if (an) {
        m_uebernehmen = true;
        anstossen();
    } else {
        setzeStand(QString());
    }
}

void Wolke::setzeListen(const QSet<QString>& listen)
{
    QStringList gespeichert(listen.cbegin(), listen.cend());
    gespeichert.sort();
    Einstellungen::setze(Schluessel::tvListen, gespeichert);
    if (m_listen != listen) {
        m_listen = listen;
        emit listenChanged();
    }
    anstossen();
}

void Wolke::anstossen()
{
    if (!m_an)
        return;
    const quint64 n = ++m_warte;
    QTimer::singleShot(m_umgebung.verzugMs, this, [this, n] {
        if (m_warte != n)
            return;
        if (m_arbeitet) {
            m_nochmal = true;
            return;
        }
        abgleichen();
    });
}

const ZonenID& Wolke::zone()
{
    static const ZonenID z{TvSchema::zone, aktuellerNutzer};
    return z;
}

const DatensatzID& Wolke::quelleID()
{
    static const DatensatzID id{TvSchema::quelle, zone()};
    return id;
}

DatensatzID Wolke::kennung(const QString& liste, const QString& pfad)
{
    const QByteArray text = (liste + QChar(0x0001) + pfad).toUtf8();
    const QByteArray hash = QCryptographicHash::hash(text, QCryptographicHash::Sha256).left(16);
    return {QStringLiteral("t-") + QString::fromLatin1(hash.toHex()), zone()};
}

QString Wolke::geraet()
{
    const QVariant gespeichert = Einstellungen::wert(Schluessel::geraeteID);
    if (gespeichert.typeId() == QMetaType::QString)
        return gespeichert.toString();
    const QString neu = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    Einstellungen::setze(Schluessel::geraeteID, neu);
    return neu;
}

QString Wolke::text(const Fehler& fehler)
{
    if (!fehler.code)
        return QStringLiteral("Fehler: ") + fehler.beschreibung;
    switch (*fehler.code) {
    case Fehlercode::keinNetz:
    case Fehlercode::netzFehler:
        return QStringLiteral("Kein Netz");
    case Fehlercode::speicherVoll:
        return QStringLiteral("iCloud-Speicher voll");
    case Fehlercode::nichtAngemeldet:
        return QStringLiteral("Nicht bei iCloud angemeldet");
    default:
        return QStringLiteral("iCloud-Fehler ") + QString::number(*fehler.code);
    }
}

#include "moc_Wolke.cpp"
