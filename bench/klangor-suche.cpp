// Typing a search over 200,000 titles (400 lists of 500 files, names with umlauts and ß): the
// median time from a keystroke until its hits are in the list box, and the longest the GUI thread
// was held by anything while typing (the limit is 16 ms, one frame). Beside them, measured in the
// same run on the same keystrokes: a plain loop that folds each title's names and compares them, as
// a search without an index would do on every keystroke.
// Usage: klangor-suche [ROUNDS]

#include "ansicht/Listenkasten.h"
#include "bibliothek/Bibliothek.h"
#include "bibliothek/Suche.h"
#include "bibliothek/Titelsuche.h"
#include "plattform/Schriften.h"
#include "spieler/Spieler.h"
#include "titel/Tags.h"

#include "Messung.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

// Together 400 × 500 = 200,000 titles. The labels given to `figur` in `main` spell that number
// out, so they have to change along with these two.
constexpr int listenZahl = 400, proListe = 500;

// Measures how long each event takes on the GUI thread while `messen` is set.
class MessApp : public QApplication
{
public:
    using QApplication::QApplication;
    // Events delivered by Qt pass through here, so timing this one call covers handlers, timers
    // and painting alike. An event sent from inside another is part of the outer one's time: 5 ms
    // that include a nested 3 ms count as 5, not 8.
    bool notify(QObject* o, QEvent* e) override
    {
        if (!messen)
            return QApplication::notify(o, e);
        QElapsedTimer uhr;
        uhr.start();
        const bool r = QApplication::notify(o, e);
        laengste = std::max(laengste, double(uhr.nsecsElapsed()) / 1e6);
        return r;
    }
    bool messen = false;
    // In milliseconds. It only ever grows, so after the last round it holds the longest event of
    // all keystrokes.
    double laengste = 0;
};

double ms(const QElapsedTimer& uhr)
{
    return double(uhr.nsecsElapsed()) / 1e6;
}

// The tree of empty files; names drawn from word lists with a fixed seed.
void legeBaum(const QString& wurzel)
{
    const QStringList kuenstler{u"Reinhard Mey"_qs, u"Die Ärzte"_qs, u"Kraftwerk"_qs, u"Udo Lindenberg"_qs,
                                u"Björk"_qs, u"Sigur Rós"_qs, u"Motörhead"_qs, u"Queen"_qs, u"Nina Simone"_qs,
                                u"Herbert Grönemeyer"_qs, u"Mañá"_qs, u"Zoë Keating"_qs, u"Miles Davis"_qs};
    const QStringList woerter{u"Über"_qs, u"Straße"_qs, u"Wolken"_qs, u"Liebe"_qs, u"Nacht"_qs, u"Sehnsucht"_qs,
                              u"Autobahn"_qs, u"König"_qs, u"Größe"_qs, u"Café"_qs, u"Regen"_qs, u"Sommer"_qs,
                              u"Heimweh"_qs, u"Fähre"_qs, u"Blue"_qs, u"Night"_qs, u"Road"_qs};
    // A fixed seed and a plain modulo instead of a random device: each run of the same build
    // searches the same names, and its hit counts can be compared.
    std::mt19937 zufall(34);
    auto eins = [&](const QStringList& l) { return l.at(int(zufall() % unsigned(l.size()))); };
    for (int l = 0; l < listenZahl; ++l) {
        // Every seventh list is a "Hörspiele", the rest are "Liste": l = 14 gives "Hörspiele 014",
        // l = 13 gives "Liste 013".
        const QString liste = wurzel + QStringLiteral("/%1 %2").arg(l % 7 == 0 ? u"Hörspiele"_qs : u"Liste"_qs).arg(l, 3, 10, QLatin1Char('0'));
        QDir().mkpath(liste);
        for (int t = 0; t < proListe; ++t) {
            // The three-string `arg` fills %3 to %5 in one go, leaving %6 for the number, as in
            // "001 Die Ärzte - Straße Nacht 4711.mp3". The running number in front keeps names
            // within a list distinct, whatever the random words are.
            const QString name = QStringLiteral("%1/%2 %3 - %4 %5 %6.mp3")
                                     .arg(liste)
                                     .arg(t + 1, 3, 10, QLatin1Char('0'))
                                     .arg(eins(kuenstler), eins(woerter), eins(woerter))
                                     .arg(zufall() % 10000);
            const int fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0)
                ::close(fd);
        }
    }
}

