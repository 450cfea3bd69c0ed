/*
 * Registers the server through a procedure object, starts the UDP link, then queues for the
 * controllers the address and port they are to use for this server. Registration comes first
 * because the address it settles is the fallback when one is chosen for a controller. Frames of
 * both scenario and free-text kinds end in the same check, which reports senders missing from the
 * controller list.
 */
#include "supervisioninterface.h"

#include <QNetworkInterface>

namespace velt::plc {

TCustomSupervisionInterface::TCustomSupervisionInterface(QObject* parent, Horloge* horloge)
    : TCustomSupervision2(parent, horloge)
{
    setPortListen(2001);
}

void TCustomSupervisionInterface::Inscription()
{
    // The flag is set only after the procedure has returned, so a call that throws can be
    // repeated, while a restart after success keeps the number and address already obtained.
    if (m_inscrit) {
        return;
    }
    if (m_procedure == nullptr) {
        throw ErreurSupervision(QStringLiteral("La procédure ProcSupervisionPC doit être définie."),
                                kErreurProcedureAbsente);
    }
    setLocalAddr(AdresseLocale(AdressesMachine ? AdressesMachine() : QNetworkInterface::allAddresses()));
    const ResultatSupervisionPC resultat = m_procedure->appelle(LocalAddr());
    NumSupervision = resultat.ISUPERVISION;
    if (!resultat.CHADDRMAITRE.isEmpty()) {
        setLocalAddr(resultat.CHADDRMAITRE);
    }
    m_addrMaitre = LocalAddr();
    m_inscrit = true;
    Q_EMIT OnInitPC(false);
}

void TCustomSupervisionInterface::DemarreAvecInscription()
{
    if (enCours()) {
        throw ErreurSupervision(QStringLiteral("Erreur : socket déja existant"));
    }
    Inscription();
    chargeAutomatesEtInterface();
    // Registration is already done when this throws, so the next attempt goes straight to loading
    // the controllers.
    if (NbAutomate() == 0) {
        throw ErreurSupervision(QStringLiteral("Aucun automate à écouter"));
    }
    avantDemarrage();
    Demarre();
    apresDemarrage();

    // Read only after Demarre, since the bound port is 0 while stopped and may be one the system
    // chose.
    const auto port = static_cast<quint16>(portLie());
    for (int i = 0; i < NbAutomate(); ++i) {
        TCustomAutomate* a = automate(i);
        const QHostAddress adresse = adressePourAutomate(*a);
        if (i == 0) {
            const quint32 ip = adresse.toIPv4Address();
            Q_EMIT OnEcritureAdrPC({static_cast<quint16>(ip >> 24), static_cast<quint16>((ip >> 16) & 0xFF),
                                    static_cast<quint16>((ip >> 8) & 0xFF), static_cast<quint16>(ip & 0xFF), port});
        }
        a->ajouteCommande(TramesAdresse(adresse, port, EnvoiInitDemarrage));
    }
    demarrageTermine();
}

void TCustomSupervisionInterface::ecritAdresse(TCustomAutomate& automate, bool avecInit)
{
    automate.ajouteCommande(TramesAdresse(adressePourAutomate(automate), static_cast<quint16>(portLie()), avecInit));
}

void TCustomSupervisionInterface::Arrete()
{
    // The interface is stopped while the link still runs, and skipped if it never started; the
    // base stop is called either way.
    if (enCours()) {
        arreteInterface();
    }
    TCustomSupervision2::Arrete();
}

void TCustomSupervisionInterface::setBlocageTraitement(bool blocage)
{
    TCustomSupervision2::setBlocageTraitement(blocage);
    blocageInterface(blocage);
}

QHostAddress TCustomSupervisionInterface::adressePourAutomate(const TCustomAutomate& automate) const
{
    // A server listening on one address can only be reached there.
    const QHostAddress ecoute(AddrReception());
    if (!ecoute.isNull() && ecoute != QHostAddress(QHostAddress::AnyIPv4)) {
        return ecoute;
    }
    const QList<QHostAddress> adresses = AdressesMachine ? AdressesMachine() : QNetworkInterface::allAddresses();
    // With a single address, the one registered for this server (an address an
    // administrator set in the database replaces the machine's own).
    return ChoisitAdresseServeur(adresses, automate.adresseIp(), m_addrMaitre.isEmpty() ? LocalAddr() : m_addrMaitre);
}

bool TCustomSupervisionInterface::signaleSiInconnu(const TMemoTrameRecue& trame)
{
    // The lookup does not ask for creation, so an unknown sender is reported without joining the
    // list.
    if (chercheAutomate(trame.expediteur) != nullptr) {
        return false;
    }
    Q_EMIT OnAutreAutomate(trame);
    return true;
}

void TCustomSupervisionInterface::traiteTrameCD(int /*scenario*/, int /*ligne*/, int /*msg*/, quint32 /*numeroOF*/,
                                                TMemoTrameRecue& trame, quint32 /*tick*/)
{
    signaleSiInconnu(trame);
}

void TCustomSupervisionInterface::traiteTrameCX(int /*valeur*/, TMemoTrameRecue& trame, quint32 /*tick*/)
{
    signaleSiInconnu(trame);
}

QHostAddress ChoisitAdresseServeur(const QList<QHostAddress>& adresses, const QHostAddress& automate,
                                   const QString& localAddr)
{
    if (automate.isLoopback()) {
        return QHostAddress(QHostAddress::LocalHost);
    }
    QList<QHostAddress> ipv4;
    for (const QHostAddress& a : adresses) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback()) {
            ipv4.append(a);
        }
    }
    if (ipv4.size() <= 1) {
        return QHostAddress(localAddr);
    }
    for (const QHostAddress& a : ipv4) {
        if ((a.toIPv4Address() >> 16) == (automate.toIPv4Address() >> 16)) {
            return a;
        }
    }
    // At least two addresses remain here, so index 1 exists.
    return ipv4.at(1);
}

}  // namespace velt::plc
