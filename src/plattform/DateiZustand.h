#pragma once

#include <QString>

#include <optional>

// Questions about a file's cloud state: is it a cloud item, is its data here, is it being downloaded,
// and the request to download it. Linux has no cloud drive, so the standard implementation answers that
// no file is a cloud item; tests install a fake to reach the cloud paths. Implementations are called
// from any thread and must be thread-safe.
class DateiZustand
{
public:
    enum class Ladestand { aktuell, geladen, nichtGeladen };

    struct Wolkenstand
    {
        bool istWolke = false;               // the file is a cloud item
        std::optional<Ladestand> ladestand;  // none: the system reports no status
    };

    virtual ~DateiZustand() = default;

    // Cloud membership and download status, read together; none when the read fails.
    virtual std::optional<Wolkenstand> wolkenstand(const QString& pfad) const = 0;
    // Whether the item is being downloaded right now; none when the read fails.
    virtual std::optional<bool> laedtGerade(const QString& pfad) const = 0;
    // Asks for the item to be downloaded; failures are not reported.
    virtual void herunterladen(const QString& pfad) = 0;
    // The program's own cloud folder (its container), or empty when there is none.
    virtual QString wolkenOrdner() const = 0;

    // Whether the file is known to be a cloud item (false when its state cannot be read).
    bool istWolke(const QString& pfad) const;

    // The implementation in use; the Linux one unless a test installed another.
    static DateiZustand& aktiv();
    // Installs another implementation (tests); nullptr restores the standard one. Not owned.
    static void setzeAktiv(DateiZustand* zustand);
};

// The Linux file system: no cloud items, no cloud folder.
class LokalerDateiZustand final : public DateiZustand
{
public:
    std::optional<Wolkenstand> wolkenstand(const QString& pfad) const override;
    std::optional<bool> laedtGerade(const QString& pfad) const override;
    void herunterladen(const QString& pfad) override;
    QString wolkenOrdner() const override;
};