// Without an index: every title's names folded and compared on each keystroke.
std::size_t schlichteSuche(const QList<Ordner>& listen, const QString& text)
{
    // KD splits "ö" into "o" and a combining mark, which the loop drops. "ß" has no such
    // decomposition and is turned into "ss" at the end, so "Straße" becomes "strasse". Query and
    // names must go through the same folding or they would not meet.
    auto falte = [](const QString& s) {
        const QString zerlegt = s.normalized(QString::NormalizationForm_KD);
        QString ohne;
        for (const QChar c : zerlegt) {
            if (c.category() != QChar::Mark_NonSpacing)
                ohne.append(c);
        }
        return ohne.toCaseFolded().replace(QChar(0x00DF), QLatin1String("ss"));
    };
    QStringList woerter;
    for (const QString& w : text.split(u' ', Qt::SkipEmptyParts))
        woerter << falte(w);
    std::size_t treffer = 0;
    for (const Ordner& o : listen) {
        // This folder holds the titles of the other lists once more; counting it too would double
        // the hits.
        if (o.id == OrdnerId::alle)
            continue;
        const QString name = falte(o.name);
        for (const QString& pfad : o.titel) {
            const QString datei = falte(pfad.mid(pfad.lastIndexOf(u'/') + 1));
            // Each word may be found in either name, so "horspiele 013" hits track 013 of a
            // "Hörspiele" list: the first word is in the list's name, the second in the file's.
            // The bool adds 0 or 1 to the count.
            treffer += std::all_of(woerter.cbegin(), woerter.cend(),
                                   [&](const QString& w) { return datei.contains(w) || name.contains(w); });
        }
    }
    return treffer;
}

} // namespace

