#include "Musikordner.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cmath>
#include <numbers>

namespace {

void le32(QByteArray& b, quint32 wert)
{
    char roh[4];
    qToLittleEndian(wert, roh);
    b.append(roh, 4);
}

void le16(QByteArray& b, quint16 wert)
{
    char roh[2];
    qToLittleEndian(wert, roh);
    b.append(roh, 2);
}

// A RIFF chunk: id, size, content, and a pad byte to an even size.
void stueck(QByteArray& b, const char* id, const QByteArray& inhalt)
{
    b.append(id, 4);
    le32(b, quint32(inhalt.size()));
    b.append(inhalt);
    if (inhalt.size() % 2)
        b.append('\0');
}

} // namespace

namespace Musikordner {

QByteArray sinusWav(double sekunden, double hz, double amplitude, const QByteArray& titel,
                    const QByteArray& interpret, qint64 abFrame)
{
    return toeneWav({{sekunden, hz}}, amplitude, titel, interpret, abFrame);
}

QByteArray toeneWav(const QList<std::pair<double, double>>& toene, double amplitude, const QByteArray& titel,
                    const QByteArray& interpret, qint64 abFrame)
{
    constexpr int kanaele = 2;
    QByteArray format;
    le16(format, 1); // PCM
    le16(format, kanaele);
    le32(format, abtastrate);
    le32(format, abtastrate * kanaele * 2);
    le16(format, kanaele * 2);
    le16(format, 16);

    QByteArray info("INFO");
    if (!titel.isEmpty())
        stueck(info, "INAM", titel + '\0');
    if (!interpret.isEmpty())
        stueck(info, "IART", interpret + '\0');

    qsizetype frames = 0;
    for (const auto& [sekunden, hz] : toene)
        frames += qsizetype(std::llround(sekunden * abtastrate));
    QByteArray daten(frames * kanaele * 2, Qt::Uninitialized);
    char* z = daten.data();
    for (const auto& [sekunden, hz] : toene) {
        const qsizetype n = qsizetype(std::llround(sekunden * abtastrate));
        for (qsizetype i = 0; i < n; ++i) {
            const double w = amplitude * vollAusschlag * std::sin(2 * std::numbers::pi * hz * double(abFrame + i) / abtastrate);
            const auto probe = qint16(std::lround(w));
            for (int k = 0; k < kanaele; ++k) {
                qToLittleEndian(probe, z);
                z += 2;
            }
        }
    }

    QByteArray inhalt("WAVE");
    stueck(inhalt, "fmt ", format);
    if (info.size() > 4)
        stueck(inhalt, "LIST", info);
    stueck(inhalt, "data", daten);
    QByteArray datei;
    stueck(datei, "RIFF", inhalt);
    return datei;
}

double sinusRms(double amplitude)
{
    return amplitude * vollAusschlag / std::numbers::sqrt2;
}

bool lege(const QString& pfad, const QByteArray& inhalt)
{
    if (!QDir().mkpath(QFileInfo(pfad).path()))
        return false;
    QFile f(pfad);
    return f.open(QIODevice::WriteOnly) && f.write(inhalt) == inhalt.size();
}

QMap<QString, QByteArray> fingerabdruck(const QString& wurzel)
{
    QMap<QString, QByteArray> abdruck;
    const QDir basis(wurzel);
    QDirIterator it(wurzel, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        const QString relativ = basis.relativeFilePath(info.filePath());
        if (info.isDir() && !info.isSymLink()) {
            abdruck.insert(relativ, QByteArrayLiteral("<ordner>"));
            continue;
        }
        QFile f(info.filePath());
        QCryptographicHash h(QCryptographicHash::Sha256);
        if (!f.open(QIODevice::ReadOnly) || !h.addData(&f)) {
            abdruck.insert(relativ, QByteArrayLiteral("<nicht lesbar>"));
            continue;
        }
        abdruck.insert(relativ, h.result().toHex());
    }
    return abdruck;
}

} // namespace Musikordner
