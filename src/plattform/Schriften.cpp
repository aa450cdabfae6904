#include "plattform/Schriften.h"

#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <future>

namespace {

// Where the build puts the rounded face's files (see src/CMakeLists.txt).
const QString rundOrdner = QStringLiteral(":/schriften/rund");
const QString monoName = QStringLiteral("DejaVu Sans Mono");

struct Stand
{
    QMutex mutex;
    bool geladen = false;
    QString rund;
    QString mono;
};

Stand& stand()
{
    static Stand s;
    return s;
}

// The font configuration read ahead; its destructor waits for the reader should the program end
// before anything asked for a face.
std::future<void>& vorausgelesen()
{
    static std::future<void> f;
    return f;
}

// The family that every file of the face registers. Files cut from a variable font may name their
// weight in the family too ("Nunito ExtraLight ExtraBold"); the shared name selects by weight.
QString gemeinsameFamilie(const QList<QStringList>& familien)
{
    if (familien.isEmpty() || familien.front().isEmpty())
        return {};
    for (const QString& kandidat : familien.front()) {
        const bool ueberall = std::all_of(familien.cbegin(), familien.cend(),
                                          [&](const QStringList& l) { return l.contains(kandidat); });
        if (ueberall)
            return kandidat;
    }
    return familien.front().front();
}

QFont mitGroesse(QFont f, qreal pixelGroesse, QFont::Weight gewicht)
{
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelGroesse))));
    f.setWeight(gewicht);
    f.setStyle(QFont::StyleNormal);
    return f;
}

} // namespace

void Schriften::konfigurationVorauslesen()
{
    std::future<void>& f = vorausgelesen();
    if (!f.valid())
        f = std::async(std::launch::async, [] { FcInit(); });
}

void Schriften::laden()
{
    Stand& s = stand();
    QMutexLocker sperre(&s.mutex);
    if (s.geladen || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    s.geladen = true;
    // Qt's font database reads the configuration itself when it finds none read yet.
    if (vorausgelesen().valid())
        vorausgelesen().wait();

    QList<QStringList> familien;
    const QDir ordner(rundOrdner);
    const QStringList dateien =
        ordner.entryList({QStringLiteral("*.woff2"), QStringLiteral("*.woff"), QStringLiteral("*.ttf"),
                          QStringLiteral("*.otf")},
                         QDir::Files, QDir::Name);
    for (const QString& datei : dateien) {
        const int id = QFontDatabase::addApplicationFont(ordner.filePath(datei));
        if (id >= 0)
            familien.append(QFontDatabase::applicationFontFamilies(id));
    }
    s.rund = gemeinsameFamilie(familien);
    if (QFontDatabase::hasFamily(monoName))
        s.mono = monoName;
}

QString Schriften::rundFamilie()
{
    laden();
    QMutexLocker sperre(&stand().mutex);
    return stand().rund;
}

QString Schriften::monoFamilie()
{
    laden();
    QMutexLocker sperre(&stand().mutex);
    return stand().mono;
}

QFont Schriften::rund(qreal pixelGroesse, QFont::Weight gewicht)
{
    const QString familie = rundFamilie();
    QFont f = familie.isEmpty() ? QFontDatabase::systemFont(QFontDatabase::GeneralFont) : QFont(familie);
    f.setStyleHint(QFont::SansSerif);
    return mitGroesse(f, pixelGroesse, gewicht);
}

QFont Schriften::mono(qreal pixelGroesse, QFont::Weight gewicht)
{
    const QString familie = monoFamilie();
    QFont f = familie.isEmpty() ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont(familie);
    f.setStyleHint(QFont::Monospace);
    f.setFixedPitch(true);
    return mitGroesse(f, pixelGroesse, gewicht);
}
