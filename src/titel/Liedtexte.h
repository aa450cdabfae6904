#pragma once

#include "titel/Liedtext.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The lyrics of titles, read in the background and kept for the few titles asked for last (the
// current one and the next). Where they come from, the first found wins: an .lrc file beside the
// title with the same name (the extension in any case), then the title's own tags (ID3v2 SYLT and
// USLT, Vorbis comments LYRICS and UNSYNCEDLYRICS, MP4 ©lyr, APEv2 Lyrics). The switch "liedtexte"
// of the settings turns them off: then nothing is read and every title has none. State lives on the
// GUI thread.
class Liedtexte : public QObject
{
    Q_OBJECT

public:
    static constexpr int behalten = 2; // titles kept: the current one and the next

    static Liedtexte& shared();
    // A separate instance (tests); it empties itself on every new reading of the library, as the
    // shared one does.
    explicit Liedtexte(QObject* parent = nullptr);
    ~Liedtexte() override;

    // Whether lyrics are shown (the settings' switch; on when it is not stored or unreadable).
    bool an() const { return m_an; }
    void setzeAn(bool an);

    // The title's lyrics: empty when it has none (or they are switched off), none while they are
    // being read (then `gelesen` follows).
    std::optional<Liedtext> fuer(const QString& titel);
    // Forgets every title's lyrics; reads under way are dropped.
    void leeren();

    // Reads the title's lyrics from the first source that has some. Any thread.
    static Liedtext lies(const QString& titel);
    // The .lrc file beside the title, if there is one.
    static std::optional<QString> lrcDatei(const QString& titel);
    // The lyrics in the title's own tags. Any thread.
    static Liedtext ausTags(const QString& titel);

signals:
    void gelesen(const QString& titel);
    // Switched on or off, or emptied: whoever shows lyrics asks again.
    void geaendert();

private:
    void merke(const QString& titel, const Liedtext& text);

    bool m_an = true;
    QHash<QString, Liedtext> m_texte;
    QStringList m_zuletzt; // the titles kept, the one asked for last at the end
    QSet<QString> m_liest;
    quint64 m_lauf = 0;
};
