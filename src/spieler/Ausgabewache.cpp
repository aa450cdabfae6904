#include "spieler/Ausgabewache.h"

#include <QFile>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace {

const QString still = QStringLiteral("null");

// Whether a process listens on the Unix socket at `pfad` (a connect is answered at once).
bool hoert(const QString& pfad)
{
    const QByteArray name = QFile::encodeName(pfad);
    sockaddr_un adresse = {};
    if (name.isEmpty() || size_t(name.size()) >= sizeof adresse.sun_path)
        return false;
    adresse.sun_family = AF_UNIX;
    std::memcpy(adresse.sun_path, name.constData(), size_t(name.size()));
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    const bool da = ::connect(s, reinterpret_cast<const sockaddr*>(&adresse), sizeof adresse) == 0;
    ::close(s);
    return da;
}

} // namespace

Ausgabewache::Ausgabewache(const QString& ausgaben, QObject* parent)
    : QObject(parent)
{
    for (const QString& a : ausgaben.split(u',', Qt::SkipEmptyParts)) {
        const QString name = a.trimmed();
        if (name == still)
            break;
        m_bessere.append(name);
    }
    m_blick.setSingleShot(true);
    connect(&m_blick, &QTimer::timeout, this, &Ausgabewache::blicke);
}

void Ausgabewache::setzeAktuell(const QString& ausgabe)
{
    if (ausgabe == m_aktuell)
        return;
    m_aktuell = ausgabe;
    if (ausgabe == still && !m_bessere.isEmpty()) {
        if (!m_blick.isActive())
            m_blick.start(m_abstandMs);
    } else if (!ausgabe.isEmpty()) {
        // A real output (or the silent one as the only choice): nothing to look for.
        m_blick.stop();
        m_abstandMs = ersterBlickMs;
    }
}

void Ausgabewache::blicke()
{
    if (m_aktuell != still)
        return;
    if (tonserverDa()) {
        emit neuOeffnen();
        // Should the engine end up silent again (a server that answers but takes no stream), the
        // next try comes later; while no server answers, looking costs next to nothing.
        m_abstandMs = std::min(m_abstandMs * 2, laengsterBlickMs);
    }
    m_blick.start(m_abstandMs);
}

bool Ausgabewache::tonserverDa()
{
    const QString laufzeit = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // PULSE_SERVER: a list of addresses, each maybe with a {machine id} in front.
    const QString pulse = qEnvironmentVariable("PULSE_SERVER");
    if (!pulse.isEmpty()) {
        for (QString adresse : pulse.split(u' ', Qt::SkipEmptyParts)) {
            if (adresse.startsWith(u'{'))
                adresse = adresse.mid(adresse.indexOf(u'}') + 1);
            if (adresse.startsWith(u"unix:")) {
                if (hoert(adresse.mid(5)))
                    return true;
            } else if (adresse.startsWith(u'/')) {
                if (hoert(adresse))
                    return true;
            } else {
                return true; // over the network
            }
        }
    } else if (!laufzeit.isEmpty() && hoert(laufzeit + QStringLiteral("/pulse/native"))) {
        return true;
    }
    const QString pipewire = qEnvironmentVariable("PIPEWIRE_REMOTE", QStringLiteral("pipewire-0"));
    if (pipewire.startsWith(u'/'))
        return hoert(pipewire);
    return !laufzeit.isEmpty() && hoert(laufzeit + u'/' + pipewire);
}

#include "moc_Ausgabewache.cpp"
