/*
 * Drives the server's UDP link with its controllers and checks what comes in, what goes out and
 * what is reported. Loopback sockets play the controllers where real traffic matters; the emission
 * and address rules run on a link that is never started. Datagrams are read by a socket thread,
 * queued, then processed in the main thread, so the tests hold back or run the main thread's loop
 * to see each side apart. Where delays count, a manual clock replaces real time and surTimer() is
 * called by hand. Derived links record what reaches the scenario layer, and a canned registration
 * stands in for the database.
 */
#include "supervisioninterface.h"
#include "testing/attente.h"
#include "trame.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <functional>

using namespace velt::plc;

namespace {

// Runs the main thread's loop while it waits, so frames are processed and signals arrive
// meanwhile. Tests that need the queue to stay untouched sleep in a loop of their own instead.
bool attend(const std::function<bool()>& condition, int ms = 3000) { return velt::test::attend(condition, ms); }

// Counts what reaches the scenario layer, to see the delivery order.
class SupervisionTest : public TCustomSupervisionInterface {
public:
    using TCustomSupervisionInterface::TCustomSupervisionInterface;
    // Message numbers from known controllers, in the order they were delivered.
    QList<int> messages;
    QList<QByteArray> textes;

protected:
    void traiteTrameCD(int scenario, int ligne, int msg, quint32 numeroOF, TMemoTrameRecue& trame,
                       quint32 tick) override
    {
        // signaleSiInconnu() answers true for a sender that is not a registered controller, after
        // reporting it; such a frame must not appear in messages.
        if (!signaleSiInconnu(trame)) {
            messages.append(msg);
        }
        (void)scenario;
        (void)ligne;
        (void)numeroOF;
        (void)tick;
    }
    void traiteTrameCX(int valeur, TMemoTrameRecue& trame, quint32 tick) override
    {
        // The text starts after the first four bytes. It is copied before the base class gets the
        // frame, which is passed by non-const reference.
        textes.append(trame.donnees.mid(4));
        TCustomSupervisionInterface::traiteTrameCX(valeur, trame, tick);
    }
};

// Plays the stored procedure: keeps the address it was called with and answers a fixed result,
// which a test may alter before the call. By default that is port 2001, state 0, supervision
// number 7 and no master address.
class Inscription : public ProcedureSupervisionPC {
public:
    QString adresseRecue;
    ResultatSupervisionPC resultat{2001, 0, 7, {}};
    ResultatSupervisionPC appelle(const QString& chaddr) override
    {
        adresseRecue = chaddr;
        return resultat;
    }
};

// Builds a scenario frame as a controller would send it, with the order number left at 0. Tests
// vary the three arguments to make frames that count as different or as repetitions.
QByteArray trameCD(int scenario, int ligne, int msg)
{
    TUnScenario s;
    s.setScenario(static_cast<Mot>(scenario));
    s.setLigne(static_cast<Mot>(ligne));
    s.setMsg(static_cast<Mot>(msg));
    s.setNumeroOF(0);
    return s.octets();
}

// The link on 127.0.0.1 and one controller played by a socket on 127.0.0.2.
class Liaison : public ::testing::Test {
protected:
    // The order matters: the controller's socket is bound first, on a port the system picks,
    // because that port is then given to the link as its emission port. Listening on port 0 leaves
    // the server's port to the system too, hence portLie() wherever a test sends. The controller
    // is registered before the start, so its first datagram already comes from a known sender.
    void SetUp() override
    {
        ASSERT_TRUE(automateSocket.bind(QHostAddress("127.0.0.2"), 0));
        sup.setAddrReception("127.0.0.1");
        sup.setPortListen(0);
        sup.setPortEmission(automateSocket.localPort());
        automate = sup.chercheAutomate(QHostAddress("127.0.0.2"), true);
        sup.Demarre();
    }

    // Takes one datagram from the controller's side, waiting up to the default 3 s. An empty
    // result means that nothing came, so a comparison with the expected frame fails instead of
    // blocking.
    QByteArray recu()
    {
        if (!attend([&] { return automateSocket.hasPendingDatagrams(); })) {
            return {};
        }
        QByteArray d(static_cast<qsizetype>(automateSocket.pendingDatagramSize()), '\0');
        automateSocket.readDatagram(d.data(), d.size());
        return d;
    }
    // Sends to the port the link is really bound to. The link recognises a controller by its
    // source address, so passing another bound socket as depuis plays a stranger.
    void envoie(const QByteArray& d, QUdpSocket* depuis = nullptr)
    {
        (depuis != nullptr ? depuis : &automateSocket)->writeDatagram(d, QHostAddress("127.0.0.1"), sup.portLie());
    }
    // Waits until the socket thread has read the datagrams of the controller.
    bool recues(int n)
    {
        return attend([&] { return automate->NbReception() >= n; });
    }

