#include "titel/Ordnerbilder.h"

#include "bibliothek/Bibliothek.h"
#include "plattform/Dateinamen.h"
#include "plattform/Hintergrund.h"
#include "plattform/Mitteilungen.h"
#include "plattform/Zustandsdatei.h"

#include <QBuffer>
#include <QImageReader>

namespace {

// A picture larger than this is no folder picture worth reading.
constexpr qsizetype hoechstensBytes = 64 * 1024 * 1024;

} // namespace

Ordnerbilder& Ordnerbilder::shared()
{
    static Ordnerbilder* instanz = new Ordnerbilder; // lives for the whole process
    return *instanz;
}

Ordnerbilder::Ordnerbilder(QObject* parent)
    : QObject(parent)
    , m_bilder(speicherKb)
{
    connect(&Mitteilungen::zentrale(), &Mitteilungen::bibliothekNeu, this, &Ordnerbilder::leeren);
}

Ordnerbilder::~Ordnerbilder() = default;

QString Ordnerbilder::ordnerVon(const QString& titel)
{
    const qsizetype schnitt = titel.lastIndexOf(u'/');
    return schnitt > 0 ? titel.left(schnitt) : QStringLiteral("/");
}

QStringList Ordnerbilder::kette(const QString& titel, const QString& wurzel)
{
    const QString ordner = ordnerVon(titel);
    QString w = wurzel;
    while (w.size() > 1 && w.endsWith(u'/'))
        w.chop(1);
    const QString praefix = w.endsWith(u'/') ? w : w + u'/';
    if (w.isEmpty() || !titel.startsWith(praefix))
        return {ordner};
    const qsizetype schnitt = titel.indexOf(u'/', praefix.size());
    // The list's folder: the first folder below the root, or the root for its own titles.
    const QString liste = schnitt < 0 ? w : titel.left(schnitt);
    QStringList ordnerListe{ordner};
    for (QString o = ordner; o != liste && o.size() > liste.size();) {
        o = ordnerVon(o);
        ordnerListe.append(o);
    }
    return ordnerListe;
}

std::optional<QImage> Ordnerbilder::fuerTitel(const QString& titel, const QString& wurzel)
{
    const QStringList ordner = kette(titel, wurzel);
    // Every folder of the way is asked at once, so that their reads run side by side.
    QList<std::optional<QImage>> bilder;
    bilder.reserve(ordner.size());
    for (const QString& o : ordner)
        bilder.append(fuer(o));
    for (const std::optional<QImage>& bild : bilder) {
        if (!bild)
            return std::nullopt; // a nearer folder is still being read: its picture would win
        if (!bild->isNull())
            return bild;
    }
    return QImage();
}

std::optional<QImage> Ordnerbilder::fuer(const QString& ordner)
{
    if (const QImage* bild = m_bilder.object(ordner))
        return *bild;
    if (m_liest.contains(ordner))
        return std::nullopt;
    m_liest.insert(ordner);
    const quint64 lauf = m_lauf;
    Hintergrund::starte(this, [ordner] { return lies(ordner); }, [this, ordner, lauf](const QImage& bild) {
        if (lauf != m_lauf)
            return;
        m_liest.remove(ordner);
        m_bilder.insert(ordner, new QImage(bild), std::max(1, int(bild.sizeInBytes() / 1024)));
        emit gelesen(ordner);
    });
    return std::nullopt;
}

void Ordnerbilder::leeren()
{
    ++m_lauf;
    m_liest.clear();
    m_bilder.clear();
    emit geleert();
}

QImage Ordnerbilder::lies(const QString& ordner)
{
    for (const QString& datei : Bibliothek::ordnerBilder(ordner)) {
        // Read like a state file: a FIFO or device named cover.jpg is skipped instead of blocking a
        // reader thread for good.
        QByteArray daten = Zustandsdatei::lies(datei, hoechstensBytes).value_or(QByteArray());
        QBuffer puffer(&daten);
        QImageReader leser(&puffer);
        // The file says what it is: a PNG named cover.jpg is shown all the same.
        leser.setDecideFormatFromContent(true);
        leser.setAutoTransform(true);
        const QSize groesse = leser.size();
        if (groesse.isValid() && (groesse.width() > kante || groesse.height() > kante))
            leser.setScaledSize(groesse.scaled(kante, kante, Qt::KeepAspectRatio));
        QImage bild = leser.read();
        if (!bild.isNull())
            return bild;
    }
    return {};
}
