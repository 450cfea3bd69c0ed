#pragma once

#include "supervision.h"

#include <QList>

#include <array>
#include <functional>

namespace velt::plc {

// What the registration of this server in the database answers.
struct ResultatSupervisionPC {
    int IPORT = 0;
    int IETAT = 0;
    int ISUPERVISION = 0;
    QString CHADDRMAITRE;
};

// The stored procedure "SP_SUPERVISON_PC", called in a transaction of its own
// that the implementation commits.
class ProcedureSupervisionPC {
public:
    virtual ~ProcedureSupervisionPC() = default;
    virtual ResultatSupervisionPC appelle(const QString& chaddr) = 0;
};

constexpr int kErreurProcedureAbsente = -1026;

// The link as the server starts it: registered in the database, every controller
// told where the server listens, and the terminals' link driven alongside.
class TCustomSupervisionInterface : public TCustomSupervision2 {
    Q_OBJECT
public:
    explicit TCustomSupervisionInterface(QObject* parent = nullptr, Horloge* horloge = nullptr);

    void setProcSupervisionPC(ProcedureSupervisionPC* procedure) { m_procedure = procedure; }
    ProcedureSupervisionPC* ProcSupervisionPC() const { return m_procedure; }
    QString AddrMaitre() const { return m_addrMaitre; }
    bool EnvoiInitDemarrage = true;
    int CodeSociete = 0;
    QString NomSociete;
    int PortInterface = 2002;
    // The machine's addresses, asked again at each start (a test gives its own).
    std::function<QList<QHostAddress>()> AdressesMachine;

    // Registration of this server in the database, once per component.
    void Inscription();
    // Registration (once), controllers loaded, link started, address frames queued.
    virtual void DemarreAvecInscription();
    // The server's address and port written again into one controller (no event).
    void ecritAdresse(TCustomAutomate& automate, bool avecInit = false);
    void Arrete() override;
    void setBlocageTraitement(bool blocage) override;

Q_SIGNALS:
    void OnInitPC(bool force);
    void OnEcritureAdrPC(const QList<quint16>& adresse);
    void OnAutreAutomate(const velt::plc::TMemoTrameRecue& trame);
    void OnGlobalSupervision();

protected:
    // Hooks of the layers above: the controller list and the terminals' link.
    virtual void chargeAutomatesEtInterface() {}
    virtual void avantDemarrage() {}
    virtual void apresDemarrage() {}
    virtual void demarrageTermine() {}
    virtual void arreteInterface() {}
    virtual void blocageInterface(bool /*blocage*/) {}
    // The address written into a controller's registers at start-up.
    virtual QHostAddress adressePourAutomate(const TCustomAutomate& automate) const;

    // Without a scenario layer, frames from unknown senders are only reported.
    void traiteTrameCD(int scenario, int ligne, int msg, quint32 numeroOF, TMemoTrameRecue& trame,
                       quint32 tick) override;
    void traiteTrameCX(int valeur, TMemoTrameRecue& trame, quint32 tick) override;
    bool signaleSiInconnu(const TMemoTrameRecue& trame);

private:
    ProcedureSupervisionPC* m_procedure = nullptr;
    bool m_inscrit = false;
    QString m_addrMaitre;
};

// The address a controller is told, on the controller's own network: loopback
// for a controller on this machine; with a single address, the server's local
// address; with several, the first sharing the controller's first two bytes,
// else the second one.
QHostAddress ChoisitAdresseServeur(const QList<QHostAddress>& adresses, const QHostAddress& automate,
                                   const QString& localAddr);

}  // namespace velt::plc
