#include "titel/Ordnerbilder.h"

#include "bibliothek/Bibliothek.h"
#include "plattform/Dateinamen.h"
#include "plattform/Hintergrund.h"
#include "plattform/Mitteilungen.h"

#include <QBuffer>
#include <QImageReader>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

// A picture larger than this is no folder picture worth reading.
constexpr qsizetype hoechstensBytes = 64 * 1024 * 1024;

// The file's bytes, opened by the exact bytes of its name (which need not be UTF-8); empty when it
// cannot be read or is too large.
QByteArray liesDatei(const QString& pfad)
{
    const int fd = ::open(Dateinamen::bytes(pfad).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray daten;
    char stueck[65536];
    for (;;) {
        const ssize_t n = ::read(fd, stueck, sizeof stueck);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || daten.size() + n > hoechstensBytes) {
            if (n != 0)
                daten.clear();
            break;
        }
        daten.append(stueck, n);
    }
    ::close(fd);
    return daten;
}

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

std::optional<QImage> Ordnerbilder::fuerTitel(const QString& titel)
{
    return fuer(ordnerVon(titel));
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
        QByteArray daten = liesDatei(datei);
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
