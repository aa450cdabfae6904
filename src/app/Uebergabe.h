#pragma once

// Files handed to the program from outside: paths or file:// URLs on the command line, a client's
// request over the session bus, files dropped onto the window. Each one becomes a foreign title
// (unless the library has it already) and starts playing in its list.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class Bibliothek;
class Spieler;

class Uebergabe : public QObject
{
    Q_OBJECT

public:
    static Uebergabe& shared();
    // none: the shared library and player.
    explicit Uebergabe(Bibliothek* bibliothek = nullptr, Spieler* spieler = nullptr, QObject* parent = nullptr);

    // Takes the locations in order; the first one the library accepts starts playing. Returns
    // whether one plays. Locations that are no file to play on this machine change nothing and are
    // refused with a line on stderr.
    bool nimm(const QList<QUrl>& orte);

    // The path a location names when it can be played as a foreign title: a file: URL of this
    // machine naming an existing, readable regular file with an accepted extension. Otherwise none,
    // and `grund` (when given) says why, in a few German words.
    static std::optional<QString> pfadAus(const QUrl& ort, QString* grund = nullptr);
    // One line on stderr: the location and why it was not taken.
    static void meldeAbgelehnt(const QUrl& ort, const QString& grund);

    // Command-line arguments as locations: URLs as they stand, paths made absolute against
    // `arbeitsordner`.
    static QList<QUrl> orteAus(const QStringList& argumente, const QString& arbeitsordner);

signals:
    // A file location arrived (also one the library could not take); a settings sheet closes.
    void angekommen();

private:
    Bibliothek& m_bibliothek;
    Spieler& m_spieler;
};
