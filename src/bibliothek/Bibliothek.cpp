#include "bibliothek/Bibliothek.h"

#include "plattform/DateiZustand.h"
#include "plattform/Dateinamen.h"
#include "plattform/Einstellungen.h"
#include "plattform/Hintergrund.h"
#include "plattform/Merker.h"
#include "plattform/Mitteilungen.h"
#include "plattform/Startschalter.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStandardPaths>
#include <QTimer>
#include <QVariantList>

const QStringList Bibliothek::endungen = {
    QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("aac"), QStringLiteral("wav"),
    QStringLiteral("aif"), QStringLiteral("aiff"), QStringLiteral("flac"), QStringLiteral("caf"),
    // What Linux collections hold beside them, each read by a reader of its own in titel/.
    QStringLiteral("ogg"), QStringLiteral("oga"), QStringLiteral("opus"), QStringLiteral("spx"),
    QStringLiteral("wv"), QStringLiteral("ape"), QStringLiteral("mpc"), QStringLiteral("mpp"),
    QStringLiteral("wma"), QStringLiteral("tta"), QStringLiteral("m4b"), QStringLiteral("mp2"),
    QStringLiteral("aifc"),
};

namespace {
// A path in the form titles are compared in: absolute, without "." and ".." parts or double slashes.
QString standardisiert(const QString& pfad)
{
    return QDir::cleanPath(QFileInfo(pfad).absoluteFilePath());
}

bool istAudio(const QString& pfad)
{
    return Bibliothek::endungen.contains(QFileInfo(pfad).suffix().toLower());
}
} // namespace

Bibliothek& Bibliothek::shared()
{
    static Bibliothek* instanz = new Bibliothek; // lives for the whole process
    return *instanz;
}

Bibliothek::Bibliothek(QObject* parent)
    : QObject(parent)
    , m_wache(new Ordnerwache(this))

{
    // The folder changed on disk: read it again, as when coming back to the window.
    connect(m_wache, &Ordnerwache::geaendert, this, &Bibliothek::neuEinlesen);
    fremdeLaden();
}

Bibliothek::~Bibliothek() = default;

QString Bibliothek::quelleText() const
{
    switch (m_quelle) {
    case Quelle::keine:
        return QStringLiteral("KEIN ORDNER");
    case Quelle::test:
        return Startschalter::gesetzt(Startschalter::testName)
                   ? Startschalter::wert(Startschalter::testName)
                   : QStringLiteral("TESTORDNER");
    case Quelle::gewaehlt:
        if (m_wurzel.isEmpty())
            return QStringLiteral("ORDNER");
        return Dateinamen::lesbar(QFileInfo(m_wurzel).fileName()).toUpper()
            + (m_wurzelFehlt ? QStringLiteral(" – FEHLT") : QString());
    case Quelle::icloud:
        return QStringLiteral("ICLOUD › KLANGOR");
    case Quelle::lokal:
        return QStringLiteral("AUF DIESEM GERÄT");
    case Quelle::wolke:
        return QStringLiteral("ICLOUD");
    }
    return {};
}

void Bibliothek::start()
{
    QTimer::singleShot(0, this, [this] {
        const QString test = Startschalter::pfad(Startschalter::testOrdner);
        if (!test.isEmpty()) {
            setze(standardisiert(test), Quelle::test);
            return;
        }
        if (Einstellungen::hat(Schluessel::ordnerMerker)) {
            const QVariant daten = Einstellungen::wert(Schluessel::ordnerMerker);
            if (daten.typeId() == QMetaType::QByteArray) {
                if (const auto ort = Merker::loese(daten.toByteArray())) {
                    oeffne(ort->pfad);
                    if (ort->veraltet) {
                        if (const auto neu = Merker::erstelle(ort->pfad))
                            Einstellungen::setze(Schluessel::ordnerMerker, *neu);
                    }
                    setze(ort->pfad, Quelle::gewaehlt);
                    return;
                }
                // A folder that is only absent now keeps its reference; the reads tell when it is back.
                if (const auto pfad = Merker::ziel(daten.toByteArray())) {
                    setze(*pfad, Quelle::gewaehlt);
                    return;
                }
            }
        }
        eigenerOrdner();
    });
}

