#pragma once

#include "ui/fenetreprincipale.h"

#include <QPointer>

class QMenu;
class QSystemTrayIcon;

namespace velt::serveur {

class ServeurSuivi;
class TFormDebug;
class TFormOption;
class TFormResultScenario;

// The server's small window: four buttons, and an icon in the notification
// area where the program lives once minimised.
class TFormPrincipaleServeur : public TFormPrincipale {
    Q_OBJECT
public:
    TFormPrincipaleServeur(TParametres& parametres, ServeurSuivi& serveur, QWidget* parent = nullptr);
    ~TFormPrincipaleServeur() override;

    TFormDebug* console();
    TFormOption* options();
    TFormResultScenario* resultats();
    void ouvreConsole();
    void ouvreOptions();
    void ouvreResultats();
    void iconise();
    void montre();
    void quitte();
    // The main icon once the link was started, the "NON" icon before.
    void actualiseIcone();
    bool iconeLiaison() const { return m_iconeLiaison; }
    QMenu* menuIcone() const { return m_menu; }
    QSystemTrayIcon* icone() const { return m_icone; }

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void construitBoutons();
    void construitIcone();
    ServeurSuivi& m_serveur;
    QSystemTrayIcon* m_icone = nullptr;
    QMenu* m_menu = nullptr;
    QPointer<TFormDebug> m_console;
    QPointer<TFormOption> m_options;
    QPointer<TFormResultScenario> m_resultats;
    bool m_iconeLiaison = false;
    bool m_quitte = false;
};

}  // namespace velt::serveur
