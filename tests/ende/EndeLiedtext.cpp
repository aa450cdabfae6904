// The lyrics of the title playing reach the desktop.

#include "EndeTest.h"

// The title after the broken one has an .lrc file beside it: its lines, in the order of their
// times, are the metadata's xesam:asText, as QtDBus and playerctl read it.
void TestEnde::liedtextBeiMpris()
{
    KLANGOR_LAEUFT();
    WARTE(m_fern.titel() == u"Ohne Etikett"_qs, 5000, "the title with lyrics plays");
    WARTE(m_fern.metadaten().value(u"xesam:asText"_qs).toString() == liedtextText, 3000,
          "the lyrics of the .lrc file beside the title are published as xesam:asText");
    QCOMPARE(Fernsteuerung::signatur(m_fern.metadaten().value(u"xesam:asText"_qs)), u"s"_qs);
    PLAYERCTL(text, u"metadata"_qs, u"xesam:asText"_qs);
    QVERIFY2(text.text == liedtextText, qPrintable(u"playerctl reads the lyrics: "_qs + text.beschreibung(textArgumente)));
}
