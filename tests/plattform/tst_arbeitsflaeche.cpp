// The area without panels under sway: the margins read from its IPC answers, and the exchange with
// a socket that answers as sway does, answers garbage or does not answer at all.

#include "plattform/Arbeitsflaeche.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using Arbeitsflaeche::Raender;

Q_DECLARE_METATYPE(Raender)

namespace {

const QByteArray eineAusgabe =
    R"([{"name":"HEADLESS-1","active":true,"rect":{"x":0,"y":0,"width":1920,"height":1200}}])";
const QByteArray zweiAusgaben =
    R"([{"name":"DP-1","active":true,"rect":{"x":0,"y":0,"width":1920,"height":1200}},
        {"name":"HDMI-1","active":true,"rect":{"x":1920,"y":0,"width":1280,"height":1024}},
        {"name":"HDMI-2","active":false,"rect":{"x":0,"y":0,"width":0,"height":0}}])";
// A bar of 28 pixels on top, as waybar's.
const QByteArray obenLeiste =
    R"([{"name":"1","output":"HEADLESS-1","visible":true,"rect":{"x":0,"y":28,"width":1920,"height":1172}}])";
const QByteArray zweiFlaechen =
    R"([{"name":"1","output":"DP-1","visible":false,"rect":{"x":0,"y":0,"width":1920,"height":1200}},
        {"name":"2","output":"DP-1","visible":true,"rect":{"x":40,"y":0,"width":1880,"height":1170}},
        {"name":"3","output":"HDMI-1","visible":true,"rect":{"x":1920,"y":30,"width":1280,"height":994}}])";

// One sway answer: the header of the i3 protocol and the payload.
QByteArray antwort(quint32 art, const QByteArray& nutzlast)
{
    QByteArray a("i3-ipc");
    const quint32 laenge = quint32(nutzlast.size());
    a.append(reinterpret_cast<const char*>(&laenge), 4);
    a.append(reinterpret_cast<const char*>(&art), 4);
    return a + nutzlast;
}

// A socket at `pfad` that takes one connection and writes `was` after each request it reads (or
// nothing at all when `was` is empty, holding the connection until the client gives up).
class Gegenstelle
{
public:
    Gegenstelle(const QString& pfad, QList<QByteArray> was) : m_was(std::move(was))
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un adresse{};
        adresse.sun_family = AF_UNIX;
        const QByteArray p = QFile::encodeName(pfad);
        std::memcpy(adresse.sun_path, p.constData(), size_t(p.size()));
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse);
        ::listen(m_fd, 1);
        m_faden = std::thread([this] {
            const int c = ::accept(m_fd, nullptr, nullptr);
            if (c < 0)
                return;
            char kopf[14];
            for (const QByteArray& teil : m_was) {
                if (::recv(c, kopf, sizeof kopf, MSG_WAITALL) != sizeof kopf)
                    break;
                ::send(c, teil.constData(), size_t(teil.size()), MSG_NOSIGNAL);
            }
            // Held open until the client closes it.
            while (::recv(c, kopf, sizeof kopf, 0) > 0) {
            }
            ::close(c);
        });
    }
    ~Gegenstelle()
    {
        ::shutdown(m_fd, SHUT_RDWR);
        m_faden.join();
        ::close(m_fd);
    }

private:
    QList<QByteArray> m_was;
    int m_fd = -1;
    std::thread m_faden;
};

} // namespace

class TestArbeitsflaeche : public QObject
{
    Q_OBJECT

private slots:
    void raender_data()
    {
        QTest::addColumn<QByteArray>("ausgaben");
        QTest::addColumn<QByteArray>("flaechen");
        QTest::addColumn<QString>("ausgabe");
        QTest::addColumn<bool>("da");
        QTest::addColumn<Raender>("raender");
        QTest::addColumn<QSize>("groesse");

        QTest::newRow("bar on top") << eineAusgabe << obenLeiste << u"HEADLESS-1"_qs << true << Raender{0, 28, 0, 0}
                                    << QSize(1920, 1200);
        QTest::newRow("single output under another name")
            << eineAusgabe << obenLeiste << u"Virtual-1"_qs << true << Raender{0, 28, 0, 0} << QSize(1920, 1200);
        QTest::newRow("the visible workspace of the first of two")
            << zweiAusgaben << zweiFlaechen << u"DP-1"_qs << true << Raender{40, 0, 0, 30} << QSize(1920, 1200);
        QTest::newRow("second output, placed right of the first")
            << zweiAusgaben << zweiFlaechen << u"HDMI-1"_qs << true << Raender{0, 30, 0, 0} << QSize(1280, 1024);
        QTest::newRow("unknown name among two") << zweiAusgaben << zweiFlaechen << u"X"_qs << false << Raender{} << QSize();
        QTest::newRow("no workspace shown") << eineAusgabe << QByteArray("[]") << u""_qs << false << Raender{} << QSize();
        QTest::newRow("garbage") << QByteArray("\x01\xff{") << obenLeiste << u""_qs << false << Raender{} << QSize();
        QTest::newRow("rect not numbers")
            << QByteArray(R"([{"name":"A","rect":{"x":"0","y":0,"width":10,"height":10}}])") << obenLeiste << u"A"_qs
            << false << Raender{} << QSize();
        QTest::newRow("workspace outside its output")
            << eineAusgabe
            << QByteArray(R"([{"output":"HEADLESS-1","visible":true,"rect":{"x":0,"y":28,"width":1920,"height":1200}}])")
            << u""_qs << false << Raender{} << QSize();
        QTest::newRow("margins taking most of the output")
            << eineAusgabe
            << QByteArray(R"([{"output":"HEADLESS-1","visible":true,"rect":{"x":0,"y":900,"width":1920,"height":300}}])")
            << u""_qs << false << Raender{} << QSize();
    }

