#include "bibliothek/Titelsuche.h"

#include "bibliothek/Bibliothek.h"
#include "titel/Tags.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <utility>

namespace {

// Searches and index builds get threads of their own: the shared pool may be busy reading folders
// and tags, and a keystroke must not wait behind them.
QThreadPool& suchPool()
{
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(2);
        p->setExpiryTimeout(30000);
        return p;
    }();
    return *pool;
}

// Runs `arbeit` on the search pool and hands its result to `fertig` on the GUI thread, unless
// `kontext` is gone by then (it is looked at only on the GUI thread).
template <typename Arbeit, typename Fertig>
void imHintergrund(QObject* kontext, Arbeit arbeit, Fertig fertig)
{
    suchPool().start([waechter = QPointer<QObject>(kontext), arbeit = std::move(arbeit),
                      fertig = std::make_shared<Fertig>(std::move(fertig))]() mutable {
        auto ergebnis = std::make_shared<decltype(arbeit())>(arbeit());
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [waechter, fertig, ergebnis] {
                if (waechter)
                    (*fertig)(std::move(*ergebnis));
            },
            Qt::QueuedConnection);
    });
}

} // namespace

Titelsuche::Titelsuche(Bibliothek& b, Tags* tags, QObject* parent) : QObject(parent), m_b(b), m_eigeneTags(tags)
{
    connect(&m_b, &Bibliothek::ordnerChanged, this, [this] {
        m_indexAlt = true;
        if (!offen()) {
            // Made again when a search opens: the folded names of a large library take megabytes
            // that a user who never searches should not carry.
            m_indexZaehler->store(++m_indexLauf);
            m_baut = false;
            m_index.reset();
            m_trefferIndex.reset();
            return;
        }
        // The hits shown are those of the lists before until the new index answers.
        setzeFertig(false);
        baueIndex();
    });
}

Titelsuche::~Titelsuche()
{
    // Work still running stops at its next look.
    m_zaehler->store(++m_lauf);
    m_indexZaehler->store(++m_indexLauf);
}

Tags* Titelsuche::tags()
{
    Tags* t = m_eigeneTags ? m_eigeneTags.data() : Tags::vorhanden();
    if (t && t != m_verbunden) {
        m_verbunden = t;
        connect(t, &Tags::werteChanged, this, [this] { m_namenAlt = true; });
    }
    return t;
}

void Titelsuche::baueIndex()
{
    m_indexZaehler->store(++m_indexLauf);
    m_baut = true;
    m_namenAlt = false;
    const int lauf = m_indexLauf;
    Tags* t = tags();
    imHintergrund(
        this,
        [listen = m_b.ordner(), werte = t ? t->werte() : Tags::Werte(), zaehler = m_indexZaehler, lauf] {
            return std::make_shared<const Suche::Index>(Suche::baue(listen, werte, zaehler.get(), lauf));
        },
        [this, lauf](std::shared_ptr<const Suche::Index> index) {
            if (lauf != m_indexLauf)
                return;
            m_index = std::move(index);
            m_baut = false;
            m_indexAlt = false;
            if (offen())
                starte();
        });
}

void Titelsuche::setzeText(const QString& text)
{
    if (text == m_text)
        return;
    const bool neuOffen = m_text.isEmpty();
    m_text = text;
    emit textChanged();
    if (!offen()) {
        m_zaehler->store(++m_lauf);
        m_treffer = std::make_shared<std::vector<std::int32_t>>();
        m_trefferWoerter.clear();
        ++m_stand;
        emit trefferChanged();
        setzeFertig(true);
        return;
    }
    // Names read since the index was made count from this search on; meanwhile the old index
    // answers.
    tags();
    if (neuOffen && (!m_index || m_indexAlt || m_namenAlt) && !m_baut)
        baueIndex();
    starte();
}

void Titelsuche::starte()
{
    m_zaehler->store(++m_lauf);
    setzeFertig(false);
    if (!m_index)
        return; // the first index is on its way; its arrival starts the search
    std::vector<std::string> woerter = Suche::woerter(m_text);
    // Typed on from the last hits of the same index: only they can still match.
    std::shared_ptr<const std::vector<std::int32_t>> innerhalb;
    if (m_trefferIndex == m_index && !m_trefferWoerter.empty() && Suche::engerAls(woerter, m_trefferWoerter))
        innerhalb = m_treffer;
    const int lauf = m_lauf;
    imHintergrund(
        this,
        [index = m_index, woerter, innerhalb, zaehler = m_zaehler, lauf] {
            return Suche::finde(*index, woerter, innerhalb.get(), zaehler.get(), lauf);
        },
        [this, lauf, index = m_index, woerter](std::optional<std::vector<std::int32_t>> treffer) {
            if (lauf != m_lauf || !treffer)
                return;
            m_trefferIndex = index;
            m_treffer = std::make_shared<const std::vector<std::int32_t>>(std::move(*treffer));
            m_trefferWoerter = woerter;
            ++m_stand;
        emit trefferChanged();
            setzeFertig(!m_indexAlt);
        });
}

void Titelsuche::setzeFertig(bool fertig)
{
    if (fertig == m_fertig)
        return;
    m_fertig = fertig;
    emit fertigChanged(fertig);
}

#include "moc_Titelsuche.cpp"