void Bibliothek::eigenerOrdner()
{
    Einstellungen::entferne(Schluessel::ordnerMerker);
    if (!m_zugriff.isEmpty()) {
        Merker::zugriffBeenden(m_zugriff);
        m_zugriff.clear();
    }
    Hintergrund::starte(this, &Bibliothek::icloudOrdner, [this](const QString& wolke) {
        if (!wolke.isEmpty()) {
            setzeIcloudDa(true);
            setze(wolke, Quelle::icloud);
        } else {
            setzeIcloudDa(false);
            setze(lokalerOrdner(), Quelle::lokal);
        }
    });
}

QString Bibliothek::lokalerOrdner()
{
    return standardisiert(QStandardPaths::writableLocation(QStandardPaths::MusicLocation));
}

void Bibliothek::waehle(const QString& ordnerPfad)
{
    const QString pfad = standardisiert(ordnerPfad);
    oeffne(pfad);
    if (const auto daten = Merker::erstelle(pfad))
        Einstellungen::setze(Schluessel::ordnerMerker, *daten);
    setze(pfad, Quelle::gewaehlt);
}

void Bibliothek::oeffne(const QString& pfad)
{
    if (!m_zugriff.isEmpty() && m_zugriff != pfad)
        Merker::zugriffBeenden(m_zugriff);
    if (Merker::zugriffBeginnen(pfad))
        m_zugriff = pfad;
}

void Bibliothek::setze(const QString& pfad, Quelle quelle)
{
    if (pfad != m_wurzel)
        setzeWurzelFehlt(false); // a new root is judged by its own read
    setzeWurzel(pfad);
    setzeQuelle(quelle);
    neuEinlesen();
}

void Bibliothek::neuEinlesen()
{
    if (m_wurzel.isEmpty())
        return;
    const QString gemerkt = m_wurzel;
    setzeLiest(true);
    // The read watches every folder it lists, on its own thread; its watches follow the folder once
    // the read is accepted.
    const Ordnerwache::Auftrag wache = m_wache->auftrag();
    struct Gelesen
    {
        QList<Ordner> listen;
        QStringList alle;
        bool da = false;
    };
    // Reads are not cancelled; each result is applied only while the root is still the one it read.
    Hintergrund::starte(
        this,
        [gemerkt, wache] {
            std::shared_ptr<Ordnerwache::Satz> satz = wache.beginne();
            Gelesen g;
            g.listen = lies(gemerkt, satz.get(), &g.alle);
            g.da = Dateinamen::istOrdner(gemerkt);
            wache.ablegen(std::move(satz));
            return g;
        },
        [this, gemerkt, wache](const Gelesen& gelesen) {
            if (m_listenGehalten) {
                m_gehalten = [this, gemerkt, wache, gelesen] {
                    nimm(gemerkt, wache, gelesen.listen, gelesen.alle, gelesen.da);
                };
                return;
            }
            nimm(gemerkt, wache, gelesen.listen, gelesen.alle, gelesen.da);
        });
}

void Bibliothek::halteListen(bool halten)
{
    m_listenGehalten = halten;
    if (!halten) {
        if (const auto gehalten = std::exchange(m_gehalten, nullptr))
            gehalten();
    }
}

void Bibliothek::nimm(const QString& gemerkt, const Ordnerwache::Auftrag& wache, const QList<Ordner>& listen,
                      const QStringList& alle, bool da)
{
    if (m_wurzel != gemerkt)
        return;
    // A chosen folder that is back gets its access again.
    if (da && m_quelle == Quelle::gewaehlt && m_zugriff != m_wurzel)
        oeffne(m_wurzel);
    setzeWurzelFehlt(!da && m_quelle == Quelle::gewaehlt);
    m_wache->uebernimm(wache);
    m_gelesen = listen;
    m_alle = alle;
    baue();
    setzeLiest(false);
    meldeNeu();
}

