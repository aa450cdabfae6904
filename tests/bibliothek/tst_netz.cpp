#include "gemeinsam/TestUmgebung.h"

#include "bibliothek/Netz.h"

#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

class TestNetz : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Netz::ohneQuelle(); }
    void erreichbarBisZurErstenMeldung();
    void meldungenWirkenSofort();
    void lesenAusVielenThreads();
};

void TestNetz::erreichbarBisZurErstenMeldung()
{
    QVERIFY(Netz::shared().erreichbar());
}

void TestNetz::meldungenWirkenSofort()
{
    Netz& n = Netz::shared();
    n.melde(false);
    QVERIFY(!n.erreichbar());
    n.melde(true);
    QVERIFY(n.erreichbar());
}

// Readers on many threads never wait for the writer, and see every state it sets.
void TestNetz::lesenAusVielenThreads()
{
    Netz& n = Netz::shared();
    std::atomic<bool> fertig{false};
    std::atomic<int> sahWahr{0}, sahFalsch{0};
    std::vector<std::thread> leser;
    for (int t = 0; t < 4; ++t) {
        leser.emplace_back([&] {
            while (!fertig.load()) {
                (n.erreichbar() ? sahWahr : sahFalsch).fetch_add(1, std::memory_order_relaxed);
            }
        });
    }
    QElapsedTimer uhr;
    uhr.start();
    bool wert = false;
    while ((sahWahr.load() == 0 || sahFalsch.load() == 0) && uhr.elapsed() < 10000) {
        n.melde(wert);
        wert = !wert;
    }
    n.melde(true);
    QVERIFY(sahWahr.load() > 0 && sahFalsch.load() > 0);
    fertig = true;
    for (auto& t : leser)
        t.join();
    QVERIFY(n.erreichbar());
}

KLANGOR_TEST_MAIN(QCoreApplication, TestNetz)
#include "tst_netz.moc"
