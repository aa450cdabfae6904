#include "titel/Tags.h"

#include "bibliothek/Bibliothek.h"
#include "plattform/Dateinamen.h"
#include "plattform/Textgrenze.h"
#include "plattform/Zustandsdatei.h"
#include "titel/Asset.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QThreadPool>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <iterator>
#include <map>
#include <utility>

namespace {

// Tags and names are trimmed of spaces and tabs only; other white space belongs to the text.
QStringView ohneRand(QStringView s)
{
    qsizetype anfang = 0, ende = s.size();
    while (anfang < ende && (s[anfang] == u' ' || s[anfang] == u'\t'))
        ++anfang;
    while (ende > anfang && (s[ende - 1] == u' ' || s[ende - 1] == u'\t'))
        --ende;
    return s.sliced(anfang, ende - anfang);
}

} // namespace

// The reading side of the cache. A read that finishes hands its place straight to the newest waiting
// request, on the same pool thread, instead of waiting for the GUI thread to start the next one: the
// round trip would leave the pool idle between reads of small files. So the waiting requests and the
// count of reads under way are shared with the pool, behind one mutex held only for a few list
// operations. Results go to the GUI thread in batches; everything else of the cache stays there.
struct Tags::Plan
{
    // The waiting requests by when they were last asked for: the newest is taken first. A request
    // asked for again while it waits (a row still shown, painted again) moves to the front, so that
    // a flood of newer requests (a long list scrolled through, a client of the desktop asking for
    // thousands of titles) cannot keep the rows in view waiting behind it.
    struct Warteschlange
    {
        std::map<quint64, QString> nachZeit;
        QHash<QString, quint64> zeitVon;
        quint64 zaehler = 0;

        bool isEmpty() const { return nachZeit.empty(); }
        void append(const QString& pfad)
        {
            const auto alt = zeitVon.constFind(pfad);
            if (alt != zeitVon.cend()) {
                if (std::prev(nachZeit.end())->first == *alt)
                    return;
                nachZeit.erase(*alt);
            }
            const quint64 jetzt = ++zaehler;
            zeitVon.insert(pfad, jetzt);
            nachZeit.emplace(jetzt, pfad);
        }
        // Moves `pfad` to the front if it waits; false when it does not.
        bool vor(const QString& pfad)
        {
            if (!zeitVon.contains(pfad))
                return false;
            append(pfad);
            return true;
        }
        QString takeLast()
        {
            const auto neueste = std::prev(nachZeit.end());
            QString pfad = std::move(neueste->second);
            nachZeit.erase(neueste);
            zeitVon.remove(pfad);
            return pfad;
        }
        void clear()
        {
            nachZeit.clear();
            zeitVon.clear();
        }
        QStringList alle() const
        {
            QStringList l;
            l.reserve(qsizetype(nachZeit.size()));
            for (const auto& [zeit, pfad] : nachZeit)
                l.append(pfad);
            return l;
        }
    };

    QMutex mutex;
    Warteschlange wartend;
    int laeuft = 0;      // reads under way, at most `gleichzeitig`
    Leser leser;
    QList<std::pair<QString, std::optional<QStringList>>> fertig; // results not yet taken
    bool abholungGeplant = false;
    bool aufgeloest = false; // the cache is gone: start nothing new
};

namespace {
// A read that went on with further requests gives its pool thread back after this many, so that
// other work queued on the pool (folder reads) is not held up behind a long run of tag reads.
constexpr int lesungenAmStueck = 16;
} // namespace

namespace {
Tags* prozessInstanz = nullptr;
}

Tags& Tags::shared()
{
    static Tags* instanz = prozessInstanz = new Tags(Laden::imHintergrund); // lives for the whole process
    return *instanz;
}

Tags* Tags::vorhanden()
{
    return prozessInstanz;
}

Tags::Tags(QObject* parent)
    : Tags(Laden::sofort, parent)
{
}

