#include "spieler/CoverDatei.h"

#include "plattform/Zustandsdatei.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace CoverDatei {

namespace {
// A file larger than this is no cover of ours.
constexpr qint64 dateiHoechstens = qint64(16) << 20;
} // namespace

bool ganzesPng(QByteArrayView daten)
{
    static constexpr char anfang[] = "\x89PNG\r\n\x1a\n";
    static constexpr char ende[] = "\0\0\0\0IEND\xae\x42\x60\x82"; // length, type and CRC of IEND
    return daten.size() > qsizetype(sizeof anfang + sizeof ende)
        && daten.startsWith(QByteArrayView(anfang, sizeof anfang - 1))
        && daten.endsWith(QByteArrayView(ende, sizeof ende - 1));
}

QString schreibe(const QImage& bild, const QString& ordner)
{
    QImage klein = bild.width() > kante || bild.height() > kante
        ? bild.scaled(kante, kante, Qt::KeepAspectRatio, Qt::SmoothTransformation)
        : bild;
    klein = klein.convertToFormat(QImage::Format_ARGB32);
    QCryptographicHash h(QCryptographicHash::Sha1);
    h.addData(QByteArrayView(reinterpret_cast<const char*>(klein.constBits()), klein.sizeInBytes()));
    h.addData(QByteArray(QByteArray::number(klein.width()) + 'x' + QByteArray::number(klein.height())));
    const QString datei = ordner + QStringLiteral("/bild-")
        + QString::fromLatin1(h.result().toHex().left(20)) + QStringLiteral(".png");
    // Reused by name only when it is whole: a file cut short by a full disk is written again. A
    // reused file becomes the newest, or the clean-up below (here or in a write beside this one)
    // would take the oldest away while the desktop is still shown it: a list of many titles with one
    // cover lost that cover so.
    if (const auto da = Zustandsdatei::lies(datei, dateiHoechstens); da && ganzesPng(*da)) {
        QFile f(datei);
        const bool neu = f.open(QIODevice::ReadWrite)
                         && f.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
        if (neu && f.exists())
            return datei;
    }
    QByteArray png;
    QBuffer puffer(&png);
    if (!puffer.open(QIODevice::WriteOnly) || !klein.save(&puffer, "PNG", 80) || !ganzesPng(png)
        || !Zustandsdatei::schreibe(datei, png))
        return {};
    // Keep the folder small: the newest files stay.
    const QFileInfoList alle
        = QDir(ordner).entryInfoList({QStringLiteral("bild-*.png")}, QDir::Files, QDir::Time);
    for (qsizetype i = hoechstens; i < alle.size(); ++i)
        QFile::remove(alle.at(i).filePath());
    return datei;
}

} // namespace CoverDatei
