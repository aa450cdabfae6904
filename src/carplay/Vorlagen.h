#pragma once

// The car display's template layer: the small set of templates a car's head unit draws and the
// navigation between them. A scene fills the templates; a head unit (here the head-unit window) shows
// the top one and sends the user's choices back through the handlers. Everything lives on the GUI
// thread.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

// One row of a list template. Its fields are set while the row is built, before its section goes into
// a template; the template announces changes as a whole when its sections are replaced.
class ListenEintrag : public std::enable_shared_from_this<ListenEintrag>
{
public:
    enum class Zubehoer { keins, pfeil }; // pfeil: the disclosure indicator, "opens another list"

    // Called when the user chooses the row; the row stays busy until `fertig` has been called.
    using Handler = std::function<void(ListenEintrag& eintrag, std::function<void()> fertig)>;

    explicit ListenEintrag(QString text, std::optional<QString> detail = std::nullopt)
        : m_text(std::move(text)), m_detail(std::move(detail))
    {
    }

    const QString& text() const { return m_text; }
    const std::optional<QString>& detail() const { return m_detail; }
    // What the scene put into the row to know it again later; the head unit never reads it.
    const QVariant& nutzdaten() const { return m_nutzdaten; }
    // The named symbol shown as the row's image; empty: none.
    const QString& symbol() const { return m_symbol; }
    Zubehoer zubehoer() const { return m_zubehoer; }
    bool spielt() const { return m_spielt; }
    bool beschaeftigt() const { return m_beschaeftigt; }

    void setzeNutzdaten(QVariant nutzdaten) { m_nutzdaten = std::move(nutzdaten); }
    void setzeSymbol(const QString& symbol) { m_symbol = symbol; }
    void setzeZubehoer(Zubehoer zubehoer) { m_zubehoer = zubehoer; }
    void setzeSpielt(bool spielt) { m_spielt = spielt; }
    void setzeHandler(Handler handler) { m_handler = std::move(handler); }

    // The user chose the row. Ignored while an earlier choice has not completed. The row may be
    // dropped from its template while its handler runs (the handler may rebuild the lists), so it
    // keeps itself alive until the handler returns.
    void waehle();

private:
    friend class ListenVorlage; // gives rows already shown new texts

    QString m_text;
    std::optional<QString> m_detail;
    QVariant m_nutzdaten;
    QString m_symbol;
    Zubehoer m_zubehoer = Zubehoer::keins;
    bool m_spielt = false;
    bool m_beschaeftigt = false;
    Handler m_handler;
};

using EintragZeiger = std::shared_ptr<ListenEintrag>;

// A group of rows in a list template.
struct Abschnitt
{
    QList<EintragZeiger> eintraege;
};

// Base of every template: something the interface controller can show.
class Vorlage : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    // Something the head unit draws changed.
    void geaendert();
};

using VorlageZeiger = std::shared_ptr<Vorlage>;

// A titled list of sections; with no rows it shows its empty view (the first title and subtitle
// variant that fit).
class ListenVorlage : public Vorlage
{
    Q_OBJECT

public:
    // The most rows a list template shows in the connected car; the same for every list template.
    // Scenes put at most this many rows into a template.
    static int hoechsteAnzahl();
    static void setzeHoechsteAnzahl(int anzahl);
    static constexpr int anfangsHoechstAnzahl = 100;

    explicit ListenVorlage(QString titel, QList<Abschnitt> abschnitte = {});

    const QString& titel() const { return m_titel; }
    const QList<Abschnitt>& abschnitte() const { return m_abschnitte; }
    const QStringList& leerTitel() const { return m_leerTitel; }
    const QStringList& leerUntertitel() const { return m_leerUntertitel; }
    // All rows of all sections, in order.
    QList<EintragZeiger> eintraege() const;

    void ersetzeAbschnitte(QList<Abschnitt> abschnitte);