int main(int argc, char* argv[])
{
    // The platform plugin is chosen while the application object is constructed, so this has to
    // come before it. With "offscreen" no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir heim;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(heim.path() + QStringLiteral("/config")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(heim.path() + QStringLiteral("/cache")));
    MessApp app(argc, argv);
    app.setOrganizationName(QStringLiteral("Klangor"));
    app.setApplicationName(QStringLiteral("Klangor"));
    // QApplication's constructor takes the locale from the environment, hence the reset after it:
    // libmpv insists on "C" for numbers, and `printf` then writes a decimal point.
    std::setlocale(LC_NUMERIC, "C");
    Schriften::laden();
    const int runden = app.arguments().size() > 1 ? std::max(1, app.arguments().at(1).toInt()) : 3;

    // Declared before the library and the player, so the folder is deleted only after they are
    // gone.
    QTemporaryDir baum;
    QElapsedTimer uhr;
    uhr.start();
    legeBaum(baum.path());
    std::printf("tree of %d files made in %.0f ms\n", listenZahl * proListe, ms(uhr));

    Tags tags;
    // The files are empty, and the plain loop looks at names only. A reader that yields no tags
    // keeps both searches on the same text, so their hit counts can be compared.
    tags.setzeLeser([](const QString&) -> std::optional<QStringList> { return std::nullopt; });
    Bibliothek bibliothek;
    Spieler::Umgebung u;
    u.bibliothek = &bibliothek;
    u.tags = &tags;
    u.ausgabe.ausgaben = QStringLiteral("null");
    Spieler spieler(u);
    // Set before `start()`, because the library is told the tree's path in no other way here.
    qputenv("KLANGOR_TESTORDNER", QFile::encodeName(baum.path()));
    bibliothek.start();
    // An empty folder list counts as not ready too, in case `liest()` is still false at the start.
    // Waiting for events sleeps between them instead of spinning.
    while (bibliothek.liest() || bibliothek.ordner().isEmpty())
        app.processEvents(QEventLoop::WaitForMoreEvents);
    qsizetype titel = 0;
    for (const Ordner& o : bibliothek.ordner())
        titel += o.id == OrdnerId::alle ? o.titel.size() : 0;
    std::printf("library read: %lld titles in %lld lists\n", qlonglong(titel), qlonglong(bibliothek.ordner().size()));

    // The index alone, as each new state of the library makes it.
    std::vector<double> bauen;
    // The clock is read before `index` goes out of scope, so freeing it is not part of the time.
    for (int r = 0; r < runden; ++r) {
        uhr.restart();
        const Suche::Index index = Suche::baue(bibliothek.ordner(), tags.werte());
        bauen.push_back(ms(uhr));
        if (r == 0)
            std::printf("index: %lld entries, %.1f MB of folded text\n", qlonglong(index.anzahl()),
                        double(index.text.size()) / 1e6);
    }

    Titelsuche suche(bibliothek, &tags);
    Listenkasten kasten(spieler, bibliothek, tags);
    kasten.setzeSuche(&suche);
    kasten.resize(520, 700);
    kasten.show();
    // The first index is made when the search object is.
    suche.setzeText(u"x"_qs);
    // Waiting for one search to end puts the making of the index before the measured typing;
    // otherwise the first keystroke would pay for it.
    while (!suche.fertig())
        app.processEvents(QEventLoop::WaitForMoreEvents);
    suche.setzeText(QString());

    // Typed letter by letter, these make 63 keystrokes a round. "strasse" has to find "Straße",
    // "grossen" loses the hits of "Größe" with its last letter, and "xyzzy" finds nothing from the
    // first one on.
    const QStringList texte{u"strasse"_qs, u"uber wolken"_qs, u"motorhead konig"_qs, u"horspiele 013 cafe"_qs,
                            u"grossen"_qs, u"xyzzy"_qs};
    std::vector<double> tasten, schlicht;
    double laengsteSchlicht = 0, laengsterAufruf = 0;
    std::size_t trefferZahl = 0;
    for (int r = 0; r < runden; ++r) {
        for (const QString& text : texte) {
            for (qsizetype n = 1; n <= text.size(); ++n) {
                const QString teil = text.left(n);
                app.laengste = std::max(app.laengste, 0.0);
                app.messen = true;
                uhr.restart();
                suche.setzeText(teil);
                // Called directly and not from an event, so `notify` does not see this time; it is
                // kept apart and joined with the longest event after the loops.
                laengsterAufruf = std::max(laengsterAufruf, ms(uhr));
                while (!suche.fertig())
                    app.processEvents(QEventLoop::WaitForMoreEvents);
                // The hits painted.
                kasten.repaint();
                // `repaint()` draws at once, where `update()` would only queue it, so the drawing
                // is in this time.
                tasten.push_back(ms(uhr));
                app.messen = false;
                // Once per keystroke is enough for the slow loop, as later rounds repeat the same
                // texts on the same library. It runs with `messen` off, so it cannot count as a
                // block of the GUI thread.
                if (r == 0) {
                    uhr.restart();
                    const std::size_t z = schlichteSuche(bibliothek.ordner(), teil);
                    const double d = ms(uhr);
                    schlicht.push_back(d);
                    laengsteSchlicht = std::max(laengsteSchlicht, d);
                    // Compared while `suche` still holds the hits for `teil`; a difference is
                    // printed and the run goes on.
                    if (z != std::size_t(suche.anzahl()))
                        std::printf("MISMATCH for \"%s\": %zu plain, %lld indexed\n", qPrintable(teil), z,
                                    qlonglong(suche.anzahl()));
                    trefferZahl += z;
                }
            }
            suche.setzeText(QString());
        }
    }
    const double block = std::max(app.laengste, laengsterAufruf);
    std::printf("keystrokes: %zu (%zu hits in all of the first round)\n", tasten.size(), trefferZahl);
    std::printf("index made in %.1f ms (median), off the GUI thread\n", median(bauen));
    std::printf("keystroke until its hits are shown: median %.2f ms, longest %.2f ms\n", median(tasten),
                *std::max_element(tasten.begin(), tasten.end()));
    std::printf("plain loop folding and comparing: median %.1f ms, longest %.1f ms\n", median(schlicht),
                laengsteSchlicht);
    std::printf("worst GUI-thread block while typing: %.2f ms (limit 16 ms; the keystroke itself %.3f ms)\n", block,
                laengsterAufruf);
    figur("suche: keystroke over 200,000 titles (median)", median(tasten), median(schlicht), "ms",
          "plain loop folding and comparing every title's names");
    // Set against the plain loop's longest keystroke, not its median, since a worst case is
    // compared here.
    figur("suche: worst GUI-thread block while typing", block, laengsteSchlicht, "ms",
          "the plain loop's longest keystroke, as it would hold the GUI thread");
    figur("suche: index of 200,000 titles made (median)", median(bauen), median(schlicht), "ms",
          "one keystroke of the plain loop");
    return 0;
}