Tags::Tags(Laden laden, QObject* parent)
    : QObject(parent)
    , m_schreiber(neuerSchreiber())
    , m_plan(std::make_shared<Plan>())
{
    m_plan->leser = &Tags::lies;
    if (laden == Laden::sofort) {
        m_werte = ladeDatei(datei());
        return;
    }
    // 20 MB of JSON for 200,000 titles take a fifth of a second to read into the table: that runs
    // on the pool, and the GUI thread only takes the finished table over.
    m_geladen = false;
    QThreadPool::globalInstance()->start([ziel = QPointer<Tags>(this), pfad = datei()] {
        auto geladen = std::make_shared<Werte>(ladeDatei(pfad));
        // The pointer is copied here but looked at only on the GUI thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [ziel, geladen] {
                if (ziel)
                    ziel->nimmGeladen(std::move(*geladen));
            },
            Qt::QueuedConnection);
    });
}

void Tags::nimmGeladen(Werte geladen)
{
    m_geladen = true;
    if (m_ladenVerworfen) {
        // A table thrown away is freed off this thread.
        QThreadPool::globalInstance()->start([weg = std::move(geladen)] {});
    } else {
        // What was stored meanwhile is newer than the file.
        for (auto it = m_werte.cbegin(); it != m_werte.cend(); ++it)
            geladen.insert(it.key(), it.value());
        geladen.insert(m_nachtrag);
        m_nachtrag.clear();
        m_werte = std::move(geladen);
    }
    const QStringList vorgemerkt = std::exchange(m_vorgemerkt, QStringList());
    m_vorgemerktMenge.clear();
    if (!m_werte.isEmpty())
        emit werteChanged();
    emit geladenChanged();
    // In the order asked, so that the last one asked is read first.
    for (const QString& pfad : vorgemerkt)
        fuer(pfad);
    // A save asked for meanwhile waited for the table.
    if (m_ungesichert && m_sicherung)
        m_sicherung->start(sicherungsVerzugMs);
}

Tags::~Tags()
{
    QMutexLocker sperre(&m_plan->mutex);
    m_plan->aufgeloest = true;
    m_plan->wartend.clear();
}

QStringList Tags::wartend() const
{
    QMutexLocker sperre(&m_plan->mutex);
    return m_plan->wartend.alle();
}

Tags::Werte Tags::neu() const
{
    Werte neu = m_neu;
    QMutexLocker sperre(&m_plan->mutex);
    for (const auto& [pfad, ergebnis] : m_plan->fertig) {
        if (ergebnis)
            neu.insert(pfad, *ergebnis);
    }
    return neu;
}

int Tags::laeuft() const
{
    QMutexLocker sperre(&m_plan->mutex);
    return m_plan->laeuft;
}

QString Tags::datei()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + u"/tags.json";
}

Tags::Paar Tags::fuer(const QString& pfad)
{
    if (const QStringList* paar = gespeichert(pfad); paar && paar->size() == 2)
        return {paar->at(0), paar->at(1)};
    if (!m_geladen) {
        if (!m_vorgemerktMenge.contains(pfad)) {
            m_vorgemerktMenge.insert(pfad);
            m_vorgemerkt.append(pfad);
        }
        return ausDemNamen(pfad);
    }
    if (!m_angefragt.contains(pfad)) {
        m_angefragt.insert(pfad);
        {
            QMutexLocker sperre(&m_plan->mutex);
            m_plan->wartend.append(pfad);
        }
        planeWeiter();
    } else {
        // Asked for again while it still waits: it is what the caller shows now.
        QMutexLocker sperre(&m_plan->mutex);
        m_plan->wartend.vor(pfad);
    }
    return ausDemNamen(pfad);
}

const QStringList* Tags::gespeichert(const QString& pfad) const
{
    if (!m_nachtrag.isEmpty()) {
        if (const auto it = m_nachtrag.constFind(pfad); it != m_nachtrag.cend())
            return &*it;
    }
    const auto it = m_werte.constFind(pfad);
    return it != m_werte.cend() ? &*it : nullptr;
}

void Tags::eintragen(const QString& pfad, const QStringList& paar)
{
    // While the writing thread encodes the table it shares it: a change of it here would copy all
    // of it on this thread (some 10 ms at 200,000 titles). The change waits beside it until the
    // table is let go.
    if (m_werte.isDetached() || m_werte.isEmpty())
        m_werte.insert(pfad, paar);
    else
        m_nachtrag.insert(pfad, paar);
}

