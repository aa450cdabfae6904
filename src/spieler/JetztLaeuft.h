#pragma once

// What the desktop knows about the current title, and the commands it sends back. The player fills
// the now-playing information and answers the commands; the desktop's side (MPRIS) reads the one and
// delivers the other. Both live on the GUI thread.

#include <QImage>
#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <optional>

// The now-playing information of the current title.
struct JetztInfo
{
    QString titel;
    QString interpret;
    QString album;         // the open list's name, or empty
    double position = 0.0; // seconds, as of the moment of publishing
    double rate = 0.0;     // 1.0 while sound is coming out, else 0.0
    double dauer = 0.0;    // seconds; 0: unknown (not published)
    QImage bild;           // artwork; null: none
    bool geladen = false;  // the title is loaded or loading: it stands paused, not stopped
    QString liedtext;      // the lyrics as text, a line each; empty: none

    bool operator==(const JetztInfo& o) const
    {
        return titel == o.titel && interpret == o.interpret && album == o.album && position == o.position
            && rate == o.rate && geladen == o.geladen && dauer == o.dauer && bild.cacheKey() == o.bild.cacheKey()
            && liedtext == o.liedtext;
    }
};

// The now-playing information of the process. None: nothing is current, the desktop hides the player.
class JetztZentrale : public QObject
{
    Q_OBJECT

public:
    static JetztZentrale& shared();
    explicit JetztZentrale(QObject* parent = nullptr) : QObject(parent) {}

    const std::optional<JetztInfo>& info() const { return m_info; }
    void setze(const std::optional<JetztInfo>& info);

signals:
    // After every publishing, also when nothing changed (the position is newly stamped).
    void veroeffentlicht();

private:
    std::optional<JetztInfo> m_info;
};

// The commands the desktop sends; one handler per command.
class Fernbedienung
{
public:
    enum class Befehl { spielen, pausieren, umschalten, naechster, voriger, position, anzahl };
    enum class Status { erfolg = 0, fehlgeschlagen = 200 };
    // `position` in seconds: only the position command carries one.
    using Handler = std::function<Status(std::optional<double> position)>;

    static Fernbedienung& shared();

    void setze(Befehl befehl, Handler handler);
    // Runs the command's handler; without one the command failed.
    Status ausfuehren(Befehl befehl, std::optional<double> position = std::nullopt) const;

private:
    std::array<Handler, std::size_t(Befehl::anzahl)> m_handler;
};
