#include "Ordnerumbau.h"

#include "Musikordner.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string_view>

namespace fs = std::filesystem;

namespace Ordnerumbau {

namespace {

const char* const ordnerArt = "<ordner>";
const char* const dateiArt = "datei ";
const char* const verweisArt = "verweis -> ";

// Bounds on what the churn adds, so that a long run keeps a folder of the same size.
constexpr size_t hoechstensDateien = 150;
constexpr size_t hoechstensListen = 14;
constexpr size_t wenigstensListen = 3;
constexpr size_t hoechstensVerweise = 30;

fs::path fsPfad(const QString& p)
{
    return fs::path(QFile::encodeName(p).toStdString());
}

std::string eltern(const std::string& relativ)
{
    const auto schnitt = relativ.rfind('/');
    return schnitt == std::string::npos ? std::string() : relativ.substr(0, schnitt);
}

std::string unter(const std::string& ordner, const std::string& name)
{
    return ordner.empty() ? name : ordner + '/' + name;
}

std::string dateiEintrag(const QByteArray& inhalt)
{
    return dateiArt + QCryptographicHash::hash(inhalt, QCryptographicHash::Sha256).toHex().toStdString();
}

bool beginnt(const std::string& text, const char* vorn)
{
    return text.rfind(vorn, 0) == 0;
}

bool istAudio(const std::string& name)
{
    static const std::set<std::string> endungen = {".mp3", ".m4a", ".aac", ".wav", ".aif", ".aiff", ".flac", ".caf"};
    std::string e = fs::path(name).extension().string();
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return endungen.count(e) > 0;
}

} // namespace

Abdruck aufnehmen(const QString& wurzel)
{
    Abdruck abdruck;
    const fs::path basis = fsPfad(wurzel);
    std::error_code fehler;
    fs::recursive_directory_iterator it(basis, fs::directory_options::none, fehler);
    for (; !fehler && it != fs::recursive_directory_iterator(); it.increment(fehler)) {
        const fs::path p = it->path();
        const std::string relativ = p.lexically_relative(basis).generic_string();
        const fs::file_status s = fs::symlink_status(p, fehler);
        if (fehler)
            break;
        if (fs::is_symlink(s)) {
            abdruck[relativ] = verweisArt + fs::read_symlink(p, fehler).string();
        } else if (fs::is_directory(s)) {
            abdruck[relativ] = ordnerArt;
        } else if (fs::is_regular_file(s)) {
            QFile f(QFile::decodeName(p.c_str()));
            QCryptographicHash h(QCryptographicHash::Sha256);
            abdruck[relativ] = f.open(QIODevice::ReadOnly) && h.addData(&f)
                                   ? dateiArt + h.result().toHex().toStdString()
                                   : std::string("<nicht lesbar>");
        } else {
            abdruck[relativ] = "<anderes>";
        }
    }
    if (fehler)
        abdruck["<Lesefehler>"] = fehler.message();
    return abdruck;
}

QStringList unterschiede(const Abdruck& soll, const Abdruck& ist, int hoechstens, qint64* anzahl)
{
    QStringList zeilen;
    qint64 n = 0;
    const auto melde = [&](const QString& zeile) {
        ++n;
        if (zeilen.size() < hoechstens)
            zeilen.append(zeile);
    };
    const auto name = [](const std::string& s) { return QString::fromStdString(s); };
    for (const auto& [relativ, art] : ist) {
        const auto s = soll.find(relativ);
        if (s == soll.end())
            melde(QStringLiteral("appeared: %1 (%2)").arg(name(relativ), name(art)));
        else if (s->second != art)
            melde(QStringLiteral("changed: %1 (%2, should be %3)").arg(name(relativ), name(art), name(s->second)));
    }
    for (const auto& [relativ, art] : soll) {
        if (!ist.count(relativ))
            melde(QStringLiteral("gone: %1 (%2)").arg(name(relativ), name(art)));
    }
    if (anzahl)
        *anzahl = n;
    return zeilen;
}

Umbau::Umbau(const QString& musik, const QString& aussen, const QString& daten)
    : m_musik(musik)
    , m_aussen(aussen)
    , m_daten(daten)
    , m_zufall(std::random_device{}())
{
}

QString Umbau::pfad(const std::string& relativ) const
{
    return relativ.empty() ? m_musik : m_musik + u'/' + QString::fromStdString(relativ);
}

bool Umbau::schreibe(const std::string& relativ, const QByteArray& inhalt)
{
    if (!Musikordner::lege(pfad(relativ), inhalt))
        return false;
    m_soll[relativ] = dateiEintrag(inhalt);
    return true;
}

bool Umbau::neuerOrdner(const std::string& relativ)
{
    if (!QDir().mkdir(pfad(relativ)))
        return false;
    m_soll[relativ] = ordnerArt;
    return true;
}

std::string Umbau::neuerName(const char* vorn, const char* endung)
{
    return vorn + std::to_string(++m_nummer) + endung;
}

std::pair<std::string, QByteArray> Umbau::titelInhalt()
{
    std::uniform_int_distribution<int> wuerfel(0, 3);
    if (wuerfel(m_zufall) == 0 && !m_vorlagen.isEmpty()) {
        const auto& v = m_vorlagen.at(std::uniform_int_distribution<qsizetype>(0, m_vorlagen.size() - 1)(m_zufall));
        return {neuerName("Kopie ") + ' ' + v.first, v.second};
    }
    const double sekunden = std::uniform_real_distribution<double>(0.3, 1.2)(m_zufall);
    const double hz = std::uniform_real_distribution<double>(220, 880)(m_zufall);
    const std::string name = wuerfel(m_zufall) == 0 ? neuerName("Lied für Ö ", ".wav") : neuerName("Titel ", ".wav");
    return {name, Musikordner::sinusWav(sekunden, hz, 0.3, QByteArray::fromStdString(name), "Dauerlauf")};
}

bool Umbau::anlegen(QString* fehler)
{
    const QDir daten(m_daten);
    for (const QString& n : daten.entryList(QDir::Files, QDir::Name)) {
        QFile f(daten.filePath(n));
        if ((istAudio(n.toStdString()) || n == QLatin1String("bild.png")) && f.open(QIODevice::ReadOnly))
            m_vorlagen.append({n.toStdString(), f.readAll()});
    }
    if (!QDir().mkpath(m_musik) || !QDir().mkpath(m_aussen)) {
        *fehler = QStringLiteral("cannot make %1 or %2").arg(m_musik, m_aussen);
        return false;
    }
    for (int i = 1; i <= 3; ++i) {
        const QString p = m_aussen + QStringLiteral("/Fremd %1.wav").arg(i);
        if (!Musikordner::lege(p, Musikordner::sinusWav(0.8, 300 + 100 * i, 0.3, "Fremd", "Draussen"))) {
            *fehler = QStringLiteral("cannot write ") + p;
            return false;
        }
        m_aussenDateien.append(p);
    }
    QDir().mkpath(m_aussen + QStringLiteral("/Unterordner"));
    Musikordner::lege(m_aussen + QStringLiteral("/Unterordner/Tief.wav"), Musikordner::sinusWav(0.5, 500, 0.3));

    bool gut = true;
    const auto titel = [&](const std::string& ordner) {
        auto [name, inhalt] = titelInhalt();
        gut = schreibe(unter(ordner, name), inhalt) && gut;
    };
    titel({});
    titel({});
    for (const char* liste : {"Liste 1", "Liste 2", "Liste 3", "Liste 4", "Mappe Ärger"}) {
        gut = neuerOrdner(liste) && gut;
        for (int i = 0; i < 4; ++i)
            titel(liste);
    }
    gut = neuerOrdner("Liste 2/CD 1") && gut;
    titel("Liste 2/CD 1");
    gut = neuerOrdner("Prüfstücke") && gut;
    for (const auto& [name, inhalt] : m_vorlagen)
        gut = schreibe(name == "bild.png" ? "Prüfstücke/cover.png" : "Prüfstücke/" + name, inhalt) && gut;
    gut = neuerOrdner("Jingles") && gut;
    titel("Jingles");
    gut = neuerOrdner(".versteckt") && gut;
    titel(".versteckt");
    if (!gut) {
        *fehler = QStringLiteral("cannot make the music folder ") + m_musik;
        return false;
    }
    return true;
}

std::vector<std::string> Umbau::eintraege(const char* art) const
{
    std::vector<std::string> e;
    const bool ordner = std::string_view(art) == ordnerArt;
    if (ordner)
        e.emplace_back();
    for (const auto& [relativ, a] : m_soll) {
        if (ordner ? a == ordnerArt : beginnt(a, art))
            e.push_back(relativ);
    }
    return e;
}

std::vector<std::string> Umbau::listenOrdner() const
{
    std::vector<std::string> e;
    for (const auto& [relativ, a] : m_soll) {
        if (a == ordnerArt && relativ.find('/') == std::string::npos)
            e.push_back(relativ);
    }
    return e;
}

const std::string& Umbau::waehle(const std::vector<std::string>& aus)
{
    return aus.at(std::uniform_int_distribution<size_t>(0, aus.size() - 1)(m_zufall));
}

QStringList Umbau::musikDateien() const
{
    QStringList d;
    for (const std::string& relativ : eintraege(dateiArt)) {
        if (istAudio(relativ))
            d.append(pfad(relativ));
    }
    return d;
}

void Umbau::verschiebe(const std::string& von, const std::string& nach)
{
    Abdruck neu;
    for (const auto& [relativ, art] : m_soll) {
        if (relativ == von)
            neu[nach] = art;
        else if (beginnt(relativ, (von + '/').c_str()))
            neu[nach + relativ.substr(von.size())] = art;
        else
            neu[relativ] = art;
    }
    m_soll = std::move(neu);
}

void Umbau::entferne(const std::string& relativ)
{
    for (auto it = m_soll.begin(); it != m_soll.end();) {
        if (it->first == relativ || beginnt(it->first, (relativ + '/').c_str()))
            it = m_soll.erase(it);
        else
            ++it;
    }
}

bool Umbau::neuerTitel()
{
    auto [name, inhalt] = titelInhalt();
    return schreibe(unter(waehle(eintraege(ordnerArt)), name), inhalt);
}

bool Umbau::titelWeg()
{
    const auto dateien = eintraege(dateiArt);
    if (dateien.empty())
        return neuerTitel();
    const std::string& d = waehle(dateien);
    if (!QFile::remove(pfad(d)))
        return false;
    entferne(d);
    return true;
}

bool Umbau::titelUmbenennen(bool inAndereListe)
{
    const auto dateien = eintraege(dateiArt);
    if (dateien.empty())
        return neuerTitel();
    const std::string von = waehle(dateien);
    const std::string ordner = inAndereListe ? waehle(eintraege(ordnerArt)) : eltern(von);
    const std::string nach = unter(ordner, neuerName("Umbenannt ") + ' ' + fs::path(von).filename().string());
    std::error_code fehler;
    fs::rename(fsPfad(pfad(von)), fsPfad(pfad(nach)), fehler);
    if (fehler)
        return false;
    verschiebe(von, nach);
    return true;
}

bool Umbau::neueListe()
{
    const std::string liste = neuerName(std::uniform_int_distribution<int>(0, 1)(m_zufall) ? "Liste " : "Mappe Ü ");
    if (!neuerOrdner(liste))
        return false;
    const int n = std::uniform_int_distribution<int>(1, 3)(m_zufall);
    for (int i = 0; i < n; ++i) {
        auto [name, inhalt] = titelInhalt();
        if (!schreibe(unter(liste, name), inhalt))
            return false;
    }
    if (std::uniform_int_distribution<int>(0, 2)(m_zufall) == 0) {
        const std::string tief = unter(liste, "Zugabe");
        auto [name, inhalt] = titelInhalt();
        return neuerOrdner(tief) && schreibe(unter(tief, name), inhalt);
    }
    return true;
}

bool Umbau::listeWeg()
{
    const auto listen = listenOrdner();
    if (listen.size() <= wenigstensListen)
        return neueListe();
    const std::string liste = waehle(listen);
    // Links inside are removed, never followed.
    std::error_code fehler;
    fs::remove_all(fsPfad(pfad(liste)), fehler);
    if (fehler)
        return false;
    entferne(liste);
    return true;
}

bool Umbau::listeUmbenennen()
{
    const auto listen = listenOrdner();
    if (listen.empty())
        return neueListe();
    const std::string von = waehle(listen);
    const std::string nach = neuerName("Umbenannt ") + ' ' + von;
    std::error_code fehler;
    fs::rename(fsPfad(pfad(von)), fsPfad(pfad(nach)), fehler);
    if (fehler)
        return false;
    verschiebe(von, nach);
    return true;
}

bool Umbau::neuerVerweis()
{
    std::vector<std::string> ordner = eintraege(ordnerArt);
    ordner.erase(ordner.begin()); // not in the root: inside a list or deeper
    if (ordner.empty())
        return neueListe();
    const std::string wo = waehle(ordner);
    const auto listen = listenOrdner();
    const QString aussen = m_aussenDateien.value(std::uniform_int_distribution<int>(0, int(m_aussenDateien.size()) - 1)(m_zufall));
    const std::vector<std::pair<const char*, std::string>> ziele = {
        {"link to ..", ".."},
        {"link to ../..", "../.."},
        {"link to its own folder", "."},
        {"link to a folder outside", QFile::encodeName(m_aussen).toStdString()},
        {"link to another list", QFile::encodeName(pfad(waehle(listen))).toStdString()},
        {"dangling link", "gibt-es-nicht-" + std::to_string(m_nummer)},
        {"link to a title outside", QFile::encodeName(aussen).toStdString()},
    };
    const auto& [art, ziel] = ziele.at(std::uniform_int_distribution<size_t>(0, ziele.size() - 1)(m_zufall));
    const std::string relativ = unter(wo, neuerName("Verweis ", std::string(ziel).find(".wav") != std::string::npos ? ".wav" : ""));
    std::error_code fehler;
    fs::create_symlink(ziel, fsPfad(pfad(relativ)), fehler);
    if (fehler)
        return false;
    m_soll[relativ] = verweisArt + ziel;
    ++m_schritte[QString::fromLatin1(art)];
    return true;
}

bool Umbau::verweisWeg()
{
    const auto verweise = eintraege(verweisArt);
    if (verweise.empty())
        return neuerVerweis();
    const std::string v = waehle(verweise);
    std::error_code fehler;
    fs::remove(fsPfad(pfad(v)), fehler);
    if (fehler)
        return false;
    entferne(v);
    return true;
}

void Umbau::schritt()
{
    const size_t dateien = eintraege(dateiArt).size();
    const size_t listen = listenOrdner().size();
    const size_t verweise = eintraege(verweisArt).size();
    const int art = std::uniform_int_distribution<int>(0, 8)(m_zufall);
    bool gut = false;
    QString name;
    switch (art) {
    case 0:
        name = QStringLiteral("title added");
        gut = dateien < hoechstensDateien ? neuerTitel() : titelWeg();
        break;
    case 1:
        name = QStringLiteral("title removed");
        gut = titelWeg();
        break;
    case 2:
        name = QStringLiteral("title renamed");
        gut = titelUmbenennen(false);
        break;
    case 3:
        name = QStringLiteral("title moved to another folder");
        gut = titelUmbenennen(true);
        break;
    case 4:
        name = QStringLiteral("list added");
        gut = listen < hoechstensListen ? neueListe() : listeWeg();
        break;
    case 5:
        name = QStringLiteral("list removed");
        gut = listeWeg();
        break;
    case 6:
        name = QStringLiteral("list renamed");
        gut = listeUmbenennen();
        break;
    case 7:
        name = QStringLiteral("link added");
        gut = verweise < hoechstensVerweise ? neuerVerweis() : verweisWeg();
        break;
    default:
        name = QStringLiteral("link removed");
        gut = verweisWeg();
        break;
    }
    ++m_schritte[name];
    if (!gut)
        ++m_misslungen;
}

void Umbau::pruefe()
{
    ++m_pruefungen;
    const Abdruck ist = aufnehmen(m_musik);
    qint64 n = 0;
    const QStringList zeilen = unterschiede(m_soll, ist, 20, &n);
    if (n == 0)
        return;
    m_abweichungen += n;
    for (const QString& z : zeilen) {
        if (m_beispiele.size() < 20)
            m_beispiele.append(z);
    }
    m_soll = ist;
}

void Umbau::lauf(QDeadlineTimer ende, const std::atomic<bool>& halt,
                 const std::function<void(const QStringList&)>& musikNeu)
{
    m_soll = aufnehmen(m_musik);
    musikNeu(musikDateien());
    const auto schlafe = [&](int ms) {
        QDeadlineTimer bis(ms);
        while (!halt && !ende.hasExpired() && !bis.hasExpired())
            QThread::msleep(50);
    };
    while (!halt && !ende.hasExpired()) {
        const int n = std::uniform_int_distribution<int>(1, 5)(m_zufall);
        for (int i = 0; i < n && !halt; ++i) {
            schritt();
            QThread::msleep(std::uniform_int_distribution<ulong>(0, 50)(m_zufall));
        }
        pruefe();
        musikNeu(musikDateien());
        schlafe(std::uniform_int_distribution<int>(300, 3000)(m_zufall));
    }
}

} // namespace Ordnerumbau
