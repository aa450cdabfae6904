#include "titel/Liedtexte.h"

#include "plattform/Dateinamen.h"
#include "plattform/Einstellungen.h"
#include "plattform/Hintergrund.h"
#include "plattform/Mitteilungen.h"
#include "plattform/Zustandsdatei.h"

#include <dirent.h>

Liedtexte& Liedtexte::shared()
{
    static Liedtexte* instanz = new Liedtexte; // lives for the whole process
    return *instanz;
}

Liedtexte::Liedtexte(QObject* parent) : QObject(parent)
{
    // Anything but a stored "off" is on: a value the settings cannot read leaves them shown.
    const QString gespeichert = Einstellungen::wert(Schluessel::liedtexte, true).toString().trimmed().toLower();
    m_an = gespeichert != QLatin1String("false") && gespeichert != QLatin1String("0");
    // A new reading of the library may find an .lrc file added or changed.
    connect(&Mitteilungen::zentrale(), &Mitteilungen::bibliothekNeu, this, &Liedtexte::leeren);
}

Liedtexte::~Liedtexte() = default;

void Liedtexte::setzeAn(bool an)
{
    Einstellungen::setzeGeaendert(Schluessel::liedtexte, an);
    if (an == m_an)
        return;
    m_an = an;
    leeren();
}

void Liedtexte::leeren()
{
    ++m_lauf;
    m_texte.clear();
    m_zuletzt.clear();
    m_liest.clear();
    emit geaendert();
}

std::optional<Liedtext> Liedtexte::fuer(const QString& titel)
{
    if (!m_an || titel.isEmpty())
        return Liedtext{};
    if (const auto t = m_texte.constFind(titel); t != m_texte.cend()) {
        m_zuletzt.removeOne(titel);
        m_zuletzt.append(titel);
        return *t;
    }
    if (m_liest.contains(titel))
        return std::nullopt;
    m_liest.insert(titel);
    const quint64 lauf = m_lauf;
    Hintergrund::starte(this, [titel] { return lies(titel); }, [this, titel, lauf](const Liedtext& text) {
        if (lauf != m_lauf)
            return;
        m_liest.remove(titel);
        merke(titel, text);
        emit gelesen(titel);
    });
    return std::nullopt;
}

void Liedtexte::merke(const QString& titel, const Liedtext& text)
{
    m_texte.insert(titel, text);
    m_zuletzt.removeOne(titel);
    m_zuletzt.append(titel);
    while (m_zuletzt.size() > behalten)
        m_texte.remove(m_zuletzt.takeFirst());
}

std::optional<QString> Liedtexte::lrcDatei(const QString& titel)
{
    // By the names' bytes, so that a name that is no UTF-8 finds its own.
    const QByteArray pfad = Dateinamen::bytes(titel);
    const qsizetype schnitt = pfad.lastIndexOf('/');
    const QByteArray ordner = schnitt > 0 ? pfad.left(schnitt) : QByteArray(schnitt == 0 ? "/" : ".");
    const QByteArray name = pfad.mid(schnitt + 1);
    const qsizetype punkt = name.lastIndexOf('.');
    const QByteArray stamm = punkt > 0 ? name.left(punkt) : name;
    const QString vorne = Dateinamen::ausBytes(ordner == "/" ? QByteArray() : ordner) + u'/';
    // The usual spelling first, so that the folder is listed only for another one.
    const QByteArray genau = stamm + QByteArrayLiteral(".lrc");
    const QString naheliegend = vorne + Dateinamen::ausBytes(genau);
    if (Dateinamen::gibtEs(naheliegend))
        return naheliegend;
    DIR* d = ::opendir(ordner.constData());
    if (!d)
        return std::nullopt;
    std::optional<QString> fund;
    while (const dirent* e = ::readdir(d)) {
        const QByteArrayView n(e->d_name);
        if (n.size() == stamm.size() + 4 && n.startsWith(stamm) && n.sliced(stamm.size()).compare(".lrc", Qt::CaseInsensitive) == 0) {
            fund = QString(vorne + Dateinamen::ausBytes(n));
            break;
        }
    }
    ::closedir(d);
    return fund;
}

Liedtext Liedtexte::lies(const QString& titel)
{
    if (const std::optional<QString> lrc = lrcDatei(titel)) {
        // Read only as a regular file of a sane size: a FIFO or a device of that name is passed by.
        const std::optional<QByteArray> bytes = Zustandsdatei::lies(*lrc, Liedtext::hoechstensBytes);
        if (bytes) {
            Liedtext text = Liedtext::ausBytes(*bytes);
            if (!text.leer())
                return text;
        }
    }
    return ausTags(titel);
}