    // New texts for a row of this template.
    struct Zeilentext
    {
        EintragZeiger eintrag;
        QString text;
        std::optional<QString> detail;
    };
    // Gives rows new texts in place: the rows, their order, their handlers and the head unit's place
    // in the list stay. Texts equal to the shown ones are skipped; one change is announced when any
    // row changed, none otherwise. Returns how many rows changed.
    qsizetype aendereTexte(const QList<Zeilentext>& texte);
    void setzeLeerTitel(const QStringList& varianten);
    void setzeLeerUntertitel(const QStringList& varianten);

private:
    QString m_titel;
    QList<Abschnitt> m_abschnitte;
    QStringList m_leerTitel;
    QStringList m_leerUntertitel;
};

// The shared now-playing screen. What plays comes from the now-playing information; this template
// holds the screen's own buttons, its switches and the shuffle and repeat indicators.
class JetztVorlage : public Vorlage
{
    Q_OBJECT

public:
    // The mode indicators in the platform's numbering.
    enum class Zufallsart { aus = 0, titel = 1 };
    enum class Wiederholart { aus = 0, eins = 1, alle = 2 };

    struct Knopf
    {
        enum class Art { zufall, wiederholen };
        Art art;
        std::function<void()> handler;
    };

    // The instance of the process.
    static JetztVorlage& shared();
    using Vorlage::Vorlage;

    const QList<Knopf>& knoepfe() const { return m_knoepfe; }
    // "Up next" opens the queue; the album/artist button opens the album or artist.
    bool naechsteAktiv() const { return m_naechsteAktiv; }
    bool albumInterpretAktiv() const { return m_albumInterpretAktiv; }
    Zufallsart zufallsart() const { return m_zufallsart; }
    Wiederholart wiederholart() const { return m_wiederholart; }

    void setzeKnoepfe(QList<Knopf> knoepfe);
    void setzeNaechsteAktiv(bool an);
    void setzeAlbumInterpretAktiv(bool an);
    void setzeModi(Zufallsart zufall, Wiederholart wiederholen);
    // Runs the handler of the first button of this kind; false when there is none.
    bool druecke(Knopf::Art art);

private:
    QList<Knopf> m_knoepfe;
    bool m_naechsteAktiv = true;
    bool m_albumInterpretAktiv = true;
    Zufallsart m_zufallsart = Zufallsart::aus;
    Wiederholart m_wiederholart = Wiederholart::aus;
};

class Schnittstelle;

// What the car's interface controller talks to: told when the car connects and disconnects.
class Szenendelegat
{
public:
    virtual ~Szenendelegat() = default;
    virtual void verbunden(Schnittstelle& schnittstelle) = 0;
    virtual void getrennt(Schnittstelle& schnittstelle) = 0;
};

// The car's template navigation: a stack of templates with a root at the bottom, and the scene it
// serves while the car is connected.
class Schnittstelle : public QObject
{
    Q_OBJECT

public:
    // One navigation step, as the head unit was asked to perform it.
    struct Schritt
    {
        enum class Art { wurzel, legen, zurueck };
        Art art;
        Vorlage* vorlage; // the template shown afterwards on top
        bool animiert;
    };

    using QObject::QObject;
    ~Schnittstelle() override;

    // Replaces the whole stack with `wurzel`.
    void setzeWurzel(VorlageZeiger wurzel, bool animiert);
    void lege(VorlageZeiger vorlage, bool animiert);
    // Pops the top template; the root stays. False when only the root (or nothing) is there.
    bool zurueck(bool animiert);

    Vorlage* oben() const;
    Vorlage* wurzel() const;
    const QList<VorlageZeiger>& stapel() const { return m_stapel; }
    const QList<Schritt>& schritte() const { return m_schritte; }

    // The car connects: the delegate sets up its templates. A delegate already connected is
    // disconnected first.
    void verbinde(Szenendelegat& delegat);
    // The car disconnects: the delegate lets go of its templates; the stack empties.
    void trenne();
    bool verbunden() const { return m_delegat != nullptr; }

signals:
    // The stack or its top changed.
    void stapelGeaendert();

private:
    void schritt(Schritt::Art art, bool animiert);

    QList<VorlageZeiger> m_stapel;
    QList<Schritt> m_schritte;
    Szenendelegat* m_delegat = nullptr;
};
