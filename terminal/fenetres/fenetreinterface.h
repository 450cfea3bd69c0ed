#pragma once

#include "socketinterface.h"
#include "ui/fenetreprincipale.h"

#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QTimer>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace velt::terminal {

class TCadreMachine;
class TFormInfoOF;
class TFormModifManuel;

// The shop-floor terminal's window: the connection's state, the workshop
// choice, one row per machine of the chosen workshop, and a diagnostic panel.
class TFormInterface : public TFormPrincipale {
    Q_OBJECT
public:
    TFormInterface(TParametres& parametres, QWidget* parent = nullptr);
    ~TFormInterface() override;

    TCustomSocketInterface& client() { return m_client; }
    // Start-up: server choice when several are stored, then connection. False
    // when the operator cancelled the choice or the first connection failed.
    bool demarre();
    void connecteEtInitialise();
    void afficheChoixAtelier();
    void choisitAtelier(int code);
    int atelierChoisi() const { return m_atelier; }
    void rafraichitLignes(bool toutes);
    // The 1-second pass: rows to refresh, and the watch over a silent link.
    void secondePassee();
    QString statut() const;
    QStringList journal() const { return m_journal; }
    void ajouteJournal(const QString& texte);
    int nbReconnexions() const { return m_nbReconnexions; }
    QList<TCadreMachine*> lignes() const;
    TCadreMachine* ligne(int poste) const { return m_cadres.value(poste); }
    QList<QPushButton*> boutonsAteliers() const { return m_boutonsAteliers; }
    TFormInfoOF* infoOF();
    TFormModifManuel* modifManuel();
    void lanceTremolan();
    void basculeDiagnostic();
    // The watch: a half-received message older than this cuts the link.
    int SilenceMaxMs = 30000;
    QString DossierTraces;
    // Without a message box: tests and a terminal without screen.
    std::function<void(const QString&)> erreurFatale;
    // The server's refusal of a declaration, in a box on the shop floor.
    std::function<void(const QString&)> afficheErreur;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void construit();
    void statutEtat(const QString& texte, const QColor& couleur);
    void surLigne(scenarios::TInfoLigneKTR* ligne);
    void disposeLignes();
    void deconnexionForcee();

    TCustomSocketInterface m_client;
    QString m_prefixeTitre;
    QLabel* m_info = nullptr;
    QWidget* m_panneauBoutons = nullptr;
    QPushButton* m_btnAtelier = nullptr;
    QPushButton* m_btnTremolan = nullptr;
    QStackedWidget* m_pile = nullptr;
    QScrollArea* m_defilement = nullptr;
    QWidget* m_conteneur = nullptr;
    QWidget* m_choix = nullptr;
    QWidget* m_diagnostic = nullptr;
    QLineEdit* m_editPort = nullptr;
    QLineEdit* m_editAdresse = nullptr;
    QLineEdit* m_editCommande = nullptr;
    QLabel* m_attente = nullptr;
    QLabel* m_reconnexion = nullptr;
    QPlainTextEdit* m_memo = nullptr;
    QList<QPushButton*> m_boutonsAteliers;
    QMap<int, TCadreMachine*> m_cadres;
    TCadreMachine* m_entete = nullptr;
    QPointer<TFormInfoOF> m_infoOF;
    QPointer<TFormModifManuel> m_modifManuel;
    QTimer m_seconde;
    QStringList m_journal;
    QString m_etat;
    int m_atelier = -1;
    int m_prefere = -1;
    int m_lignesAttendues = 0;
    int m_secondes = 0;
    int m_nbReconnexions = 0;
    bool m_forcee = false;
    bool m_premiereConnexion = true;
};

}  // namespace velt::terminal