    void raender()
    {
        QFETCH(QByteArray, ausgaben);
        QFETCH(QByteArray, flaechen);
        QFETCH(QString, ausgabe);
        QFETCH(bool, da);
        QSize groesse;
        const auto r = Arbeitsflaeche::raenderAus(ausgaben, flaechen, ausgabe, &groesse);
        QCOMPARE(r.has_value(), da);
        if (da) {
            QFETCH(Raender, raender);
            QCOMPARE(*r, raender);
            QTEST(groesse, "groesse");
        }
    }

    // The margins are in the compositor's pixels; the program's may be larger (a scale factor).
    void abzueglich()
    {
        QCOMPARE(Arbeitsflaeche::abzueglich(QRect(0, 0, 1920, 1200), {0, 28, 0, 0}, QSize(1920, 1200)),
                 QRect(0, 28, 1920, 1172));
        QCOMPARE(Arbeitsflaeche::abzueglich(QRect(0, 0, 960, 600), {0, 28, 0, 0}, QSize(1920, 1200)),
                 QRect(0, 14, 960, 586));
        // Rounded outwards: 27 compositor pixels are 13.5 of ours, so 14 are taken.
        QCOMPARE(Arbeitsflaeche::abzueglich(QRect(0, 0, 960, 600), {10, 27, 0, 0}, QSize(1920, 1200)),
                 QRect(5, 14, 955, 586));
        QCOMPARE(Arbeitsflaeche::abzueglich(QRect(0, 0, 960, 600), {0, 28, 0, 0}, QSize()), QRect(0, 0, 960, 600));
    }

    void frageSway_data()
    {
        QTest::addColumn<QList<QByteArray>>("antworten");
        QTest::addColumn<bool>("da");

        QTest::newRow("as sway answers") << QList<QByteArray>{antwort(3, eineAusgabe), antwort(1, obenLeiste)} << true;
        QTest::newRow("answer of another type") << QList<QByteArray>{antwort(1, eineAusgabe), antwort(1, obenLeiste)}
                                                << false;
        QTest::newRow("no magic") << QList<QByteArray>{QByteArray("xxxxxxxxxxxxxxxxxxxxxxxxxxxxx")} << false;
        QByteArray riesig = antwort(3, {});
        const quint32 laenge = 0xfffffff0u;
        std::memcpy(riesig.data() + 6, &laenge, 4);
        QTest::newRow("claims a huge answer") << QList<QByteArray>{riesig} << false;
        QTest::newRow("answer cut short") << QList<QByteArray>{antwort(3, eineAusgabe).left(30)} << false;
        QTest::newRow("silent") << QList<QByteArray>{} << false;
    }

    void frageSway()
    {
        QFETCH(QList<QByteArray>, antworten);
        QTemporaryDir dir;
        const QString pfad = dir.filePath(u"sway-ipc.sock"_qs);
        Gegenstelle gegenstelle(pfad, antworten);
        const auto r = Arbeitsflaeche::frageSway(pfad, u"HEADLESS-1"_qs, 200);
        QTEST(r.has_value(), "da");
        if (r)
            QCOMPARE(*r, (Raender{0, 28, 0, 0}));
    }

    void keinSway()
    {
        QTemporaryDir dir;
        QVERIFY(!Arbeitsflaeche::frageSway(dir.filePath(u"fehlt"_qs), {}, 200));
    }
};

QTEST_GUILESS_MAIN(TestArbeitsflaeche)
#include "tst_arbeitsflaeche.moc"
