#pragma once

// Counts how often a folder itself is opened for listing (inotify: IN_OPEN on the folder), which is
// once each time the program reads its music folder. Reading files or subfolders does not count.

#include <QObject>
#include <QSocketNotifier>
#include <QString>

#include <memory>

class Lesezaehler : public QObject
{
    Q_OBJECT

public:
    explicit Lesezaehler(const QString& ordner, QObject* parent = nullptr);
    ~Lesezaehler() override;

    bool gueltig() const { return m_wache >= 0; }
    int anzahl() const { return m_anzahl; }

private:
    void lies();

    int m_fd = -1;
    int m_wache = -1;
    int m_anzahl = 0;
    std::unique_ptr<QSocketNotifier> m_melder;
};
