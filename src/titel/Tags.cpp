#include "titel/Tags.h"

#include "bibliothek/Bibliothek.h"
#include "plattform/Dateinamen.h"
#include "plattform/Textgrenze.h"
#include "plattform/Zustandsdatei.h"
#include "spieler/Asset.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QThreadPool>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <string>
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

// ---- Reading the cache file ----------------------------------------------------------------
// The file only ever holds an object of arrays of strings, so the reader knows exactly that grammar
// (RFC 8259, plus a leading byte order mark as Qt's reader allows) and fills the map directly,
// without building a document first. It never recurses; any other content is rejected as a whole.

class JsonLeser
{
public:
    explicit JsonLeser(QByteArrayView json)
        : m_p(json.data()), m_ende(json.data() + json.size())
    {
        if (json.startsWith("\xEF\xBB\xBF"))
            m_p += 3;
    }

    std::optional<Tags::Werte> lies()
    {
        Tags::Werte werte;
        if (!zeichen('{'))
            return std::nullopt;
        if (!zeichen('}')) {
            do {
                QString name;
                if (!text(name) || !zeichen(':') || !zeichen('['))
                    return std::nullopt;
                QStringList liste;
                liste.reserve(2);
                if (!zeichen(']')) {
                    do {
                        QString eintrag;
                        if (!text(eintrag))
                            return std::nullopt;
                        liste.append(std::move(eintrag));
                    } while (zeichen(','));
                    if (!zeichen(']'))
                        return std::nullopt;
                }
                // A repeated name: the last one counts, as with Qt's reader.
                werte.insert(std::move(name), std::move(liste));
            } while (zeichen(','));
            if (!zeichen('}'))
                return std::nullopt;
        }
        leer();
        if (m_p != m_ende)
            return std::nullopt;
        return werte;
    }

private:
    void leer()
    {
        while (m_p < m_ende && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }

    // Takes `c` after optional white space.
    bool zeichen(char c)
    {
        leer();
        if (m_p < m_ende && *m_p == c) {
            ++m_p;
            return true;
        }
        return false;
    }

    static int hex(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    static bool folge(const uchar* p, int i, uchar von = 0x80, uchar bis = 0xBF)
    {
        return p[i] >= von && p[i] <= bis;
    }

    // Decodes the well-formed UTF-8 sequence at `m_p` (a byte >= 0x80) into `m_einheiten`. False when
    // it is not well-formed (RFC 3629: no overlong forms, no surrogates, nothing above U+10FFFF).
    bool utf8()
    {
        const auto* p = reinterpret_cast<const uchar*>(m_p);
        const qsizetype rest = m_ende - m_p;
        const uchar b = p[0];
        char32_t c;
        int n;
        if (b >= 0xC2 && b <= 0xDF) {
            if (rest < 2 || !folge(p, 1))
                return false;
            c = char32_t(b & 0x1F) << 6 | (p[1] & 0x3F);
            n = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            if (rest < 3)
                return false;
            const bool zweite = b == 0xE0 ? folge(p, 1, 0xA0) : b == 0xED ? folge(p, 1, 0x80, 0x9F) : folge(p, 1);
            if (!zweite || !folge(p, 2))
                return false;
            c = char32_t(b & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
            n = 3;
        } else if (b >= 0xF0 && b <= 0xF4) {
            if (rest < 4)
                return false;
            const bool zweite = b == 0xF0 ? folge(p, 1, 0x90) : b == 0xF4 ? folge(p, 1, 0x80, 0x8F) : folge(p, 1);
            if (!zweite || !folge(p, 2) || !folge(p, 3))
                return false;
            c = char32_t(b & 0x07) << 18 | char32_t(p[1] & 0x3F) << 12 | char32_t(p[2] & 0x3F) << 6 | (p[3] & 0x3F);
            n = 4;
        } else {
            return false;
        }
        m_p += n;
        if (QChar::requiresSurrogates(c)) {
            m_einheiten.push_back(QChar::highSurrogate(c));
            m_einheiten.push_back(QChar::lowSurrogate(c));
        } else {
            m_einheiten.push_back(char16_t(c));
        }
        return true;
    }

    // The escape sequence at `m_p` (a backslash) into `m_einheiten`.
    bool escape()
    {
        if (m_ende - m_p < 2)
            return false;
        const char art = m_p[1];
        m_p += 2;
        switch (art) {
        case '"': m_einheiten.push_back(u'"'); return true;
        case '\\': m_einheiten.push_back(u'\\'); return true;
        case '/': m_einheiten.push_back(u'/'); return true;
        case 'b': m_einheiten.push_back(u'\b'); return true;
        case 'f': m_einheiten.push_back(u'\f'); return true;
        case 'n': m_einheiten.push_back(u'\n'); return true;
        case 'r': m_einheiten.push_back(u'\r'); return true;
        case 't': m_einheiten.push_back(u'\t'); return true;
        case 'u': {
            if (m_ende - m_p < 4)
                return false;
            char16_t einheit = 0;
            for (int i = 0; i < 4; ++i) {
                const int h = hex(m_p[i]);
                if (h < 0)
                    return false;
                einheit = char16_t(einheit << 4 | h);
            }
            m_p += 4;
            // Each escape is one UTF-16 unit: a pair of them forms one character, and a lone
            // surrogate stays as it is, so that every string written comes back unchanged.
            m_einheiten.push_back(einheit);
            return true;
        }
        default:
            return false;
        }
    }

    // A string after optional white space, decoded straight into UTF-16: one allocation per string,
    // and no decoder that drops a leading U+FEFF.
    bool text(QString& ziel)
    {
        if (!zeichen('"'))
            return false;
        m_einheiten.clear();
        for (;;) {
            if (m_p >= m_ende)
                return false;
            const auto c = static_cast<uchar>(*m_p);
            if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
                m_einheiten.push_back(c);
                ++m_p;
            } else if (c == '"') {
                break;
            } else if (c >= 0x80) {
                if (!utf8())
                    return false;
            } else if (c == '\\') {
                if (!escape())
                    return false;
            } else {
                return false; // a control character must be escaped
            }
        }
        ++m_p;
        ziel = QString(reinterpret_cast<const QChar*>(m_einheiten.data()), qsizetype(m_einheiten.size()));
        return true;
    }

    const char* m_p;
    const char* m_ende;
    std::u16string m_einheiten; // the string being read; its capacity is reused
};

// ---- Writing the cache file ----------------------------------------------------------------
// Writes the same bytes as Qt's compact JSON writer, except that "/" is escaped as "\/" and U+FEFF as
// "\ufeff" (readers, Qt's among them, drop it raw at the start of a string). Lone surrogates are
// written as \u escapes, as Qt does, so every string reads back unchanged.

class JsonSchreiber
{
public:
    explicit JsonSchreiber(qsizetype schaetzung) { m_puffer.resize(std::max<qsizetype>(schaetzung, 64)); }

    void zeichen(char c)
    {
        platz(1);
        m_puffer.data()[m_laenge++] = c;
    }

    void text(QStringView s)
    {
        // A UTF-16 unit becomes at most six bytes (\u00XX or \udXXX); a surrogate pair four.
        platz(s.size() * 6 + 2);
        char* p = m_puffer.data() + m_laenge;
        *p++ = '"';
        const char16_t* q = s.utf16();
        const char16_t* const ende = q + s.size();
        static constexpr char ziffern[] = "0123456789abcdef";
        while (q < ende) {
            const char16_t u = *q++;
            if (u < 0x80) {
                if (u >= 0x20 && u != u'"' && u != u'\\' && u != u'/') {
                    *p++ = char(u);
                    continue;
                }
                *p++ = '\\';
                switch (u) {
                case u'"': *p++ = '"'; break;
                case u'\\': *p++ = '\\'; break;
                case u'/': *p++ = '/'; break;
                case u'\b': *p++ = 'b'; break;
                case u'\f': *p++ = 'f'; break;
                case u'\n': *p++ = 'n'; break;
                case u'\r': *p++ = 'r'; break;
                case u'\t': *p++ = 't'; break;
                default:
                    *p++ = 'u';
                    *p++ = '0';
                    *p++ = '0';
                    *p++ = ziffern[u >> 4];
                    *p++ = ziffern[u & 0xF];
                }
            } else if (u < 0x800) {
                *p++ = char(0xC0 | (u >> 6));
                *p++ = char(0x80 | (u & 0x3F));
            } else if (QChar::isHighSurrogate(u) && q < ende && QChar::isLowSurrogate(*q)) {
                const char32_t c = QChar::surrogateToUcs4(u, *q++);
                *p++ = char(0xF0 | (c >> 18));
                *p++ = char(0x80 | ((c >> 12) & 0x3F));
                *p++ = char(0x80 | ((c >> 6) & 0x3F));
                *p++ = char(0x80 | (c & 0x3F));
            } else if (QChar::isSurrogate(u) || u == 0xFEFF) {
                *p++ = '\\';
                *p++ = 'u';
                *p++ = ziffern[u >> 12];
                *p++ = ziffern[(u >> 8) & 0xF];
                *p++ = ziffern[(u >> 4) & 0xF];
                *p++ = ziffern[u & 0xF];
            } else {
                *p++ = char(0xE0 | (u >> 12));
                *p++ = char(0x80 | ((u >> 6) & 0x3F));
                *p++ = char(0x80 | (u & 0x3F));
            }
        }
        *p++ = '"';
        m_laenge = p - m_puffer.data();
    }

    QByteArray fertig() &&
    {
        m_puffer.truncate(m_laenge);
        return std::move(m_puffer);
    }

private:
    void platz(qsizetype n)
    {
        if (m_puffer.size() - m_laenge < n)
            m_puffer.resize(std::max(m_puffer.size() * 2, m_laenge + n));
    }

    QByteArray m_puffer; // its size is the capacity in use; m_laenge bytes are written
    qsizetype m_laenge = 0;
};

} // namespace

// The reading side of the cache. A read that finishes hands its place straight to the newest waiting
// request, on the same pool thread, instead of waiting for the GUI thread to start the next one: the
// round trip would leave the pool idle between reads of small files. So the waiting requests and the
// count of reads under way are shared with the pool, behind one mutex held only for a few list
// operations. Results go to the GUI thread in batches; everything else of the cache stays there.
struct Tags::Plan
{
    QMutex mutex;
    QStringList wartend; // oldest first; the newest is taken first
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
    static Tags* instanz = prozessInstanz = new Tags; // lives for the whole process
    return *instanz;
}

Tags* Tags::vorhanden()
{
    return prozessInstanz;
}

Tags::Tags(QObject* parent)
    : QObject(parent)
    , m_plan(std::make_shared<Plan>())
{
    m_plan->leser = &Tags::lies;
    // Any failure leaves the cache empty; the next save replaces the file.
    if (const auto json = Zustandsdatei::lies(datei(), dateiHoechstens)) {
        if (auto werte = ausJson(*json))
            m_werte = std::move(*werte);
    }
    // The file may come from an older program or a hand: its texts are held to the same limits as
    // texts read from tags.
    for (QStringList& paar : m_werte) {
        for (QString& text : paar)
            text = Textgrenze::kappe(text);
    }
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
    return m_plan->wartend;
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
    const auto it = m_werte.constFind(pfad);
    if (it != m_werte.cend() && it->size() == 2)
        return {it->at(0), it->at(1)};
    if (!m_angefragt.contains(pfad)) {
        m_angefragt.insert(pfad);
        {
            QMutexLocker sperre(&m_plan->mutex);
            m_plan->wartend.append(pfad);
        }
        planeWeiter();
    }
    return ausDemNamen(pfad);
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
        const auto alt = m_werte.constFind(it.key());
        if (alt != m_werte.cend() && *alt == it.value())
            continue;
        m_werte.insert(it.key(), it.value());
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
    const auto it = m_werte.constFind(pfad);
    if (it != m_werte.cend() && *it == paar)
        return;
    m_werte.insert(pfad, paar);
    emit werteChanged();
    speichern();
}

void Tags::leeren()
{
    const bool warVoll = !m_werte.isEmpty();
    m_werte.clear();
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
    // Only the newest scheduled save writes, so a burst of changes costs one write. The map is
    // encoded on the GUI thread when the time has come, so it is one consistent state. One timer,
    // restarted by each change, stands for all the waiting saves (a burst of thousands of changes
    // would otherwise leave thousands of timers behind).
    ++m_sichern;
    m_ungesichert = true;
    if (!m_sicherung) {
        m_sicherung = new QTimer(this);
        m_sicherung->setSingleShot(true);
        m_sicherung->setTimerType(Qt::PreciseTimer);
        connect(m_sicherung, &QTimer::timeout, this, [this] {
            if (!m_ungesichert)
                return;
            // A failed write keeps the old file; the next save, at the latest when the program ends,
            // writes everything.
            m_ungesichert = !schreibe(m_werte);
        });
    }
    m_sicherung->start(sicherungsVerzugMs);
}

void Tags::sichereAusstehendes()
{
    if (!m_ungesichert)
        return;
    ++m_sichern;
    if (m_sicherung)
        m_sicherung->stop();
    m_ungesichert = !schreibe(m_werte);
}

bool Tags::schreibe(const Werte& werte)
{
    return Zustandsdatei::schreibe(datei(), alsJson(werte));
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

std::optional<Tags::Werte> Tags::ausJson(QByteArrayView json)
{
    return JsonLeser(json).lies();
}

QByteArray Tags::alsJson(const Werte& werte)
{
    qsizetype schaetzung = 2;
    for (auto it = werte.cbegin(); it != werte.cend(); ++it) {
        schaetzung += it.key().size() + 6;
        for (const QString& s : it.value())
            schaetzung += s.size() + 3;
    }
    JsonSchreiber aus(schaetzung + schaetzung / 8);
    aus.zeichen('{');
    bool erstes = true;
    for (auto it = werte.cbegin(); it != werte.cend(); ++it) {
        if (!erstes)
            aus.zeichen(',');
        erstes = false;
        aus.text(it.key());
        aus.zeichen(':');
        aus.zeichen('[');
        for (qsizetype i = 0; i < it.value().size(); ++i) {
            if (i > 0)
                aus.zeichen(',');
            aus.text(it.value().at(i));
        }
        aus.zeichen(']');
    }
    aus.zeichen('}');
    return std::move(aus).fertig();
}

#include "moc_Tags.cpp"
