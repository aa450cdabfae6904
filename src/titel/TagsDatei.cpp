// The cache file "tags.json": one JSON object whose members are file paths and whose values are
// arrays of strings, read and written without building a document in between; and the thread that
// writes it.

#include "titel/Tags.h"

#include "plattform/Textgrenze.h"
#include "plattform/Zustandsdatei.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QThreadPool>
#include <QWaitCondition>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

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

// ---- Loading and saving ----------------------------------------------------------------------

Tags::Werte Tags::ladeDatei(const QString& pfad)
{
    // Any failure leaves the cache empty; the next save replaces the file.
    Werte werte;
    if (const auto json = Zustandsdatei::lies(pfad, dateiHoechstens)) {
        if (auto gelesen = ausJson(*json))
            werte = std::move(*gelesen);
    }
    // The file may come from an older program or a hand: its texts are held to the same limits as
    // texts read from tags.
    for (QStringList& paar : werte) {
        for (QString& text : paar)
            text = Textgrenze::kappe(text);
    }
    return werte;
}

// The writing side, shared with the thread that encodes and writes: the newest table handed over
// and not taken yet, whether a write is under way, and the number of the last one that failed.
struct Tags::Schreiber
{
    QMutex mutex;
    QWaitCondition ruhig; // no write under way any more
    std::optional<Werte> naechster;
    quint64 naechsterNummer = 0;
    QString datei;
    bool laeuft = false;
    quint64 gescheitert = 0; // 0: none

    // One thread for the writes of every instance, so that two writes of the file never overlap.
    static QThreadPool& faden()
    {
        static QThreadPool* pool = [] {
            auto* p = new QThreadPool; // lives for the whole process
            p->setMaxThreadCount(1);
            return p;
        }();
        return *pool;
    }

    // On the writing thread: writes the newest table until none is waiting, then tells the GUI
    // thread that it let go of it.
    static void schreibeFort(const std::shared_ptr<Schreiber>& s, const QPointer<Tags>& ziel)
    {
        for (;;) {
            Werte werte;
            quint64 nummer = 0;
            QString pfad;
            {
                QMutexLocker sperre(&s->mutex);
                if (!s->naechster) {
                    s->laeuft = false;
                    s->ruhig.wakeAll();
                    break;
                }
                werte = std::move(*s->naechster);
                s->naechster.reset();
                nummer = s->naechsterNummer;
                pfad = s->datei;
            }
            const bool geschrieben = Zustandsdatei::schreibe(pfad, alsJson(werte));
            werte = Werte();
            if (!geschrieben) {
                QMutexLocker sperre(&s->mutex);
                s->gescheitert = nummer;
            }
        }
        // The pointer is copied here but looked at only on the GUI thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [ziel] {
                if (ziel)
                    ziel->freigegeben();
            },
            Qt::QueuedConnection);
    }
};

std::shared_ptr<Tags::Schreiber> Tags::neuerSchreiber()
{
    return std::make_shared<Schreiber>();
}

void Tags::reicheWeiter()
{
    {
        // One table at a time: the next one is handed over once the thread let go of this one.
        QMutexLocker sperre(&m_schreiber->mutex);
        if (m_schreiber->laeuft) {
            m_weiterreichen = true;
            return;
        }
    }
    m_weiterreichen = false;
    nachtragen();
    m_ungesichert = false;
    const quint64 nummer = ++m_uebergeben;
    QMutexLocker sperre(&m_schreiber->mutex);
    // Shared with the writing thread, not copied: the file is encoded from the state it has now,
    // and changes meanwhile wait beside it (eintragen).
    m_schreiber->naechster = m_werte;
    m_schreiber->naechsterNummer = nummer;
    m_schreiber->datei = datei();
    if (std::exchange(m_schreiber->laeuft, true))
        return;
    Schreiber::faden().start(
        [s = m_schreiber, ziel = QPointer<Tags>(this)] { Schreiber::schreibeFort(s, ziel); });
}

void Tags::freigegeben()
{
    pruefeGescheitert();
    nachtragen();
    if (m_weiterreichen)
        reicheWeiter();
}

void Tags::nachtragen()
{
    if (m_nachtrag.isEmpty())
        return;
    {
        QMutexLocker sperre(&m_schreiber->mutex);
        if (m_schreiber->laeuft)
            return;
    }
    // Let go by the writing thread (only a copy held elsewhere would still share it).
    m_werte.insert(m_nachtrag);
    m_nachtrag.clear();
}

void Tags::pruefeGescheitert()
{
    // A failed write keeps the old file; the next save, at the latest when the program ends, writes
    // everything. A newer table handed over meanwhile makes the failure moot.
    QMutexLocker sperre(&m_schreiber->mutex);
    if (m_schreiber->gescheitert != 0 && m_schreiber->gescheitert == m_uebergeben)
        m_ungesichert = true;
    m_schreiber->gescheitert = 0;
}

void Tags::sichereAusstehendes()
{
    const auto warte = [this] {
        QMutexLocker sperre(&m_schreiber->mutex);
        while (m_schreiber->laeuft)
            m_schreiber->ruhig.wait(&m_schreiber->mutex);
    };
    // A write under way first: the one asked for here can only follow it.
    warte();
    pruefeGescheitert();
    if (m_ungesichert && m_geladen) {
        ++m_sichern;
        if (m_sicherung)
            m_sicherung->stop();
        reicheWeiter();
        warte();
        pruefeGescheitert();
    }
    nachtragen();
}

bool Tags::schreibe(const Werte& werte)
{
    return Zustandsdatei::schreibe(datei(), alsJson(werte));
}
