#include "spieler/JetztLaeuft.h"

JetztZentrale& JetztZentrale::shared()
{
    static JetztZentrale* instanz = new JetztZentrale; // lives for the whole process
    return *instanz;
}

void JetztZentrale::setze(const std::optional<JetztInfo>& info)
{
    m_info = info;
    emit veroeffentlicht();
}

Fernbedienung& Fernbedienung::shared()
{
    static Fernbedienung instanz;
    return instanz;
}

void Fernbedienung::setze(Befehl befehl, Handler handler)
{
    m_handler[std::size_t(befehl)] = std::move(handler);
}

Fernbedienung::Status Fernbedienung::ausfuehren(Befehl befehl, std::optional<double> position) const
{
    const Handler& h = m_handler[std::size_t(befehl)];
    return h ? h(position) : Status::fehlgeschlagen;
}

#include "moc_JetztLaeuft.cpp"
