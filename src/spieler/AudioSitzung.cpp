#include "spieler/AudioSitzung.h"

#include <QDBusConnection>

AudioSitzung& AudioSitzung::shared()
{
    static AudioSitzung* instanz = new AudioSitzung; // lives for the whole process
    return *instanz;
}

AudioSitzung::AudioSitzung()
{
    // The login manager announces sleep and wake-up on the system bus; without one nothing is heard.
    QDBusConnection system = QDBusConnection::systemBus();
    if (system.isConnected()) {
        // QtDBus connects signals by signature only.
        system.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                       QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"),
                       this, SLOT(schlaf(bool)));
    }
}

// Going to sleep interrupts playback; waking up ends the interruption without resuming by itself.
void AudioSitzung::schlaf(bool beginnt)
{
    melde(beginnt ? begann : endete, 0);
}

#include "moc_AudioSitzung.cpp"
