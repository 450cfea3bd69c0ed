// Declarations made at the terminals, turned into registers and scenarios.
#include "declarations.h"
#include "registres.h"

#include "commandes.h"
#include "dbsupervision.h"

#include <QElapsedTimer>
#include <QtEndian>

namespace velt::scenarios {

namespace {

// The payload with the line number in place of the station, for the events.
QByteArray avecLigne(QByteArray charge, int taille, int ligne)
{
    charge = declaration::aTaille(charge, taille);
    qToLittleEndian<qint32>(ligne, charge.data());
    return charge;
}

}  // namespace

TDBAutomate* TDBSupervision2::automateDuPoste(int poste, TInfoLigne*& ligne) const
{
    for (int i = 0; i < NbAutomate(); ++i) {
        if (TInfoLigne* l = automateDb(i)->lignePoste(poste)) {
            ligne = l;
            return automateDb(i);
        }
    }
    ligne = nullptr;
    return nullptr;
}

void TDBSupervision2::prepareDeclaration(int scenario, const TInfoLigne& ligne, quint32 numeroOF)
{
    m_scenario.efface();
    m_scenario.setScenario(static_cast<plc::Mot>(scenario));
    m_scenario.setLigne(static_cast<plc::Mot>(ligne.PosteAutomate));
    m_scenario.setMsg(0);
    m_scenario.setNumeroOF(numeroOF);
    m_scenario.SecondesEcoulees = 0;
}

int TDBSupervision2::RelitOFPoste(int poste)
{
    TInfoLigne* ligne = nullptr;
    TDBAutomate* automate = automateDuPoste(poste, ligne);
    if (automate == nullptr) {
        return 0;
    }
    QElapsedTimer chrono;
    chrono.start();
    prepareDeclaration(Scenario::ChangementOF, *ligne, 0);
    int resultat = 0;
    try {
        changementOFInitialisation(*automate, *ligne);
    } catch (const EExceptionSupervision& e) {
        resultat = e.code();
    }
    Q_EMIT OnPrevenirModificationOFs(automate, m_scenario, resultat, static_cast<int>(chrono.elapsed()));
    return resultat;
}

bool TDBSupervision2::CommandeInterface(const QByteArray& nom, const QByteArray& charge,
                                        const std::function<void(const QByteArray&, const QByteArray&)>& /*repondre*/)
{
    const auto poste = [&] { return declaration::i32(declaration::aTaille(charge, 4), 0); };
    TInfoLigne* ligne = nullptr;
    if (nom == "MODIF_REBUT") {
        const TModifRebut m = TModifRebut::lit(charge);
        if (TDBAutomate* a = automateDuPoste(m.NPoste, ligne)) {
            Q_EMIT OnModifRebut(a, declaration::aTaille(charge, 8));
            if (a->AutomateReel()) {
                prepareDeclaration(Scenario::Rebut, *ligne, static_cast<quint32>(std::max(0, ligne->CodeOF)));
                m_scenario.setRebut_Quantite(static_cast<plc::DoubleMot>(m.Quantite));
                m_scenario.setRebut_Defaut(99);
                m_scenario.setRebut_Cause(99);
                traiteScenario(*a, Scenario::Rebut);
            }
        }
        return true;
    }
    if (nom == "MODIF_EMPREINTE") {
        const TModifEmpreinte m = TModifEmpreinte::lit(charge);
        if (TDBAutomate* a = automateDuPoste(m.NPoste, ligne)) {
            Q_EMIT OnModifEmpreinte(a, declaration::aTaille(charge, 8));
            a->ecritMot(ligne->base() + registre::EmpreintesReel, m.NbEmpreinte);
            prepareDeclaration(Scenario::NbEmpreinte, *ligne, static_cast<quint32>(std::max(0, ligne->CodeOF)));
            m_scenario.setNbEmpreinte_NbEmpr(static_cast<plc::Mot>(m.NbEmpreinte));
            m_scenario.NbEmpreinte_Manuel = true;
            traiteScenario(*a, Scenario::NbEmpreinte);
        }
        return true;
    }
    if (nom == "MODIF_ETAT_POSTE") {
        const TModifEtatPoste m = TModifEtatPoste::lit(charge);
        if (TDBAutomate* a = automateDuPoste(m.NPoste, ligne)) {
            Q_EMIT OnModifEtatPoste(a, avecLigne(charge, 12, ligne->PosteAutomate));
            if (a->AutomateReel()) {
                // The controller sends the state change itself.
                a->ecritMot(ligne->base() + registre::EtatOFPropose, m.Etat);
                a->ecritMot(ligne->base() + registre::DemandeOFPropose, 4);
            } else {
                prepareDeclaration(Scenario::EvtPoste, *ligne, static_cast<quint32>(std::max(0, m.CodeOF)));
                m_scenario.setEvtPoste_Evt(static_cast<plc::Mot>(m.Etat));
                traiteScenario(*a, Scenario::EvtPoste);
            }
        }
        return true;
    }
    if (nom == "MODIF_CHANGEMENT_OF") {
        const TModifChangementOF m = TModifChangementOF::lit(charge);
        if (TDBAutomate* a = automateDuPoste(m.NPoste, ligne)) {
            Q_EMIT OnModifChangementOF(a, avecLigne(charge, 15, ligne->PosteAutomate));
            const int b = ligne->base();
            if (a->AutomateReel()) {
                if (m.Arret) {
                    a->ecritMot(b + registre::EtatOFPropose, 4000);
                    a->ecritMot(b + registre::DemandeOFPropose, 4);
                } else {
                    a->ecritDoubleMot(b + registre::OFPropose, static_cast<std::uint32_t>(m.CodeOF));
                    a->ecritMot(b + registre::DrapeauxOFPropose, (m.Finaliser ? 1 : 0) + 2 * (m.Prepare ? 1 : 0));
                    a->OFDemarrageManuel = m.OFAPasser;
                    a->ecritMot(b + registre::DemandeOFPropose, 2);
                }
            } else {
                prepareDeclaration(Scenario::ChangementOF, *ligne, static_cast<quint32>(m.CodeOF));
                if (!m.Arret) {
                    a->OFDemarrageManuel = m.OFAPasser;
                    try {
                        scenarioChangementOF(*a, *ligne, false);
                    } catch (const std::exception&) {
                        return true;  // the change failed: no state follows
                    }
                }
                const int etat = m.Arret ? 4000 : m.CodeOF == 0 ? 2000 : m.Prepare ? 3000 : 4000;
                prepareDeclaration(Scenario::EvtPoste, *ligne, static_cast<quint32>(m.CodeOF));
                m_scenario.setEvtPoste_Evt(static_cast<plc::Mot>(etat));
                traiteScenario(*a, Scenario::EvtPoste);
            }
        }
        return true;
    }
    if (nom == "MODIF_QUANTITE") {
        if (TDBAutomate* a = automateDuPoste(poste(), ligne)) {
            Q_EMIT OnModifQuantite(a, avecLigne(charge, 32, ligne->PosteAutomate));
        }
        return true;
    }
    if (nom == "MODIF_EQUIPE_MANUEL") {
        const TModifEquipeManuel m = TModifEquipeManuel::lit(charge);
        if (TDBAutomate* a = automateDuPoste(m.NPoste, ligne)) {
            Q_EMIT OnModifEquipeManuel(a, declaration::aTaille(charge, 52));
            if (ligne->CodeOF == m.CodeOF) {
                RelitOFPoste(m.NPoste);
            }
        }
        return true;
    }
    return false;
}

}  // namespace velt::scenarios