Tags::Werte Tags::werte() const
{
    if (m_nachtrag.isEmpty())
        return m_werte;
    Werte alle = m_werte;
    alle.insert(m_nachtrag);
    return alle;
}

void Tags::planeWeiter()
{
    // Reads never start within the caller; one pending call serves every request made before it runs.
    if (m_weiterGeplant)
        return;
    m_weiterGeplant = true;
    QTimer::singleShot(0, this, [this] {
        m_weiterGeplant = false;
        weiter();
    });
}

void Tags::weiter()
{
    QMutexLocker sperre(&m_plan->mutex);
    while (m_plan->laeuft < gleichzeitig && !m_plan->wartend.isEmpty()) {
        // The newest request first: those are the rows the user is looking at.
        QString pfad = m_plan->wartend.takeLast();
        ++m_plan->laeuft;
        QThreadPool::globalInstance()->start(
            [plan = m_plan, ziel = QPointer<Tags>(this), pfad = std::move(pfad)] { lese(plan, ziel, pfad); });
    }
}

// On the pool: reads `pfad`, then the newest waiting request, and so on, while there are any.
void Tags::lese(std::shared_ptr<Plan> plan, QPointer<Tags> ziel, QString pfad)
{
    for (int n = 1;; ++n) {
        Leser leser;
        {
            QMutexLocker sperre(&plan->mutex);
            leser = plan->leser;
        }
        std::optional<QStringList> ergebnis = leser(pfad);
        bool abholen = false;
        bool weiterLesen = false;
        {
            QMutexLocker sperre(&plan->mutex);
            plan->fertig.append({pfad, std::move(ergebnis)});
            if (!plan->aufgeloest && !plan->wartend.isEmpty()) {
                pfad = plan->wartend.takeLast();
                weiterLesen = true;
            } else {
                --plan->laeuft;
            }
            // Results go over in batches: the cache merges them only by the dozen, or when the last
            // read ends, so waking the GUI thread for each one would only cost time.
            if (!weiterLesen || plan->fertig.size() >= buendel)
                abholen = !std::exchange(plan->abholungGeplant, true);
        }
        // The pointer is copied here but looked at only on the GUI thread.
        if (abholen) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [ziel] { if (ziel) ziel->nimmErgebnisse(); }, Qt::QueuedConnection);
        }
        if (!weiterLesen)
            return;
        if (n == lesungenAmStueck) {
            QThreadPool::globalInstance()->start([plan, ziel, pfad] { lese(plan, ziel, pfad); });
            return;
        }
    }
}

void Tags::nimmErgebnisse()
{
    QList<std::pair<QString, std::optional<QStringList>>> fertig;
    int laeuftNoch = 0;
    {
        QMutexLocker sperre(&m_plan->mutex);
        fertig.swap(m_plan->fertig);
        m_plan->abholungGeplant = false;
        laeuftNoch = m_plan->laeuft;
    }
    for (auto& [pfad, ergebnis] : fertig) {
        // Without a result the path stays asked for, so it is not read again until leeren().
        if (ergebnis)
            m_neu.insert(pfad, std::move(*ergebnis));
        // Merging in batches keeps the changes of `werte`, and so the redraws of every view, few.
        if (m_neu.size() >= buendel)
            uebernehmen();
    }
    if (!m_neu.isEmpty() && laeuftNoch == 0)
        uebernehmen();
    weiter();
}

void Tags::uebernehmen()
{
    bool geaendert = false;
    for (auto it = m_neu.cbegin(); it != m_neu.cend(); ++it) {
        const QStringList* alt = gespeichert(it.key());
        if (alt && *alt == it.value())
            continue;
        eintragen(it.key(), it.value());
        geaendert = true;
    }
    m_neu.clear();
    if (geaendert)
        emit werteChanged();
    speichern();
}

void Tags::setze(const QString& pfad, const QString& interpret, const QString& titel)
{
    const QStringList paar{interpret, titel};
    if (const QStringList* alt = gespeichert(pfad); alt && *alt == paar)
        return;
    eintragen(pfad, paar);
    emit werteChanged();
    speichern();
}

