#include "gemeinsam/Baum.h"
#include "gemeinsam/TestUmgebung.h"

#include "bibliothek/Bibliothek.h"
#include "plattform/Dateinamen.h"
#include "plattform/Einstellungen.h"

#include <QSettings>
#include <QtTest>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

namespace {

// One line per list: "id|name|title, title, …" with titles relative to the root.
QStringList beschreibe(const Baum& baum, const QList<Ordner>& listen)
{
    QStringList zeilen;
    for (const Ordner& o : listen)
        zeilen.append(o.id + u'|' + o.name + u'|' + baum.relativ(o.titel).join(u", "_qs));
    return zeilen;
}

// Root reads everything regardless of permissions; this drops that privilege for the calling thread
// so that a folder without read permission is unreadable for the test as for any user.
class OhneRootLeserecht
{
public:
    OhneRootLeserecht()
    {
        if (::syscall(SYS_capget, &m_kopf, m_alt) != 0)
            return;
        __user_cap_data_struct neu[2] = {m_alt[0], m_alt[1]};
        neu[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_aktiv = ::syscall(SYS_capset, &m_kopf, neu) == 0;
    }
    ~OhneRootLeserecht()
    {
        if (m_aktiv)
            ::syscall(SYS_capset, &m_kopf, m_alt);
    }

private:
    __user_cap_header_struct m_kopf{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_alt[2]{};
    bool m_aktiv = false;
};

} // namespace

class TestLesen : public QObject
{
    Q_OBJECT

private slots:
    void listen_data();
    void listen();
    void titelEinesOrdners();
    void wurzelDieEsNichtGibt_data();
    void wurzelDieEsNichtGibt();
    void unlesbarerOrdner();
    void verknuepfungen();
    void verknuepfungenInDieBibliothek_data();
    void verknuepfungenInDieBibliothek();
    void keineDateienAusserDateien();
    void namenDieKeinUtf8Sind_data();
    void namenDieKeinUtf8Sind();
    void liestNurUndSchreibtNichts();
};

void TestLesen::listen_data()
{
    QTest::addColumn<QStringList>("eintraege");
    QTest::addColumn<QString>("wurzel");
    QTest::addColumn<QStringList>("erwartet");

    QTest::newRow("root only")
        << QStringList{u"b.mp3"_qs, u"a.mp3"_qs} << u"Musik"_qs << QStringList{u"|Musik|a.mp3, b.mp3"_qs};
    QTest::newRow("Documents is Klangor")
        << QStringList{u"a.mp3"_qs} << u"Documents"_qs << QStringList{u"|Klangor|a.mp3"_qs};
    QTest::newRow("one subfolder")
        << QStringList{u"Rock/x.mp3"_qs} << u"Musik"_qs << QStringList{u"Rock|Rock|Rock/x.mp3"_qs};
    QTest::newRow("root list first, then folders")
        << QStringList{u"Pop/p.mp3"_qs, u"intro.mp3"_qs, u"Jazz/j.mp3"_qs} << u"Musik"_qs
        << QStringList{u"|Musik|intro.mp3"_qs, u"Jazz|Jazz|Jazz/j.mp3"_qs, u"Pop|Pop|Pop/p.mp3"_qs};
    QTest::newRow("excluded folders")
        << QStringList{u"Jingles/a.mp3"_qs, u"JINGLE/b.mp3"_qs, u".versteckt/c.mp3"_qs, u"Leer/"_qs,
                       u"Bilder/cover.jpg"_qs, u"Gut/d.mp3"_qs}
        << u"Musik"_qs << QStringList{u"Gut|Gut|Gut/d.mp3"_qs};
    QTest::newRow("extensions")
        << QStringList{u"a.MP3"_qs, u"b.Flac"_qs, u"c.ogg"_qs, u"ohne"_qs, u"d.m4a"_qs, u"e.aac"_qs,
                       u"f.wav"_qs, u"g.aif"_qs, u"h.AIFF"_qs, u"i.caf"_qs, u"j.mp3.txt"_qs, u"k.mp"_qs}
        << u"Musik"_qs
        << QStringList{u"|Musik|a.MP3, b.Flac, c.ogg, d.m4a, e.aac, f.wav, g.aif, h.AIFF, i.caf"_qs};
    // Two letters (.wv) up to four; one letter or five are no audio.
    QTest::newRow("extensions of the open formats")
        << QStringList{u"a.oga"_qs, u"b.OPUS"_qs, u"c.spx"_qs, u"d.WV"_qs, u"e.ape"_qs, u"f.mpc"_qs,
                       u"g.mpp"_qs, u"h.wma"_qs, u"i.tta"_qs, u"j.m4b"_qs, u"k.mp2"_qs, u"l.aifc"_qs,
                       u"m.w"_qs, u"n.wavpk"_qs, u"o.wv.part"_qs}
        << u"Musik"_qs
        << QStringList{u"|Musik|a.oga, b.OPUS, c.spx, d.WV, e.ape, f.mpc, g.mpp, h.wma, i.tta, j.m4b, k.mp2, l.aifc"_qs};
    QTest::newRow("placeholder and its file once")
        << QStringList{u"Alb/.Song.mp3.icloud"_qs, u"Alb/Song.mp3"_qs} << u"Musik"_qs
        << QStringList{u"Alb|Alb|Alb/Song.mp3"_qs};
    QTest::newRow("placeholder alone")
        << QStringList{u".Song.mp3.icloud"_qs, u".icloud"_qs, u"..icloud"_qs, u".cover.jpg.icloud"_qs}
        << u"Musik"_qs << QStringList{u"|Musik|Song.mp3"_qs};
    QTest::newRow("dot files")
        << QStringList{u".hidden.mp3"_qs, u"._a.mp3"_qs, u"a.mp3"_qs} << u"Musik"_qs
        << QStringList{u"|Musik|a.mp3"_qs};
    QTest::newRow("numbers by value")
        << QStringList{u"Track 10/a.mp3"_qs, u"Track 2/a.mp3"_qs, u"x/Song 10.mp3"_qs, u"x/Song 9.mp3"_qs}
        << u"Musik"_qs
        << QStringList{u"Track 2|Track 2|Track 2/a.mp3"_qs, u"Track 10|Track 10|Track 10/a.mp3"_qs,
                       u"x|x|x/Song 9.mp3, x/Song 10.mp3"_qs};
    QTest::newRow("nested files belong to the first level")
        << QStringList{u"A/CD 2/t1.mp3"_qs, u"A/CD 1/t1.mp3"_qs, u"A/CD 1/.inner/t.mp3"_qs,
                       u"A/CD 1/Bonus/Live/t.mp3"_qs, u"A/z.mp3"_qs, u"A/Jingles/j.mp3"_qs}
        << u"Musik"_qs
        << QStringList{u"A|A|A/CD 1/.inner/t.mp3, A/CD 1/Bonus/Live/t.mp3, A/CD 1/t1.mp3, A/CD 2/t1.mp3, "
                       u"A/Jingles/j.mp3, A/z.mp3"_qs};
    QTest::newRow("umlauts and case")
        << QStringList{u"Ärzte/a.mp3"_qs, u"abba/a.mp3"_qs, u"Beatles/a.mp3"_qs, u"Zappa/a.mp3"_qs}
        << u"Musik"_qs
        << QStringList{u"abba|abba|abba/a.mp3"_qs, u"Ärzte|Ärzte|Ärzte/a.mp3"_qs,
                       u"Beatles|Beatles|Beatles/a.mp3"_qs, u"Zappa|Zappa|Zappa/a.mp3"_qs};
    QTest::newRow("folders named like the synthetic ids")
        << QStringList{u"*/a.mp3"_qs, u"+/b.mp3"_qs} << u"Musik"_qs
        << QStringList{u"*|*|*/a.mp3"_qs, u"+|+|+/b.mp3"_qs};
    QTest::newRow("empty root") << QStringList{} << u"Musik"_qs << QStringList{};
}

void TestLesen::listen()
{
    QFETCH(QStringList, eintraege);
    QFETCH(QString, wurzel);
    QFETCH(QStringList, erwartet);
    Baum baum(eintraege, wurzel);
    QCOMPARE(beschreibe(baum, Bibliothek::lies(baum.wurzel())), erwartet);
    // A trailing slash on the root changes nothing.
    QCOMPARE(beschreibe(baum, Bibliothek::lies(baum.wurzel() + u'/')), erwartet);
}

void TestLesen::titelEinesOrdners()
{
    Baum baum({u"a.mp3"_qs, u"Sub/b.mp3"_qs, u"Sub/Deeper/c.mp3"_qs});
    QCOMPARE(baum.relativ(Bibliothek::titel(baum.wurzel(), false)), QStringList{u"a.mp3"_qs});
    QCOMPARE(baum.relativ(Bibliothek::titel(baum.wurzel(), true)),
             (QStringList{u"a.mp3"_qs, u"Sub/b.mp3"_qs, u"Sub/Deeper/c.mp3"_qs}));
    // Paths are absolute and name existing files.
    for (const QString& t : Bibliothek::titel(baum.wurzel(), true))
        QVERIFY2(QFileInfo(t).isAbsolute() && QFileInfo::exists(t), qPrintable(t));
    // Below one folder, a link up to the folder above it is not followed.
    QVERIFY(QFile::link(u".."_qs, baum.pfad(u"Sub/Deeper/hoch"_qs)));
    QVERIFY(QFile::link(u"../.."_qs, baum.pfad(u"Sub/Deeper/hoeher"_qs)));
    QCOMPARE(baum.relativ(Bibliothek::titel(baum.pfad(u"Sub"_qs), true)),
             (QStringList{u"Sub/b.mp3"_qs, u"Sub/Deeper/c.mp3"_qs}));
}

void TestLesen::wurzelDieEsNichtGibt_data()
{
    QTest::addColumn<QString>("wurzel");
    QTest::newRow("missing") << u"/gibt/es/nicht"_qs;
    QTest::newRow("empty") << QString();
    QTest::newRow("plain file") << u"DATEI"_qs;
}

void TestLesen::wurzelDieEsNichtGibt()
{
    QFETCH(QString, wurzel);
    Baum baum({u"datei.mp3"_qs});
    if (wurzel == u"DATEI"_qs)
        wurzel = baum.pfad(u"datei.mp3"_qs);
    QVERIFY(Bibliothek::lies(wurzel).isEmpty());
    QVERIFY(Bibliothek::titel(wurzel, true).isEmpty());
}

void TestLesen::unlesbarerOrdner()
{
    Baum baum({u"A/a.mp3"_qs, u"B/b.mp3"_qs, u"B/Tief/t.mp3"_qs, u"C/c.mp3"_qs});
    QVERIFY(::chmod(QFile::encodeName(baum.pfad(u"B"_qs)).constData(), 0) == 0);
    QVERIFY(::chmod(QFile::encodeName(baum.pfad(u"C"_qs)).constData(), 0300) == 0);
    QList<Ordner> listen;
    {
        OhneRootLeserecht ohne;
        const int probe = ::open(QFile::encodeName(baum.pfad(u"B"_qs)).constData(), O_RDONLY | O_DIRECTORY);
        if (probe >= 0) {
            ::close(probe);
            QSKIP("this process reads folders without read permission");
        }
        listen = Bibliothek::lies(baum.wurzel());
    }
    ::chmod(QFile::encodeName(baum.pfad(u"B"_qs)).constData(), 0700);
    ::chmod(QFile::encodeName(baum.pfad(u"C"_qs)).constData(), 0700);
    QCOMPARE(beschreibe(baum, listen), QStringList{u"A|A|A/a.mp3"_qs});

    // An unreadable root gives no lists at all.
    QVERIFY(::chmod(QFile::encodeName(baum.wurzel()).constData(), 0) == 0);
    {
        OhneRootLeserecht ohne;
        listen = Bibliothek::lies(baum.wurzel());
    }
    ::chmod(QFile::encodeName(baum.wurzel()).constData(), 0700);
    QVERIFY(listen.isEmpty());
}

void TestLesen::verknuepfungen()
{
    Baum baum({u"A/a.mp3"_qs});
    QTemporaryDir woanders;
    QDir().mkpath(woanders.path() + u"/Extern"_qs);
    QFile(woanders.path() + u"/Extern/e.mp3"_qs).open(QIODevice::WriteOnly);
    QFile(woanders.path() + u"/einzeln.mp3"_qs).open(QIODevice::WriteOnly);
    // A folder linked in from elsewhere is a list; a linked file is a title.
    QVERIFY(QFile::link(woanders.path() + u"/Extern"_qs, baum.pfad(u"Verlinkt"_qs)));
    QVERIFY(QFile::link(woanders.path() + u"/einzeln.mp3"_qs, baum.pfad(u"A/link.mp3"_qs)));
    // A dangling link is no title; a link to a parent folder does not make the read go round.
    QVERIFY(QFile::link(baum.pfad(u"fehlt.mp3"_qs), baum.pfad(u"A/kaputt.mp3"_qs)));
    QVERIFY(QFile::link(baum.pfad(u"A"_qs), baum.pfad(u"A/schleife"_qs)));
    QVERIFY(QFile::link(baum.wurzel(), baum.pfad(u"A/zurWurzel"_qs)));
    QVERIFY(QFile::link(u".."_qs, baum.pfad(u"A/hoch"_qs)));

    // The list of A holds its own files once each; the links back up are not followed.
    QCOMPARE(beschreibe(baum, Bibliothek::lies(baum.wurzel())),
             (QStringList{u"A|A|A/a.mp3, A/link.mp3"_qs, u"Verlinkt|Verlinkt|Verlinkt/e.mp3"_qs}));
}

void TestLesen::verknuepfungenInDieBibliothek_data()
{
    // Entries below the root as for Baum, and links "name -> target" (symbolic) or "name => target"
    // (a second name of the file). In targets, AUSSEN stands for a folder outside the music folder
    // that holds Platte/e.mp3 and Platte/f.flac.
    QTest::addColumn<QStringList>("eintraege");
    QTest::addColumn<QStringList>("links");
    // The lists as the library shows them, "Alle Titel" first.
    QTest::addColumn<QStringList>("erwartet");

    const QStringList ab{u"A/a.mp3"_qs, u"B/b.mp3"_qs};
    const QString alleAb = u"*|Alle Titel|A/a.mp3, B/b.mp3"_qs;
    const QStringList nurAb{alleAb, u"A|A|A/a.mp3"_qs, u"B|B|B/b.mp3"_qs};

    QTest::newRow("a list links to the music folder") << ab << QStringList{u"A/schleife -> .."_qs} << nurAb;
    QTest::newRow("a sub-subfolder links two levels up")
        << QStringList{u"A/a.mp3"_qs, u"B/b.mp3"_qs, u"C/sub/c.mp3"_qs} << QStringList{u"C/sub/hoch -> ../.."_qs}
        << QStringList{u"*|Alle Titel|A/a.mp3, B/b.mp3, C/sub/c.mp3"_qs, u"A|A|A/a.mp3"_qs, u"B|B|B/b.mp3"_qs,
                       u"C|C|C/sub/c.mp3"_qs};
    QTest::newRow("a list links to its own folder")
        << QStringList{u"A/a.mp3"_qs, u"A/sub/s.mp3"_qs, u"B/b.mp3"_qs}
        << QStringList{u"A/selbst -> ."_qs, u"A/sub/zurueck -> .."_qs}
        << QStringList{u"*|Alle Titel|A/a.mp3, A/sub/s.mp3, B/b.mp3"_qs, u"A|A|A/a.mp3, A/sub/s.mp3"_qs,
                       u"B|B|B/b.mp3"_qs};
    // The music folder is Platte/Musik in the temporary folder: its parent holds a neighbour.
    QTest::newRow("links to the folders above the music folder")
        << QStringList{u"A/a.mp3"_qs, u"B/b.mp3"_qs, u"../Nachbar/n.mp3"_qs}
        << QStringList{u"A/oben -> ../.."_qs, u"B/ganzOben -> ../../.."_qs} << nurAb;
    QTest::newRow("a link to the root of the file system") << ab << QStringList{u"A/wurzel -> /"_qs} << nurAb;
    QTest::newRow("a first-level link to the music folder or above")
        << ab << QStringList{u"Schleife -> ."_qs, u"Oben -> .."_qs} << nurAb;
    QTest::newRow("a link to a folder elsewhere is followed")
        << ab << QStringList{u"A/extern -> AUSSEN/Platte"_qs}
        << QStringList{u"*|Alle Titel|A/a.mp3, A/extern/e.mp3, A/extern/f.flac, B/b.mp3"_qs,
                       u"A|A|A/a.mp3, A/extern/e.mp3, A/extern/f.flac"_qs, u"B|B|B/b.mp3"_qs};
    QTest::newRow("a folder elsewhere linking back is not followed back")
        << ab << QStringList{u"A/extern -> AUSSEN/Platte"_qs, u"AUSSEN/Platte/heim -> MUSIK"_qs}
        << QStringList{u"*|Alle Titel|A/a.mp3, A/extern/e.mp3, A/extern/f.flac, B/b.mp3"_qs,
                       u"A|A|A/a.mp3, A/extern/e.mp3, A/extern/f.flac"_qs, u"B|B|B/b.mp3"_qs};
    QTest::newRow("two lists link the same folder elsewhere")
        << ab << QStringList{u"A/extern -> AUSSEN/Platte"_qs, u"B/auch -> AUSSEN/Platte"_qs}
        << QStringList{u"*|Alle Titel|A/a.mp3, A/extern/e.mp3, A/extern/f.flac, B/b.mp3"_qs,
                       u"A|A|A/a.mp3, A/extern/e.mp3, A/extern/f.flac"_qs,
                       u"B|B|B/auch/e.mp3, B/auch/f.flac, B/b.mp3"_qs};
    QTest::newRow("a list links to a sibling list")
        << ab << QStringList{u"B/zuA -> ../A"_qs}
        << QStringList{alleAb, u"A|A|A/a.mp3"_qs, u"B|B|B/b.mp3, B/zuA/a.mp3"_qs};
    QTest::newRow("a first-level link to a list")
        << ab << QStringList{u"Wie A -> A"_qs}
        << QStringList{alleAb, u"A|A|A/a.mp3"_qs, u"B|B|B/b.mp3"_qs, u"Wie A|Wie A|Wie A/a.mp3"_qs};
    QTest::newRow("a file link beside its target")
        << ab << QStringList{u"A/kopie.mp3 -> a.mp3"_qs, u"B/auch a.mp3 -> ../A/a.mp3"_qs}
        << QStringList{alleAb, u"A|A|A/a.mp3, A/kopie.mp3"_qs, u"B|B|B/auch a.mp3, B/b.mp3"_qs};
    QTest::newRow("a second name of a file") << ab << QStringList{u"B/zweit.mp3 => A/a.mp3"_qs}
                                             << QStringList{alleAb, u"A|A|A/a.mp3"_qs, u"B|B|B/b.mp3, B/zweit.mp3"_qs};
    QTest::newRow("dangling links")
        << ab << QStringList{u"A/weg.mp3 -> fehlt.mp3"_qs, u"A/wegOrdner -> fehlt"_qs, u"Weg -> fehlt"_qs} << nurAb;
}

// A link in the music folder that leads back into it or above it is not followed, so that no list
// holds the library again; links to folders elsewhere are. "Alle Titel" holds each file once.
void TestLesen::verknuepfungenInDieBibliothek()
{
    QFETCH(QStringList, eintraege);
    QFETCH(QStringList, links);
    QFETCH(QStringList, erwartet);

    Baum baum(eintraege, u"Platte/Musik"_qs);
    QTemporaryDir aussen;
    Baum::legeIn(aussen.path(), {u"Platte/e.mp3"_qs, u"Platte/f.flac"_qs});
    const auto einsetzen = [&](QString pfad) {
        return pfad.replace(u"AUSSEN"_qs, aussen.path()).replace(u"MUSIK"_qs, baum.wurzel());
    };
    for (const QString& l : links) {
        const bool hart = l.contains(u" => "_qs);
        const QStringList teile = l.split(hart ? u" => "_qs : u" -> "_qs);
        QString name = einsetzen(teile.at(0));
        if (!QDir::isAbsolutePath(name))
            name = baum.pfad(name);
        const QByteArray ziel = QFile::encodeName(hart ? baum.pfad(teile.at(1)) : einsetzen(teile.at(1)));
        const int r = hart ? ::link(ziel.constData(), QFile::encodeName(name).constData())
                           : ::symlink(ziel.constData(), QFile::encodeName(name).constData());
        QVERIFY2(r == 0, qPrintable(l));
    }

    QSettings(Einstellungen::organisation, Einstellungen::anwendung).clear();
    Bibliothek b;
    qputenv("KLANGOR_TESTORDNER", baum.wurzel().toUtf8());
    b.start();
    QTRY_VERIFY(!b.liest());
    qunsetenv("KLANGOR_TESTORDNER");
    QCOMPARE(beschreibe(baum, b.ordner()), erwartet);
    // The read on its own gives the same lists.
    QCOMPARE(beschreibe(baum, Bibliothek::lies(baum.wurzel())), erwartet.mid(1));
}

void TestLesen::keineDateienAusserDateien()
{
    Baum baum({u"A/a.mp3"_qs, u"A/ordner.mp3/"_qs});
    // A pipe would block whoever opens it; it is no title.
    QVERIFY(::mkfifo(QFile::encodeName(baum.pfad(u"A/pipe.mp3"_qs)).constData(), 0600) == 0);
    QCOMPARE(beschreibe(baum, Bibliothek::lies(baum.wurzel())), QStringList{u"A|A|A/a.mp3"_qs});
}

void TestLesen::namenDieKeinUtf8Sind_data()
{
    QTest::addColumn<QByteArray>("relativ"); // a file below the root, as bytes
    QTest::addColumn<QString>("liste");      // the list's name as shown
    QTest::addColumn<QString>("gezeigt");    // the file's name as shown

    QTest::newRow("Latin-1 file name") << QByteArray("A/Caf\xe9.mp3") << u"A"_qs << u"Caf\uFFFD.mp3"_qs;
    QTest::newRow("an encoded surrogate") << QByteArray("A/\xed\xa0\x80 cesu.mp3") << u"A"_qs
                                          << u"\uFFFD\uFFFD\uFFFD cesu.mp3"_qs;
    QTest::newRow("an overlong form") << QByteArray("A/lang \xc0\xaf.mp3") << u"A"_qs << u"lang \uFFFD\uFFFD.mp3"_qs;
    QTest::newRow("a Latin-1 folder inside a list") << QByteArray("A/Ordner \xfc/drin.mp3") << u"A"_qs
                                                    << u"drin.mp3"_qs;
    QTest::newRow("a Latin-1 list") << QByteArray("Gr\xf6\xdf" "e/t.mp3") << u"Gr\uFFFD\uFFFDe"_qs << u"t.mp3"_qs;
    QTest::newRow("a Latin-1 file in the root") << QByteArray("Alt \xe4.mp3") << u"Musik"_qs << u"Alt \uFFFD.mp3"_qs;
}

// Names from an old collection that are no UTF-8 are listed like any other: shown with the
// replacement character where a byte cannot be read, and each title's path leads back to the exact
// bytes of its file.
void TestLesen::namenDieKeinUtf8Sind()
{
    QFETCH(QByteArray, relativ);
    QFETCH(QString, liste);
    QFETCH(QString, gezeigt);

    Baum baum({u"Z/gut.mp3"_qs});
    const QByteArray datei = Dateinamen::bytes(baum.wurzel()) + '/' + relativ;
    const QByteArray ordner = datei.first(datei.lastIndexOf('/'));
    std::filesystem::create_directories(ordner.toStdString());
    const int fd = ::open(datei.constData(), O_CREAT | O_WRONLY, 0600);
    QVERIFY(fd >= 0);
    ::close(fd);

    const QList<Ordner> listen = Bibliothek::lies(baum.wurzel());
    std::optional<Ordner> gefunden;
    for (const Ordner& o : listen) {
        if (o.name == liste)
            gefunden = o;
    }
    QVERIFY2(gefunden, qPrintable(beschreibe(baum, listen).join(u" / "_qs)));
    QCOMPARE(gefunden->titel.size(), 1);
    const QString t = gefunden->titel.constFirst();
    QCOMPARE(Dateinamen::bytes(t), datei);
    QCOMPARE(::access(Dateinamen::bytes(t).constData(), R_OK), 0);
    QCOMPARE(Dateinamen::lesbar(QFileInfo(t).fileName()), gezeigt);
    // A list's id is its folder's name as it is on disk: it leads back to the folder.
    if (gefunden->id != OrdnerId::wurzel)
        QVERIFY(Dateinamen::istOrdner(QString(baum.wurzel() + u'/' + gefunden->id)));
    // The list of good names is there as before.
    QVERIFY(beschreibe(baum, listen).contains(u"Z|Z|Z/gut.mp3"_qs));
}

void TestLesen::liestNurUndSchreibtNichts()
{
    Baum baum({u"A/a.mp3"_qs, u"B/b.flac"_qs, u".Song.mp3.icloud"_qs, u"Jingles/j.mp3"_qs});
    auto abbild = [&] {
        QStringList zeilen;
        QDirIterator it(baum.wurzel(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            const QFileInfo i = it.fileInfo();
            zeilen.append(i.filePath() + u' ' + QString::number(i.size()) + u' '
                          + QString::number(i.lastModified().toMSecsSinceEpoch()) + u' '
                          + QString::number(i.permissions()));
        }
        zeilen.sort();
        return zeilen;
    };
    const QStringList vorher = abbild();
    for (int i = 0; i < 3; ++i)
        Bibliothek::lies(baum.wurzel());
    QCOMPARE(abbild(), vorher);
}

KLANGOR_TEST_MAIN(QCoreApplication, TestLesen)
#include "tst_lesen.moc"