    // Declared before sup, which keeps a pointer to it: members are destroyed in reverse order, so
    // the clock outlives the link.
    velt::HorlogeManuelle horloge;
    SupervisionTest sup{nullptr, &horloge};
    QUdpSocket automateSocket;
    // Obtained from sup in SetUp; the tests never delete it.
    TCustomAutomate* automate = nullptr;
};

// A controller acknowledges by sending the frame back. The echo may be longer than the frame but
// not shorter: the 20-byte frame cut to 19 counts as a reception yet leaves the link waiting,
// while the whole frame followed by other bytes ends the wait. NbEnvoi() staying at 1 shows that
// the short echo caused no second sending.
TEST_F(Liaison, EchoAcknowledgesOnlyWhenItCoversTheWholeFrame)
{
    automate->ajouteCommande(Acquittement(3000, 17, 3));
    sup.surTimer();
    const QByteArray trame = recu();
    ASSERT_EQ(trame, "MMW3497=17;MMW3498=3");
    EXPECT_TRUE(automate->AttenteTrame());

    envoie(trame.left(trame.size() - 1));
    ASSERT_TRUE(recues(1));
    EXPECT_TRUE(automate->AttenteTrame());

    envoie(trame + "\r\nOK");
    ASSERT_TRUE(recues(2));
    EXPECT_FALSE(automate->AttenteTrame());
    EXPECT_EQ(automate->NbEnvoi(), 1);
}

// The text queued last leaves first. It is also converted on the way: capitals, no accent, and a
// space for the semicolon, which separates commands inside a frame.
TEST_F(Liaison, DisplayTextsGoLastInFirstOutAndTheNextLeavesOnTheEcho)
{
    automate->afficheTexte(0, "Premier");
    automate->afficheTexte(1, "Arrêt moteur;2");
    sup.surTimer();
    const QByteArray second = recu();
    EXPECT_EQ(second, "!3m1=ARRET MOTEUR 2");
    // The echo alone sends the next frame, without waiting for a timer tick.
    envoie(second);
    EXPECT_EQ(recu(), "!3m0=PREMIER");
}

// Holds the main thread still until both frames are queued, then lets it react once; both must
// come out in order of arrival and leave the queue empty.
TEST_F(Liaison, TwoDatagramsBeforeTheMainThreadReactsAreHandledByOneNotification)
{
    envoie(trameCD(3, 1, 41));
    envoie(trameCD(3, 1, 42));
    // Without running the main thread's loop, wait for the socket thread to queue both.
    QElapsedTimer chrono;
    chrono.start();
    while (sup.nbTramesEnFile() < 2 && chrono.elapsed() < 3000) {
        QThread::msleep(5);
    }
    ASSERT_EQ(sup.nbTramesEnFile(), 2);
    EXPECT_EQ(sup.NbTrameMaxiMemo(), 2);
    // Delivers what is posted to sup without running the whole loop, so the emptied queue is due
    // to the link's own notification.
    QCoreApplication::sendPostedEvents(&sup);
    EXPECT_EQ(sup.messages, (QList<int>{41, 42}));
    EXPECT_EQ(sup.nbTramesEnFile(), 0);
}

// A scenario layer that now and then takes longer than the 100 ms timer's
// interval (a slow database call): the timer is then due for sure, and must
// get its turn before the flood is drained.
class SupervisionLente : public TCustomSupervision2 {
public:
    using TCustomSupervision2::TCustomSupervision2;
    // Frames processed so far; ticksPendant is the number of timer ticks between the first frame
    // and the latest one, and premierTick stays at -1 until a first frame sets the reference.
    int traitees = 0;
    int ticksPendant = 0;
    int premierTick = -1;

protected:
    void traiteTrameCD(int, int, int, quint32, TMemoTrameRecue&, quint32) override
    {
        if (premierTick < 0) {
            premierTick = CptTimer();
        }
        // The count is raised further down, so these are the 1st and the 401st frames. The
        // reference tick is read before the first pause, so a tick caused by that pause is
        // counted.
        if (traitees == 0 || traitees == 400) {
            QThread::msleep(120);
        }
        ++traitees;
        ticksPendant = CptTimer() - premierTick;
    }
};

// Uses the real clock, since the point is whether the real timer gets its turn. 800 frames are
// queued first, while the main thread is held, and drained afterwards.
TEST(Inondation, TheTimerKeepsTickingWhileAFloodIsDrained)
{
    SupervisionLente sup;
    sup.setAddrReception("127.0.0.1");
    sup.setPortListen(0);
    // Four controllers, each with less than a pass of frames waiting.
    constexpr int kAutomates = 4;
    // Kept under the per-controller limit of the queue, so none of the 800 frames is refused and
    // the final count can be exact.
    constexpr int kParAutomate = 200;
    std::vector<std::unique_ptr<QUdpSocket>> sources;
    for (int a = 0; a < kAutomates; ++a) {
        const QHostAddress adresse(QStringLiteral("127.0.0.%1").arg(5 + a));
        sup.chercheAutomate(adresse, true);
        sources.push_back(std::make_unique<QUdpSocket>());
        ASSERT_TRUE(sources.back()->bind(adresse, 0));
    }
    sup.Demarre();
    constexpr int kNombre = kAutomates * kParAutomate;
    for (int i = 0; i < kNombre; ++i) {
        // The sources take turns, and the message number i differs for each frame, so none is
        // dropped as a repetition of one still waiting.
        sources[static_cast<std::size_t>(i % kAutomates)]->writeDatagram(trameCD(3, 1, i), QHostAddress("127.0.0.1"),
                                                                         sup.portLie());
        if (i % 100 == 99) {
            // Let the socket thread keep up, so the kernel's buffer never overflows;
            // the main thread does not run meanwhile, so the queue only grows.
            QElapsedTimer chrono;
            chrono.start();
            // After frame 99 this waits for 100 queued frames, after frame 199 for 200, and so on.
            // The 3 s limit keeps a lost datagram from hanging the test; the final count then
            // fails instead.
            while (sup.nbTramesEnFile() < i + 1 && chrono.elapsed() < 3000) {
                QThread::msleep(1);
            }
        }
    }
    ASSERT_TRUE(attend([&] { return sup.traitees == kNombre; }, 20000)) << sup.traitees;
    // The timer was due after the first frame and again after the 401st, each
    // time with hundreds of frames still to process: it ran both times.
    EXPECT_GE(sup.ticksPendant, 2);
    EXPECT_GT(sup.NbTrameMaxiMemo(), 1);
}

// One controller sends 400 different frames while the main thread is held. The queue keeps
// kLotTraitement of them and the rest are counted as overflow, so one talkative controller cannot
// fill the queue for the others.
TEST(Inondation, NoControllerHoldsMoreThanAPassOfTheQueue)
{
    SupervisionLente sup;
    sup.setAddrReception("127.0.0.1");
    sup.setPortListen(0);
    sup.chercheAutomate(QHostAddress("127.0.0.1"), true);
    sup.Demarre();
    QUdpSocket source;
    for (int i = 0; i < 400; ++i) {
        source.writeDatagram(trameCD(3, 1, i), QHostAddress("127.0.0.1"), sup.portLie());
        if (i % 50 == 49) {
            QElapsedTimer chrono;
            chrono.start();
            // A frame ends up either queued or counted as overflow, so the sum tells how many the
            // socket thread has read. Waiting on the queue alone would stall once the limit is
            // reached.
            while (sup.nbTramesEnFile() + static_cast<int>(sup.debordements()) < i + 1 && chrono.elapsed() < 3000) {
                QThread::msleep(1);
            }
        }
    }
    EXPECT_EQ(sup.nbTramesEnFile(), kLotTraitement);
    EXPECT_EQ(sup.debordements(), 400U - kLotTraitement);
}

// A frame is a repetition when an identical one from the controller is still in the queue. Of 52
// datagrams, 50 are the same: one is queued and 49 ignored. The other two differ by message or by
// line and are queued, which makes 3.
TEST(Inondation, ARepetitionOfAFrameStillWaitingIsNotQueuedAgain)
{
    SupervisionLente sup;
    sup.setAddrReception("127.0.0.1");
    sup.setPortListen(0);
    TCustomAutomate* automate = sup.chercheAutomate(QHostAddress("127.0.0.1"), true);
    sup.Demarre();
    QUdpSocket source;
    // A late server: the controller repeats its unanswered frame many times
    // while the main thread does not run; other frames still come through.
    for (int i = 0; i < 50; ++i) {
        source.writeDatagram(trameCD(3, 1, 7), QHostAddress("127.0.0.1"), sup.portLie());
    }
    source.writeDatagram(trameCD(3, 1, 8), QHostAddress("127.0.0.1"), sup.portLie());
    source.writeDatagram(trameCD(3, 2, 7), QHostAddress("127.0.0.1"), sup.portLie());
    QElapsedTimer chrono;
    chrono.start();
    // Queued plus ignored must reach 52 before the counters are compared, since the socket thread
    // may still be reading.
    while (sup.nbTramesEnFile() + static_cast<int>(sup.repetitionsIgnorees()) < 52 && chrono.elapsed() < 3000) {
        QThread::msleep(1);
    }
    EXPECT_EQ(sup.nbTramesEnFile(), 3);
    EXPECT_EQ(sup.repetitionsIgnorees(), 49U);
    // Every one of them was a sign of life from the controller all the same.
    EXPECT_EQ(automate->NbReception(), 52);
    ASSERT_TRUE(attend([&] { return sup.traitees == 3; }));
    // Once taken from the queue, the next repetition is received again (and the
    // scenario layer recognises it as already processed).
    source.writeDatagram(trameCD(3, 1, 7), QHostAddress("127.0.0.1"), sup.portLie());
    EXPECT_TRUE(attend([&] { return sup.traitees == 4; }));
}

// Follows the time-out state of a controller through a silence: 0 while it is heard, 1 once the
// silence has been reported, 3 when it has spoken again but the return is not yet reported, then 0
// after the next tick.
TEST_F(Liaison, SilenceIsReportedOnceAndTheReturnOnTheNextTick)
{
    QList<bool> rapports;
    QObject::connect(&sup, &TCustomSupervision2::OnTimeOut,
                     [&](TCustomAutomate*, bool timeOut) { rapports.append(timeOut); });
    // A silence of exactly the time-out is still accepted; one millisecond more is not.
    horloge.avance(kTimeOutDefaut);
    sup.surTimer();
    EXPECT_EQ(automate->etatTimeOut(), 0);
    horloge.avance(1);
    sup.surTimer();
    EXPECT_EQ(automate->etatTimeOut(), 1);
    // Further ticks during the same silence must neither report nor count it again.
    for (int i = 0; i < 5; ++i) {
        horloge.avance(100);
        sup.surTimer();
    }
    EXPECT_EQ(rapports, QList<bool>{true});
    EXPECT_EQ(sup.NbTimeOut(), 1);

    // The content does not matter: a datagram that is no known frame still proves that the
    // controller is alive.
    envoie("bonjour");
    ASSERT_TRUE(recues(1));
    EXPECT_EQ(automate->etatTimeOut(), 3);
    sup.surTimer();
    EXPECT_EQ(rapports, (QList<bool>{true, false}));
    EXPECT_EQ(automate->etatTimeOut(), 0);
}

// While blocked, datagrams are counted in ignoreesBlocage() and go no further: they acknowledge
// nothing, deliver no message and are no sign of life. The same echo sent after the block is
// lifted does acknowledge, so the pending frame survived it.
TEST_F(Liaison, BlockedLinkDropsDatagramsAndTheyAreNotEchoes)
{
    automate->ajouteCommande("MR7=1");
    sup.surTimer();
    const QByteArray trame = recu();
    sup.setBlocageTraitement(true);
    envoie(trame);
    envoie(trameCD(1, 1, 5));
    ASSERT_TRUE(attend([&] { return sup.ignoreesBlocage() == 2; }));
    // Gives a wrongly queued frame the chance to be processed before the test asserts that nothing
    // happened.
    QCoreApplication::processEvents();
    EXPECT_TRUE(automate->AttenteTrame());
    EXPECT_EQ(automate->NbReception(), 0);
    EXPECT_TRUE(sup.messages.isEmpty());

    sup.setBlocageTraitement(false);
    envoie(trame);
    ASSERT_TRUE(recues(1));
    EXPECT_FALSE(automate->AttenteTrame());
}

// Sends malformed, oversized and meaningless datagrams from an unregistered address. Each must
// give exactly one signal: OnAutreAutomate for those starting with "CD" or "CX",
// OnDonneeDisponible for the others.
TEST_F(Liaison, AnyDatagramFromAnySenderLeavesTheLinkRunning)
{
    QUdpSocket intrus;
    ASSERT_TRUE(intrus.bind(QHostAddress("127.0.0.9"), 0));
    QSignalSpy autres(&sup, &TCustomSupervisionInterface::OnAutreAutomate);
    QSignalSpy donnees(&sup, &TCustomSupervision2::OnDonneeDisponible);

    const QList<QByteArray> datagrammes = {"C",
                                           "CD",
                                           "CX",
                                           QByteArray(5000, 'C'),
                                           "CD" + QByteArray(300, '\xff'),
                                           "CX\x01\x00" + QByteArray(4100, 'z'),
                                           QByteArray(1, '\0'),
                                           "ZZ garbage"};
    // A minute between them: each one reported (one a minute per unknown sender).
    for (const QByteArray& d : datagrammes) {
        // Waiting on the sum of both signals keeps the loop independent of which one a datagram
        // raises.
        const auto avant = autres.count() + donnees.count();
        envoie(d, &intrus);
        ASSERT_TRUE(attend([&] { return autres.count() + donnees.count() == avant + 1; })) << d.left(10).constData();
        horloge.avance(TCustomSupervision2::kIntervalleInconnuMs);
    }
    EXPECT_EQ(autres.count(), 4);  // the "CD" and "CX" ones: reported, not processed
    EXPECT_TRUE(sup.messages.isEmpty());
    // Index 1 is the 5000-byte datagram, since the lone "C" came first on this signal. It is cut
    // to kTailleDatagramme instead of being rejected.
    const auto plusLong = donnees.at(1).at(0).value<TMemoTrameRecue>();
    EXPECT_EQ(plusLong.donnees.size(), static_cast<qsizetype>(kTailleDatagramme));

    // Still talking to the real controller.
    automate->ecritMot(2400, 1);
    sup.surTimer();
    EXPECT_EQ(recu(), "MMW2400=1");
}

// Unknown senders are counted by the socket thread without filling the queue, so a registered
// controller is still served during a flood. Reports are limited twice: per sender and interval,
// and over all unknown senders together.
TEST_F(Liaison, AFloodFromAnUnknownSenderIsDroppedAtTheSocket)
{
    QUdpSocket intrus;
    ASSERT_TRUE(intrus.bind(QHostAddress("127.0.0.9"), 0));
    QSignalSpy autres(&sup, &TCustomSupervisionInterface::OnAutreAutomate);
    constexpr int kNombre = 20000;
    for (int i = 0; i < kNombre; ++i) {
        envoie(trameCD(3, 1, i), &intrus);
        // The clock stands still during the loop, so the 20000 datagrams fall within one interval
        // and give a single report.
        if (i % 500 == 499) {
            // The kernel's buffer would drop what the socket thread has not read.
            ASSERT_TRUE(attend([&] { return sup.datagrammesInconnus() >= static_cast<quint64>(i + 1); }));
        }
    }
    envoie(trameCD(3, 1, 77));  // the real controller, in the middle of the flood
    ASSERT_TRUE(attend([&] { return sup.datagrammesInconnus() == kNombre && sup.messages.contains(77); }));
    // Nothing of the flood was queued: one report, the controller's frame at once.
    EXPECT_LE(sup.NbTrameMaxiMemo(), 2);
    EXPECT_EQ(autres.count(), 1);
    horloge.avance(TCustomSupervision2::kIntervalleInconnuMs);
    envoie(trameCD(3, 1, 1), &intrus);
    EXPECT_TRUE(attend([&] { return autres.count() == 2; }));

    // Senders that are all new (spoofed sources): no more reports a minute in all.
    horloge.avance(TCustomSupervision2::kIntervalleInconnuMs);
    // Taken as a base because the total already includes the flood and the frame sent after it.
    const quint64 avant = sup.datagrammesInconnus();
    for (int i = 0; i < 40; ++i) {
        QUdpSocket autre;
        ASSERT_TRUE(autre.bind(QHostAddress(QStringLiteral("127.0.1.%1").arg(i + 1)), 0));
        envoie(trameCD(3, 1, 1), &autre);
    }
    ASSERT_TRUE(attend([&] { return sup.datagrammesInconnus() == avant + 40; }));
    // The first wait shows that the limit is reached. Running the loop once more and comparing
    // again shows that it is not passed, which the wait alone could not tell.
    ASSERT_TRUE(attend([&] { return autres.count() == 2 + TCustomSupervision2::kInconnusSignalesParMinute; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(autres.count(), 2 + TCustomSupervision2::kInconnusSignalesParMinute);
}

// Port, address and a second start are refused with an exception while the link runs, and the
// refused port is not kept. After Arrete() the port can be set again.
TEST_F(Liaison, SettingsThatCannotChangeWhileRunning)
{
    const int port = sup.PortListen();
    try {
        sup.setPortListen(2001);
        // FAIL() returns from the test, so this is reached just when the setter did not throw.
        FAIL();
    } catch (const ErreurSupervision& e) {
        EXPECT_EQ(e.message(), "Impossible de changer le port quand le thread est en cours.");
    }
    EXPECT_EQ(sup.PortListen(), port);
    EXPECT_THROW(sup.setAddrReception("0.0.0.0"), ErreurSupervision);
    try {
        sup.Demarre();
        FAIL();
    } catch (const ErreurSupervision& e) {
        EXPECT_EQ(e.message(), "Erreur : socket déja existant");
    }

    // A new default time-out leaves the running controllers' own time-out alone.
    sup.setDureeAvantTimeOutDefaut(3000);
    EXPECT_EQ(automate->DureeAvantTimeOut(), kTimeOutDefaut);
    sup.Arrete();
    EXPECT_EQ(sup.nbTramesEnFile(), 0);
    sup.setPortListen(0);
    // The new default reaches an already registered controller at this restart, not when it is
    // set.
    sup.Demarre();
    EXPECT_EQ(automate->DureeAvantTimeOut(), 3000);
}

// The port is taken by another socket beforehand. The failed start must throw and leave the link
// stopped, not half started.
TEST(Liaison2, StartOnAPortInUseFailsWithTheReason)
{
    QUdpSocket occupe;
    ASSERT_TRUE(occupe.bind(QHostAddress("127.0.0.1"), 0));
    TCustomSupervision2 sup;
    sup.setAddrReception("127.0.0.1");
    sup.setPortListen(occupe.localPort());
    EXPECT_THROW(sup.Demarre(), ErreurSupervision);
    EXPECT_FALSE(sup.enCours());
}

// Emission rules on the manual clock, without a socket: frames "go out" nowhere.
class Emission : public ::testing::Test {
protected:
    // The declaration order is also the construction order: the link needs the clock, and the
    // controller is created by the link.
    velt::HorlogeManuelle horloge;
    TCustomSupervision2 sup{nullptr, &horloge};
    TCustomAutomate* automate = sup.chercheAutomate(QHostAddress("10.0.0.7"), true);
};

// The wait for an echo must exceed 4000 ms and is checked at each 100 ms tick. Sent at 0, the
// frame is still within the delay at 4000 and is repeated at 4100; at 8100 the second wait is
// again exactly 4000, so it is given up at 8200.
TEST_F(Emission, AFrameWithoutEchoIsRepeatedOnceThenGivenUp)
{
    QList<std::pair<QString, quint32>> evenements;
    const quint32 depart = horloge.tick();
    QObject::connect(&sup, &TCustomSupervision2::OnReemission, [&](TCustomAutomate*, const TMemoTrameEmise& t) {
        evenements.append({"reemission " + QString::fromLatin1(t.donnees), t.tick - depart});
    });
    QObject::connect(&sup, &TCustomSupervision2::OnAbandonReemission, [&](TCustomAutomate*, const TMemoTrameEmise& t) {
        evenements.append({"abandon " + QString::fromLatin1(t.donnees), t.tick - depart});
    });
    automate->ecritMot(1, 2);
    automate->ecritMot(3, 4);
    QList<QByteArray> enVol;
    for (int t = 0; t <= 9000; t += 100) {
        sup.surTimer();
        enVol.append(automate->trameEnCours());
        horloge.avance(100);
    }
    EXPECT_EQ(evenements, (QList<std::pair<QString, quint32>>{{"reemission MMW1=2;MMW3=4", 4100},
                                                              {"abandon MMW1=2;MMW3=4", 8200}}));
    // Both commands left in one frame, sent twice; nothing else was pending.
    EXPECT_EQ(automate->NbEnvoi(), 2);
    EXPECT_EQ(automate->NbReemission(), 1);
    EXPECT_EQ(sup.NbReemissionTotal(), 1);
    EXPECT_FALSE(automate->AttenteTrame());
    // One entry per tick from 0 to 9000 makes 91: trameEnCours() still returns the frame after it
    // has been given up, so AttenteTrame() is what tells whether an echo is awaited.
    EXPECT_EQ(enVol.count("MMW1=2;MMW3=4"), 91);
}

// Queues more than one frame can hold. The first frame ends at a whole command, and the separator
// at the cut goes into neither part, which is why it is added back to rebuild the text.
TEST_F(Emission, PendingTextsAreCutAtTheLastSeparator)
{
    QByteArray texte;
    for (int i = 0; texte.size() < 300; ++i) {
        texte += (texte.isEmpty() ? "" : ";") + CommandeMot(1000 + i, i);
    }
    automate->ajouteCommande(texte);
    sup.surTimer();
    const QByteArray premiere = automate->trameEnCours();
    EXPECT_LE(premiere.size(), kTailleMaxCommande);
    EXPECT_EQ(premiere + ";" + automate->commandesEnAttente(), texte);
}

// A controller with a null address accepts commands and texts without queuing them, and silence
// does not count against it. The ordinary controller on the same clock does time out, which proves
// that the delay was long enough.
TEST_F(Emission, ControllersThatAreNotRealSendNothingAndNeverTimeOut)
{
    auto* fictif = sup.ajouteAutomate(std::make_unique<TCustomAutomate>(&sup, QHostAddress(), true));
    EXPECT_EQ(fictif->Adresse(), "fictif");
    fictif->ecritMot(1, 1);
    fictif->afficheTexte(0, "x");
    EXPECT_TRUE(fictif->commandesEnAttente().isEmpty());
    EXPECT_EQ(fictif->nbTextesEnAttente(), 0);
    horloge.avance(60000);
    sup.surTimer();
    // The second tick checks that a silence already counted is not counted again.
    sup.surTimer();
    EXPECT_EQ(fictif->NbTimeOut(), 0);
    EXPECT_EQ(automate->NbTimeOut(), 1);
}

// Passing false at construction gives the longer time-out. The first advance goes 1 ms past the
// ordinary limit; the second brings the total to kTimeOutPupitre + 1, just past the terminal's
// own.
TEST_F(Emission, OperatorTerminalsWaitTwentyFiveSeconds)
{
    auto* pupitre = sup.ajouteAutomate(std::make_unique<TCustomAutomate>(&sup, QHostAddress("10.0.0.8"), false));
    EXPECT_EQ(pupitre->DureeAvantTimeOut(), kTimeOutPupitre);
    horloge.avance(kTimeOutDefaut + 1);
    sup.surTimer();
    sup.surTimer();
    EXPECT_EQ(automate->NbTimeOut(), 1);
    EXPECT_EQ(pupitre->NbTimeOut(), 0);
    horloge.avance(kTimeOutPupitre - kTimeOutDefaut);
    sup.surTimer();
    sup.surTimer();
    EXPECT_EQ(pupitre->NbTimeOut(), 1);
    EXPECT_GT(pupitre->DernierTimeOut(), 0);
}

TEST(Adresses, LocalAddressAndTheAddressToldToControllers)
{
    const QHostAddress lo("127.0.0.1");
    const QHostAddress a("10.1.2.3");
    const QHostAddress b("192.168.5.6");
    // Without a usable address the fixed loopback one is returned, for an empty list as for
    // loopback alone. Otherwise the first ordinary IPv4 address is taken.
    EXPECT_EQ(TCustomSupervision2::AdresseLocale({lo}), "127.0.0.120");
    EXPECT_EQ(TCustomSupervision2::AdresseLocale({lo, a, QHostAddress("::1")}), "10.1.2.3");
    EXPECT_EQ(TCustomSupervision2::AdresseLocale({}), "127.0.0.120");

    struct Cas {
        QList<QHostAddress> machine;
        const char* automate;
        const char* attendu;
    };
    const Cas cas[] = {
        {{lo, a}, "10.1.9.9", "10.0.0.5"},
        {{a, b}, "10.1.9.9", "10.1.2.3"},
        {{a, b}, "192.168.9.9", "192.168.5.6"},
        {{lo, b, a}, "10.1.9.9", "10.1.2.3"},
        {{lo, a}, "127.0.0.3", "127.0.0.1"},
        {{a}, "127.0.0.3", "127.0.0.1"},
        {{a, b, QHostAddress("192.168.7.1")}, "192.168.9.9", "192.168.5.6"},
        {{a, b}, "172.16.0.9", "192.168.5.6"},
    };
    for (const Cas& c : cas) {
        EXPECT_EQ(ChoisitAdresseServeur(c.machine, QHostAddress(c.automate), "10.0.0.5").toString(), c.attendu)
            << c.automate;
    }
    EXPECT_EQ(TCustomSupervision2::TexteEtatSocket(4), "Connecté");
    EXPECT_EQ(TCustomSupervision2::TexteEtatSocket(8), "Inconnu ?");
}

// Starts three times to fix the order of the steps. Without a procedure nothing begins; with one,
// registration succeeds before the lack of controllers stops the start; with a controller, the
// start completes without registering again.
TEST(Inscriptions, StartWithRegistration)
{
    QUdpSocket automateSocket;
    ASSERT_TRUE(automateSocket.bind(QHostAddress("127.0.0.3"), 0));
    velt::HorlogeManuelle horloge;
    SupervisionTest sup(nullptr, &horloge);
    sup.setAddrReception("127.0.0.1");
    sup.setPortListen(0);
    sup.setPortEmission(automateSocket.localPort());

    try {
        sup.DemarreAvecInscription();
        FAIL();
    } catch (const ErreurSupervision& e) {
        EXPECT_EQ(e.code(), kErreurProcedureAbsente);
        EXPECT_EQ(e.message(), "La procédure ProcSupervisionPC doit être définie.");
    }

    Inscription procedure;
    procedure.resultat.CHADDRMAITRE = "10.9.8.7";
    sup.setProcSupervisionPC(&procedure);
    QSignalSpy init(&sup, &TCustomSupervisionInterface::OnInitPC);
    try {
        sup.DemarreAvecInscription();
        FAIL();
    } catch (const ErreurSupervision& e) {
        EXPECT_EQ(e.message(), "Aucun automate à écouter");
    }
    // These values come from the registration and are kept although the start itself failed.
    EXPECT_EQ(sup.NumSupervision, 7);
    EXPECT_EQ(sup.AddrMaitre(), "10.9.8.7");
    EXPECT_FALSE(procedure.adresseRecue.isEmpty());
    EXPECT_EQ(init.count(), 1);

    sup.chercheAutomate(QHostAddress("127.0.0.3"), true);
    QSignalSpy adresse(&sup, &TCustomSupervisionInterface::OnEcritureAdrPC);
    sup.DemarreAvecInscription();
    EXPECT_EQ(init.count(), 1);  // registered once per component
    ASSERT_EQ(adresse.count(), 1);
    // Listening on one address, the server can only be told there.
    const QByteArray attendu = TramesAdresse(QHostAddress("127.0.0.1"), sup.portLie(), true);
    EXPECT_TRUE(attendu.endsWith(";MR6=" + QByteArray::number(sup.portLie()) + ";MR7=1"));
    // Read before the loop runs again, so no tick has yet moved the frames out of the queue. They
    // carry the port really bound, not the 0 that was configured.
    EXPECT_EQ(sup.automate(0)->commandesEnAttente(), attendu);
}

TEST(Inscriptions, EachControllerToldTheServersAddressOnItsOwnNetwork)
{
    velt::HorlogeManuelle horloge;
    SupervisionTest sup(nullptr, &horloge);
    sup.AdressesMachine = [] {
        return QList<QHostAddress>{QHostAddress("127.0.0.1"), QHostAddress("10.1.2.3"), QHostAddress("192.168.5.6")};
    };
    struct Cas {
        const char* automate;
        const char* ecoute;
        const char* attendu;
    };
    // The controllers all differ, so each queue starts empty and holds nothing but the frames of
    // its own case.
    const Cas cas[] = {
        {"127.0.0.3", "0.0.0.0", "127.0.0.1"}, {"192.168.9.9", "0.0.0.0", "192.168.5.6"}, {"10.1.7.7", "", "10.1.2.3"},
        {"10.1.7.8", "10.1.2.3", "10.1.2.3"},  {"192.168.9.8", "10.1.2.3", "10.1.2.3"},
    };
    // The link is never started: what is queued for these controllers never leaves.
    for (const Cas& c : cas) {
        sup.setAddrReception(c.ecoute);
        TCustomAutomate* a = sup.chercheAutomate(QHostAddress(c.automate), true);
        sup.ecritAdresse(*a);
        // The expected port is 0 because the link is not bound.
        EXPECT_EQ(a->commandesEnAttente(), TramesAdresse(QHostAddress(c.attendu), 0, false)) << c.automate;
    }

    // A machine with a single address, whose announced address an administrator
    // set in the database: that one, except on loopback.
    SupervisionTest seul(nullptr, &horloge);
    seul.AdressesMachine = [] { return QList<QHostAddress>{QHostAddress("127.0.0.1"), QHostAddress("10.1.2.3")}; };
    Inscription procedure;
    procedure.resultat.CHADDRMAITRE = "10.9.9.9";
    seul.setProcSupervisionPC(&procedure);
    // Registers without starting, which is enough for AddrMaitre() to be known when the address is
    // chosen.
    seul.Inscription();
    for (const auto& [automate, attendu] : {std::pair{"10.1.7.7", "10.9.9.9"}, std::pair{"127.0.0.9", "127.0.0.1"}}) {
        TCustomAutomate* a = seul.chercheAutomate(QHostAddress(automate), true);
        seul.ecritAdresse(*a);
        EXPECT_EQ(a->commandesEnAttente(), TramesAdresse(QHostAddress(attendu), 0, false)) << automate;
    }
}

}  // namespace