void Tags::leeren()
{
    const bool warVoll = !m_werte.isEmpty() || !m_nachtrag.isEmpty();
    // A large table is freed off this thread.
    QThreadPool::globalInstance()->start([weg = std::exchange(m_werte, Werte())] {});
    m_nachtrag.clear();
    if (!m_geladen) {
        m_ladenVerworfen = true;
        m_vorgemerkt.clear();
        m_vorgemerktMenge.clear();
    }
    m_neu.clear();
    m_angefragt.clear();
    {
        // Results of reads that already ended are forgotten too; only reads under way still count.
        QMutexLocker sperre(&m_plan->mutex);
        m_plan->wartend.clear();
        m_plan->fertig.clear();
    }
    if (warVoll)
        emit werteChanged();
    speichern();
}

void Tags::setzeLeser(Leser leser)
{
    QMutexLocker sperre(&m_plan->mutex);
    m_plan->leser = leser ? std::move(leser) : Leser(&Tags::lies);
}

void Tags::speichern()
{
    // Only the newest scheduled save writes, so a burst of changes costs one write. The table is
    // handed to the writing thread when the time has come (shared, not copied), so it is one
    // consistent state. One timer, restarted by each change, stands for all the waiting saves (a
    // burst of thousands of changes would otherwise leave thousands of timers behind).
    ++m_sichern;
    m_ungesichert = true;
    if (!m_sicherung) {
        m_sicherung = new QTimer(this);
        m_sicherung->setSingleShot(true);
        m_sicherung->setTimerType(Qt::PreciseTimer);
        connect(m_sicherung, &QTimer::timeout, this, [this] {
            // Before the file is read the table holds only what came meanwhile; the save waits.
            if (m_ungesichert && m_geladen)
                reicheWeiter();
        });
    }
    m_sicherung->start(sicherungsVerzugMs);
}

std::optional<QStringList> Tags::lies(const QString& pfad)
{
    // Tags are never a reason to download a file.
    if (!Bibliothek::liegtHier(pfad))
        return std::nullopt;
    const auto eintraege = Asset(pfad).ladeMetadaten();
    if (!eintraege)
        return std::nullopt;
    // In file order; a later item of the same kind replaces an earlier one, and a value that failed
    // to load counts as none.
    std::optional<QString> titelTag, interpretTag;
    for (const Asset::Eintrag& e : *eintraege) {
        if (e.schluessel == Asset::Schluessel::titel)
            titelTag = e.text;
        else if (e.schluessel == Asset::Schluessel::interpret)
            interpretTag = e.text;
    }
    const QString titel = ohneRand(titelTag.value_or(QString())).toString();
    const QString interpret = ohneRand(interpretTag.value_or(QString())).toString();
    if (!titel.isEmpty())
        return QStringList{interpret, titel};
    const Paar name = ausDemNamen(pfad);
    return QStringList{interpret.isEmpty() ? name.interpret : interpret, name.titel};
}

Tags::Paar Tags::ausDemNamen(const QString& pfad)
{
    QStringView name = pfad;
    name = name.sliced(name.lastIndexOf(u'/') + 1);
    // A name that is no UTF-8 shows the replacement character where a byte cannot be read.
    QString lesbar;
    if (std::any_of(name.begin(), name.end(), [](QChar c) { return c.isSurrogate(); })) {
        lesbar = Dateinamen::lesbar(name);
        name = lesbar;
    }
    // The extension is what follows the last dot; a leading dot starts the name, not an extension.
    if (const qsizetype punkt = name.lastIndexOf(u'.'); punkt > 0)
        name.truncate(punkt);
    if (name.endsWith(u"_PN"))
        name.chop(3);
    const qsizetype trenner = name.indexOf(u" - ");
    if (trenner < 0)
        return {QString(), Textgrenze::kappe(name)};
    return {Textgrenze::kappe(ohneRand(name.first(trenner))), Textgrenze::kappe(ohneRand(name.sliced(trenner + 3)))};
}

#include "moc_Tags.cpp"
