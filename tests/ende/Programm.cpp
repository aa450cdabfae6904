#include "Programm.h"

#include "Fernsteuerung.h"
#include "Kind.h"

#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QTest>

bool Programm::aufWayland()
{
    return qEnvironmentVariable("KLANGWELT_OBERFLAECHE") == QLatin1String("wayland");
}

Programm::Programm(const QString& name, const QString& heim)
    : m_name(name)
    , m_heim(heim)
{
    Kind::einrichten(m_prozess);
    m_prozess.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&m_prozess, &QProcess::readyRead, &m_prozess, [this] { m_ausgabe += m_prozess.readAll(); });
}

Programm::~Programm()
{
    beende();
}

QProcessEnvironment Programm::umgebung(const QString& musik, const QStringList& schalter) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& k : env.keys()) {
        if (k.startsWith(QLatin1String("KLANGOR_")) || k == QLatin1String("XDG_MUSIC_DIR")
            || k == QLatin1String("XDG_ACTIVATION_TOKEN"))
            env.remove(k);
    }
    // The sound server's address is absolute and stays valid with a runtime folder of its own.
    const QList<std::pair<QString, QString>> ordner = {
        {QStringLiteral("HOME"), QString()},
        {QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("/.config")},
        {QStringLiteral("XDG_CACHE_HOME"), QStringLiteral("/.cache")},
        {QStringLiteral("XDG_DATA_HOME"), QStringLiteral("/.local/share")},
        {QStringLiteral("XDG_STATE_HOME"), QStringLiteral("/.local/state")},
        {QStringLiteral("XDG_RUNTIME_DIR"), QStringLiteral("/laufzeit")},
    };
    for (const auto& [variable, rest] : ordner) {
        const QString p = m_heim + rest;
        QDir().mkpath(p);
        QFile::setPermissions(p, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert(variable, p);
    }
    // A window on the private desktop's screen: X11, or the Wayland compositor.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), aufWayland() ? QStringLiteral("wayland") : QStringLiteral("xcb"));
    env.insert(QStringLiteral("KLANGOR_TESTORDNER"), musik);
    for (const QString& s : schalter)
        env.insert(s.section(u'=', 0, 0), s.section(u'=', 1));
    return env;
}

bool Programm::starte(const QString& musik, const QStringList& schalter, const Fernsteuerung& fern, int fristMs,
                      QString* fehler)
{
    m_prozess.setProcessEnvironment(umgebung(musik, schalter));
    m_prozess.start(m_programm, {});
    if (!m_prozess.waitForStarted(10000)) {
        *fehler = QStringLiteral("the process did not start: ") + m_prozess.errorString();
        return false;
    }
    const qint64 pid = m_prozess.processId();
    if (!QTest::qWaitFor([&] { return fern.besitzer() == pid || !laeuft(); }, fristMs) || fern.besitzer() != pid) {
        *fehler = QStringLiteral("its MPRIS service %1 did not appear on the bus within %2 ms (%3)")
                      .arg(Fernsteuerung::dienst)
                      .arg(fristMs)
                      .arg(endeText());
        return false;
    }
    return true;
}

bool Programm::uebergibUndEndet(const QString& musik, const QStringList& argumente, const QStringList& schalter,
                                int fristMs, QString* fehler)
{
    m_prozess.setProcessEnvironment(umgebung(musik, schalter));
    m_prozess.start(m_programm, argumente);
    if (!m_prozess.waitForStarted(10000)) {
        *fehler = QStringLiteral("the process did not start: ") + m_prozess.errorString();
        return false;
    }
    if (!QTest::qWaitFor([this] { return !laeuft(); }, fristMs)) {
        *fehler = QStringLiteral("it still runs after %1 ms").arg(fristMs);
        beende();
        return false;
    }
    if (m_prozess.exitStatus() != QProcess::NormalExit || m_prozess.exitCode() != 0) {
        *fehler = endeText();
        return false;
    }
    return true;
}

bool Programm::beendeUeberMpris(const Fernsteuerung& fern, int fristMs, QString* fehler, qint64* dauerMs)
{
    QElapsedTimer uhr;
    uhr.start();
    const QDBusMessage a = fern.ruf(Fernsteuerung::wurzel, QStringLiteral("Quit"));
    if (a.type() != QDBusMessage::ReplyMessage) {
        *fehler = QStringLiteral("Quit was not answered: ") + a.errorName() + u' ' + a.errorMessage();
        beende();
        return false;
    }
    const bool geendet = QTest::qWaitFor([this] { return !laeuft(); }, fristMs);
    if (dauerMs)
        *dauerMs = uhr.elapsed();
    if (!geendet) {
        *fehler = QStringLiteral("the process still runs %1 ms after Quit").arg(fristMs);
        beende();
        return false;
    }
    if (m_prozess.exitStatus() != QProcess::NormalExit || m_prozess.exitCode() != 0) {
        *fehler = QStringLiteral("it did not end cleanly: ") + endeText();
        return false;
    }
    return true;
}

void Programm::beende()
{
    Kind::beende(m_prozess);
}

QString Programm::endeText() const
{
    if (laeuft())
        return QStringLiteral("running");
    if (m_prozess.exitStatus() == QProcess::CrashExit)
        return QStringLiteral("%1 crashed").arg(m_name);
    return QStringLiteral("%1 ended with exit code %2").arg(m_name).arg(m_prozess.exitCode());
}

QByteArray Programm::ausgabe()
{
    m_ausgabe += m_prozess.readAll();
    return m_ausgabe;
}
