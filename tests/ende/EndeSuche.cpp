// The step on finding a title by typing: a query typed into the window on X11 plays its hit in its
// own list, and the hit is heard.

#include "EndeTest.h"

namespace {

// Runs xdotool with these arguments; its error text when it fails.
QString xdotool(const QStringList& argumente, QString* ausgabe = nullptr)
{
    QProcess p;
    Kind::einrichten(p);
    p.start(u"xdotool"_qs, argumente);
    if (!p.waitForFinished(10000)) {
        Kind::beende(p);
        return u"xdotool "_qs + argumente.join(u' ') + u" did not end"_qs;
    }
    if (ausgabe)
        *ausgabe = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return u"xdotool "_qs + argumente.join(u' ') + u": "_qs + QString::fromUtf8(p.readAllStandardError());
    return QString();
}

} // namespace

void TestEnde::sucheFindetUndSpielt()
{
    KLANGOR_LAEUFT();
    if (Programm::aufWayland())
        QSKIP("typing into the window needs X11 (xdotool)");
    const QString koeln = u"Grüße aus Köln"_qs;
    if (m_fern.titel() == koeln) {
        PLAYERCTL(weg, u"next"_qs);
        WARTE(m_fern.titel() != koeln, 5000, "another title than the one searched for");
    }
    PLAYERCTL(pause, u"pause"_qs);
    WARTE(m_fern.status() == u"Paused"_qs, 3000, "playerctl pause");
    QVERIFY2(m_aufnahme.warteAufStille(stilleSchwelle, 3000), "silence before the search");

    QString fenster;
    QVERIFY2(QTest::qWaitFor([&] { return xdotool({u"search"_qs, u"--name"_qs, u"^Klangor$"_qs}, &fenster).isEmpty()
                                         && !fenster.isEmpty(); }, 5000),
             "the window is on the screen");
    fenster = fenster.section(u'\n', 0, 0);
    QString fehler = xdotool({u"windowfocus"_qs, u"--sync"_qs, fenster});
    QVERIFY2(fehler.isEmpty(), qPrintable(fehler));
    // Case, diacritics and "ß" do not count, nor the order of the words: the title is "Grüße aus
    // Köln", its file "01 Köln.m4a" in "Beta Formate".
    fehler = xdotool({u"type"_qs, u"--delay"_qs, u"60"_qs, u"koln GRUSSE"_qs});
    QVERIFY2(fehler.isEmpty(), qPrintable(fehler));
    // The hits come from a helper thread: Enter before them plays nothing and is pressed again.
    QVERIFY2(QTest::qWaitFor([&] {
                 if (!xdotool({u"key"_qs, u"Return"_qs}).isEmpty())
                     return false;
                 return QTest::qWaitFor([&] { return m_fern.titel() == koeln; }, 1000);
             }, 8000),
             qPrintable(u"Enter on the search's hit plays it; now "_qs + m_fern.zustand()));
    WARTE(m_fern.album() == listeBeta && m_fern.status() == u"Playing"_qs, 5000,
          "the hit plays in its own list");
    QVERIFY2(m_aufnahme.warteAufKlang(klangSchwelle, 4000), "the hit sounds");
}