void Bibliothek::baue()
{
    QList<Ordner> neu = m_gelesen;
    // "Alle Titel" is every list's titles in list order, but a file that several of them reach (by
    // links, or by two names of it) only once, at its first place: it is one piece of music. The
    // read works that out by what each file is, off this thread.
    if (m_gelesen.size() >= 2)
        neu.prepend(Ordner{OrdnerId::alle, QStringLiteral("Alle Titel"), m_alle});
    if (!m_fremde.isEmpty())
        neu.append(Ordner{OrdnerId::fremde, QStringLiteral("Fremde Titel"), m_fremde});
    if (neu == m_ordner)
        return;
    m_ordner = std::move(neu);
    emit ordnerChanged();
}

std::optional<Bibliothek::Ablehnung> Bibliothek::ablehnung(const QString& datei)
{
    if (!QDir::isAbsolutePath(datei) || datei.contains(QChar(0)))
        return Ablehnung::keinPfad;
    if (!istAudio(datei))
        return Ablehnung::keineMusik;
    if (!Dateinamen::gibtEs(datei))
        return DateiZustand::aktiv().istWolke(datei) ? std::nullopt : std::optional(Ablehnung::fehlt);
    if (Dateinamen::istOrdner(datei))
        return Ablehnung::ordner;
    if (!Dateinamen::istDatei(datei))
        return Ablehnung::keineDatei;
    if (!Merker::zugriffBeginnen(datei))
        return Ablehnung::nichtLesbar;
    return std::nullopt;
}

std::optional<Bibliothek::Fund> Bibliothek::fremd(const QString& datei)
{
    return fremd(QStringList{datei});
}

std::optional<Bibliothek::Fund> Bibliothek::fremd(const QStringList& dateien)
{
    // Where each title of the read lists stands, made only for more than a few files: a hand-over
    // of thousands would otherwise search every list once for each.
    constexpr qsizetype wenige = 4;
    QHash<QString, std::pair<qsizetype, qsizetype>> gelesenBei;
    auto findeGelesen = [&](const QString& pfad) -> std::optional<std::pair<qsizetype, qsizetype>> {
        if (dateien.size() <= wenige) {
            for (qsizetype l = 0; l < m_gelesen.size(); ++l) {
                const qsizetype i = m_gelesen.at(l).titel.indexOf(pfad);
                if (i >= 0)
                    return std::pair(l, i);
            }
            return std::nullopt;
        }
        if (gelesenBei.isEmpty()) {
            for (qsizetype l = m_gelesen.size() - 1; l >= 0; --l) {
                const QStringList& titel = m_gelesen.at(l).titel;
                for (qsizetype i = titel.size() - 1; i >= 0; --i)
                    gelesenBei.insert(titel.at(i), {l, i}); // the first place wins
            }
        }
        const auto it = gelesenBei.constFind(pfad);
        return it == gelesenBei.cend() ? std::nullopt : std::optional(*it);
    };

    std::optional<Fund> erster;
    std::optional<QString> ersterFremder; // the first one taken is a foreign title: its path
    bool angenommen = false;
    QStringList fremde = m_fremde;
    QSet<QString> schonFremd(m_fremde.cbegin(), m_fremde.cend());
    for (const QString& datei : dateien) {
        if (ablehnung(datei))
            continue;
        const QString pfad = standardisiert(datei);
        // Titles read from the tree are built from the standardised root and plain names, so they
        // are already in standardised form.
        if (const auto bei = findeGelesen(pfad)) {
            // A title of the read lists is played from there; it changes nothing.
            if (!erster && !ersterFremder)
                erster = Fund{m_gelesen.at(bei->first), int(bei->second)};
            continue;
        }
        angenommen = true;
        if (!erster && !ersterFremder)
            ersterFremder = pfad;
        if (!schonFremd.contains(pfad)) {
            schonFremd.insert(pfad);
            Merker::zugriffBeginnen(pfad);
            fremde.append(pfad);
        }
    }
    if (!angenommen)
        return erster;
    if (fremde.size() != m_fremde.size()) {
        setzeFremde(fremde);
        merkeFremde();
    }
    baue();
    meldeNeu();
    if (!ersterFremder)
        return erster;
    for (const Ordner& o : std::as_const(m_ordner)) {
        if (o.id != OrdnerId::fremde)
            continue;
        const qsizetype i = o.titel.indexOf(*ersterFremder);
        if (i >= 0)
            return Fund{o, int(i)};
    }
    return std::nullopt;
}

