#pragma once

#include <QCache>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The pictures of the folders titles lie in ("cover.jpg" and the like, see
// Bibliothek::ordnerBilder), for titles that carry no artwork of their own. A title in a disc
// folder ("Album/CD1/") takes the picture of the nearest folder on its way up to its list's folder
// ("Album/cover.jpg"), never one from above the list. Answers at once from its cache, one entry per
// folder, and reads and decodes a folder's picture on the background pool the first time it is
// asked for. Every new reading of the library empties the cache, so that a
// picture added, changed or removed is seen. State lives on the GUI thread.
class Ordnerbilder : public QObject
{
    Q_OBJECT

public:
    // Pictures are decoded at most this large (the longest side, in pixels): the size of the
    // artwork published to the desktop, larger than the display ever draws it.
    static constexpr int kante = 600;
    // Decoded pictures kept, in kibibytes (a 600 × 600 picture takes about 1,400).
    static constexpr int speicherKb = 32 * 1024;

    static Ordnerbilder& shared();
    // A separate instance (tests); it empties itself on every new reading of the library, as the
    // shared one does.
    explicit Ordnerbilder(QObject* parent = nullptr);
    ~Ordnerbilder() override;

    // The picture of the folder: a null image when it has none, none while it is being read (then
    // `gelesen` follows).
    std::optional<QImage> fuer(const QString& ordner);
    // The picture for a title of the music folder `wurzel`: that of the first folder of
    // `kette(titel, wurzel)` that has one; a null image when none has; none while one of them that
    // would come first is still being read (then `gelesen` follows for it).
    std::optional<QImage> fuerTitel(const QString& titel, const QString& wurzel = {});
    // Forgets every picture; reads under way are dropped.
    void leeren();

    // Reads and decodes the first folder picture of the folder that decodes; a null image when
    // there is none. Any thread.
    static QImage lies(const QString& ordner);
    static QString ordnerVon(const QString& titel);
    // The folders whose picture may stand for the title, nearest first: its own folder, then each
    // parent up to its list's folder (the first folder below `wurzel`, or `wurzel` itself for the
    // titles lying in it). A title outside `wurzel` (or with no `wurzel`) has only its own folder.
    static QStringList kette(const QString& titel, const QString& wurzel);

signals:
    // The folder's picture was read (it may be a null image).
    void gelesen(const QString& ordner);
    // The cache was emptied: whoever shows a picture asks again.
    void geleert();

private:
    QCache<QString, QImage> m_bilder;
    QSet<QString> m_liest;
    quint64 m_lauf = 0;
};