void Bibliothek::fremdeVergessen()
{
    for (const QString& f : std::as_const(m_fremde))
        Merker::zugriffBeenden(f);
    setzeFremde({});
    Einstellungen::setze(Schluessel::fremdeMerker, QVariantList{});
    baue();
    meldeNeu();
}

void Bibliothek::merkeFremde()
{
    QVariantList merker;
    for (const QString& f : std::as_const(m_fremde)) {
        if (const auto daten = Merker::erstelle(f))
            merker.append(*daten);
    }
    Einstellungen::setze(Schluessel::fremdeMerker, merker);
}

void Bibliothek::fremdeLaden()
{
    const QVariant gespeichert = Einstellungen::wert(Schluessel::fremdeMerker);
    QVariantList eintraege;
    // A list of one item may come back from the settings file as that item alone.
    if (gespeichert.typeId() == QMetaType::QVariantList)
        eintraege = gespeichert.toList();
    else if (gespeichert.typeId() == QMetaType::QByteArray)
        eintraege = {gespeichert};
    for (const QVariant& e : std::as_const(eintraege)) {
        if (e.typeId() != QMetaType::QByteArray)
            return; // not entirely made of references: nothing is restored
    }
    QStringList fremde;
    for (const QVariant& e : std::as_const(eintraege)) {
        const auto ort = Merker::loese(e.toByteArray());
        if (!ort)
            continue;
        Merker::zugriffBeginnen(ort->pfad);
        // A hand-edited list is held to the same rule as a file handed over.
        if (ablehnung(ort->pfad))
            continue;
        if (!fremde.contains(ort->pfad))
            fremde.append(ort->pfad);
    }
    setzeFremde(fremde);
}

void Bibliothek::meldeNeu()
{
    emit Mitteilungen::zentrale().bibliothekNeu();
}

void Bibliothek::setzeWurzel(const QString& pfad)
{
    if (m_wurzel == pfad)
        return;
    m_wurzel = pfad;
    // The old root's changes are of no interest any more.
    m_wache->beende();
    emit wurzelChanged();
    emit quelleTextChanged();
}

void Bibliothek::setzeQuelle(Quelle quelle)
{
    if (m_quelle == quelle)
        return;
    m_quelle = quelle;
    emit quelleChanged();
    emit quelleTextChanged();
}

void Bibliothek::setzeLiest(bool liest)
{
    if (m_liest == liest)
        return;
    m_liest = liest;
    emit liestChanged();
}

void Bibliothek::setzeIcloudDa(bool da)
{
    if (m_icloudDa == da)
        return;
    m_icloudDa = da;
    emit icloudDaChanged();
}

void Bibliothek::setzeWurzelFehlt(bool fehlt)
{
    if (m_wurzelFehlt == fehlt)
        return;
    m_wurzelFehlt = fehlt;
    emit wurzelFehltChanged();
    emit quelleTextChanged();
}

void Bibliothek::setzeFremde(const QStringList& fremde)
{
    if (m_fremde == fremde)
        return;
    m_fremde = fremde;
    emit fremdeChanged();
}

#include "moc_Bibliothek.cpp"
