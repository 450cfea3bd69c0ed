/*
 * Runs the main window of a shop-floor terminal: it opens the link to the server, turns the
 * server's signals into rows on screen, and rebuilds the link when it is stuck. demarre copies the
 * stored port and address into the diagnostic fields, and connecteEtInitialise connects with
 * whatever those fields hold, then asks for states and workshops. The start-up information brings
 * up the workshop choice; choisitAtelier then asks for one workshop's lines, and surLigne creates
 * or refreshes a row for each line received. Rows are kept in m_cadres by NPoste and accepted only
 * while m_atelier is set and the scrolling page is the current one. A one-second timer refreshes
 * the rows and watches for a message left half received.
 */
#include "fenetreinterface.h"

#include "cadremachine.h"
#include "core/paths.h"
#include "fenetreinfoof.h"
#include "formmodifmanuel.h"
#include "settings/parametres.h"
#include "ui/boitesmessages.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextStream>
#include <QVBoxLayout>
#include "core/terminaison.h"

namespace velt::terminal {

namespace {

// The logos: a double click opens the about box, Ctrl+click on the left one the diagnostic panel.
class Logo : public QLabel {
public:
    Logo(QWidget* parent, std::function<void()> ctrlClic)
        : QLabel(QStringLiteral("VELT"), parent), m_ctrlClic(std::move(ctrlClic))
    {
        QFont f = font();
        f.setBold(true);
        f.setPixelSize(20);
        setFont(f);
        setMargin(6);
    }

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        // The right-hand logo is built with an empty function, and calling an empty std::function
        // throws, hence the second test.
        if ((e->modifiers() & Qt::ControlModifier) && m_ctrlClic) {
            m_ctrlClic();
        }
    }
    // Qt delivers an ordinary press before the double click, so a Ctrl+double click on the left
    // logo also toggles the diagnostic panel through mousePressEvent.
    void mouseDoubleClickEvent(QMouseEvent*) override
    {
        MessageInformation(QStringLiteral("VELT - Interface\nTerminal d'atelier du suivi de production."));
    }

private:
    std::function<void()> m_ctrlClic;
};

}  // namespace

TFormInterface::TFormInterface(TParametres& parametres, QWidget* parent)
    : TFormPrincipale(parametres, QStringLiteral("VELT - Interface"), parent)
{
    // The title is saved before any workshop name is added, so every later title is built from the
    // same prefix instead of growing at each change.
    m_prefixeTitre = windowTitle() + QStringLiteral(" - ");
    DossierTraces = DossierExecutable();
    setMinimumSize(600, 350);
    // The widgets must exist before the signals are connected: the handlers below write to the
    // status label, the memo and the stacked pages.
    construit();
    m_client.bip = [] { QApplication::beep(); };
    // Both functions are public members with a message box as default; a caller can replace them,
    // and the handlers read them at the time of the call.
    erreurFatale = [](const QString& texte) { MessageErreur(texte); };
    afficheErreur = [](const QString& texte) { MessageErreur(texte); };

    // The timer starts only on a successful connection. secondePassee stops it when it cuts a
    // stuck link, and the next successful connection starts it again.
    connect(&m_client, &TCustomSocketInterface::OnSessionConnected, this, [this](int erreur) {
        if (erreur == 0) {
            statutEtat(QStringLiteral("Connecté"), palette().color(QPalette::Button));
            m_seconde.start();
        }
    });
    connect(&m_client, &TCustomSocketInterface::OnSessionClosed, this, [this] {
        statutEtat(QStringLiteral("Déconnecté"), Qt::red);
        if (m_forcee) {
            // Queued, so that the reconnection starts after the closing signal has returned and
            // not from inside the socket's own closing. secondePassee also calls deconnexionForcee
            // directly; whichever comes second finds m_forcee cleared and does nothing.
            QMetaObject::invokeMethod(this, &TFormInterface::deconnexionForcee, Qt::QueuedConnection);
        }
    });
    connect(&m_client, &TCustomSocketInterface::OnInfosDemarrage, this, [this](const liaison::InfoDemarrage& infos) {
        // With one workshop there is nothing to choose: the button is hidden and
        // afficheChoixAtelier picks that workshop by itself.
        m_btnAtelier->setVisible(infos.NbAteliers > 1);
        setWindowTitle(m_prefixeTitre + QStringLiteral("KTR"));
        // After a reconnection the workshop on screen is chosen again without the operator.
        if (m_atelier >= 0) {
            m_prefere = m_atelier;
        }
        afficheChoixAtelier();
    });
    connect(&m_client, &TCustomSocketInterface::OnProcessCommand, this,
            [this](const QByteArray& nom, const QByteArray& charge) {
                if (nom == "LST_ATELIER") {
                    // afficheChoixAtelier switches to the choice page, so a list that arrives
                    // while rows are on screen is left aside rather than taking the operator away
                    // from them.
                    if (m_pile->currentWidget() == m_choix) {
                        afficheChoixAtelier();
                    }
                } else if (nom == "REQ_CONST") {
                    ajouteJournal(QStringLiteral("Reception des bornes"));
                    // All the rows are redrawn, whatever their refresh counter says, since the
                    // bounds just received can concern any of them.
                    rafraichitLignes(true);
                } else if (nom == "ERREUR") {
                    ajouteJournal(QStringLiteral("ERREUR ") + QString::fromLatin1(charge));
                } else if (nom != "LST_POSTE" && nom != "LST_ETAT" && nom != "INFO" && !nom.startsWith("REQ_") &&
                           nom != "SAUVE" && !nom.startsWith("RESULT_SCEN")) {
                    // Only the names left over by the exclusions above are written. REQ_CONST has
                    // its own branch earlier, so the test on the REQ_ prefix does not swallow it.
                    ajouteJournal(QString::fromLatin1(nom));
                }
            });
    connect(&m_client, &TCustomSocketInterface::OnLigne, this,
            [this](scenarios::TInfoLigneKTR* l, bool) { surLigne(l); });
    connect(&m_client, &TCustomSocketInterface::OnSauvegarde, this, [this](bool enCours) {
        if (enCours) {
            ajouteJournal(QStringLiteral("Début sauvegarde sur le serveur."));
            statutEtat(QStringLiteral("Sauvegarde en cours..."), Qt::blue);
        } else {
            ajouteJournal(QStringLiteral("Fin sauvegarde sur le serveur."));
            statutEtat(QStringLiteral("Connecté"), palette().color(QPalette::Button));
        }
    });
    connect(&m_client, &TCustomSocketInterface::OnResultatScenario, this, [this](bool ok, const QString& texte) {
        ajouteJournal((ok ? QStringLiteral("RESULT_SCEN_OK ") : QStringLiteral("RESULT_SCEN_NOK ")) + texte);
        if (!ok) {
            QApplication::beep();
            afficheErreur(QStringLiteral("Erreur dans le traitement du scénario :\r\n") + texte);
        }
    });
    connect(&m_client, &TCustomSocketInterface::OnCommandeDeconnexion, this, [this] {
        // Confirmation is switched off before quit, which in Qt 6 first asks the windows to close:
        // a question to the operator could otherwise hold up an exit ordered by the server.
        setConfirmerFermeture(false);
        QCoreApplication::quit();
    });
    m_seconde.setInterval(1000);
    connect(&m_seconde, &QTimer::timeout, this, &TFormInterface::secondePassee);
}

// The link is cut in the destructor's body, while the members and child widgets used by the signal
// handlers still exist.
TFormInterface::~TFormInterface() { m_client.Deconnecte(); }

// Stacks three bands from top to bottom: the button bar, the pages (rows or workshop choice) and
// the diagnostic panel, hidden at first. The member pointers do not own anything; the Qt parents
// delete the widgets.
void TFormInterface::construit()
{
    auto* centre = new QWidget(this);
    auto* principal = new QVBoxLayout(centre);
    principal->setContentsMargins(0, 0, 0, 0);
    m_panneauBoutons = new QWidget(centre);
    auto* rangee = new QHBoxLayout(m_panneauBoutons);
    rangee->addWidget(new Logo(m_panneauBoutons, [this] { basculeDiagnostic(); }));
    // Each call appends to the bar at once, so the order of the calls is the order of the buttons
    // on screen.
    const auto bouton = [&](const QString& texte, const QString& bulle) {
        auto* b = new QPushButton(texte, m_panneauBoutons);
        b->setToolTip(bulle);
        b->setMinimumHeight(40);
        rangee->addWidget(b);
        return b;
    };
    auto* raffraichir = bouton(QStringLiteral("Raffraichir"), QStringLiteral("Relire les informations du serveur"));
    m_btnAtelier = bouton(QStringLiteral("Groupe"), QStringLiteral("Choix du groupe de machine à afficher"));
    auto* iconiser = bouton(QStringLiteral("Iconizer"), QStringLiteral("Iconiser le terminal"));
    auto* quitter = bouton(QStringLiteral("Quitter"), QStringLiteral("Quitter le terminal"));
    m_btnTremolan = bouton(QStringLiteral("Tremolan"), QStringLiteral("Lancer le planning"));
    m_info = new QLabel(m_panneauBoutons);
    QFont f = m_info->font();
    f.setPixelSize(18);
    f.setBold(true);
    m_info->setFont(f);
    rangee->addWidget(m_info, 1);
    rangee->addWidget(new Logo(m_panneauBoutons, {}));
    // Without this the bar would not paint its own background, and the Window colour set by
    // statutEtat would not show.
    m_panneauBoutons->setAutoFillBackground(true);
    principal->addWidget(m_panneauBoutons);

    m_pile = new QStackedWidget(centre);
    m_defilement = new QScrollArea(m_pile);
    // disposeLignes sets the container's size itself; a resizable scroll area would override it.
    m_defilement->setWidgetResizable(false);
    m_defilement->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_conteneur = new QWidget;
    // The scroll area takes ownership of the container, which is why it is created without a
    // parent.
    m_defilement->setWidget(m_conteneur);
    m_choix = new QWidget(m_pile);
    m_pile->addWidget(m_defilement);
    m_pile->addWidget(m_choix);
    principal->addWidget(m_pile, 1);

    m_diagnostic = new QWidget(centre);
    auto* diag = new QVBoxLayout(m_diagnostic);
    auto* ligneDiag = new QHBoxLayout;
    m_editPort = new QLineEdit(m_diagnostic);
    m_editAdresse = new QLineEdit(m_diagnostic);
    m_editCommande = new QLineEdit(QStringLiteral("INIT"), m_diagnostic);
    auto* envoyer = new QPushButton(QStringLiteral("&Send"), m_diagnostic);
    auto* deconnecter = new QPushButton(QStringLiteral("Disconnect"), m_diagnostic);
    auto* raz = new QPushButton(QStringLiteral("RAZ buffer"), m_diagnostic);
    m_attente = new QLabel(QStringLiteral("Attente :"), m_diagnostic);
    m_reconnexion = new QLabel(QStringLiteral("Nb reconnexion :"), m_diagnostic);
    for (QWidget* w : std::initializer_list<QWidget*>{m_editPort, m_editAdresse, m_editCommande, envoyer, deconnecter,
                                                      raz, m_attente, m_reconnexion}) {
        ligneDiag->addWidget(w);
    }
    diag->addLayout(ligneDiag);
    m_memo = new QPlainTextEdit(m_diagnostic);
    m_memo->setReadOnly(true);
    // Same limit as m_journal, so the memo and the list kept for the trace hold the same span.
    m_memo->setMaximumBlockCount(100);
    diag->addWidget(m_memo);
    m_diagnostic->hide();
    principal->addWidget(m_diagnostic);
    setCentralWidget(centre);

    connect(raffraichir, &QPushButton::clicked, this, &TFormInterface::connecteEtInitialise);
    connect(m_btnAtelier, &QPushButton::clicked, this, [this] {
        // Forgetting the workshop takes all three steps. The stored -1 stops the next start from
        // choosing it, m_atelier = -1 makes surLigne drop rows and keeps a reconnection from
        // restoring it, and m_prefere = -1 stops afficheChoixAtelier from selecting it again at
        // once.
        parametres().EcritEntier({}, QStringLiteral("Atelier"), -1);
        m_atelier = -1;
        m_prefere = -1;
        m_btnAtelier->setToolTip(QStringLiteral("Choix du groupe de machine à afficher"));
        afficheChoixAtelier();
    });
    connect(iconiser, &QPushButton::clicked, this, &QWidget::showMinimized);
    connect(quitter, &QPushButton::clicked, this, &QWidget::close);
    connect(m_btnTremolan, &QPushButton::clicked, this, &TFormInterface::lanceTremolan);
    connect(envoyer, &QPushButton::clicked, this, [this] {
        // While disconnected, this click only connects; the command typed is not sent and needs a
        // second click. Declining to store the changes does not cancel them, because
        // connecteEtInitialise reads the fields and not the settings.
        if (!m_client.connecte()) {
            if (m_editPort->text().toInt() != m_client.Port() || m_editAdresse->text() != m_client.Adresse()) {
                if (Confirmation(QStringLiteral(
                        "L'adresse et/ou le port du serveur ont été modifié. Mémoriser les changements ?"))) {
                    parametres().EcritEntier({}, QStringLiteral("PortVELT"), m_editPort->text().toInt());
                    parametres().EcritChaine({}, QStringLiteral("AdresseVELT"), m_editAdresse->text());
                }
            }
            connecteEtInitialise();
            return;
        }
        const QString texte = m_editCommande->text();
        // The text is split at its first equals sign: "INIT=3" sends INIT with "3", "A=B=C" sends
        // A with "B=C", and "INIT" alone sends an empty payload.
        const qsizetype egal = texte.indexOf(u'=');
        m_client.envoieTexte(egal < 0 ? texte.toLatin1() : texte.left(egal).toLatin1(),
                             egal < 0 ? QByteArray() : texte.mid(egal + 1).toLatin1());
    });
    connect(deconnecter, &QPushButton::clicked, this, [this] { m_client.Deconnecte(); });
    connect(raz, &QPushButton::clicked, this, [this] { m_client.razBuffer(); });
    // textEdited is raised by typing and not by setText, so demarre can fill the fields without
    // cutting the link.
    connect(m_editPort, &QLineEdit::textEdited, this, [this] { m_client.Deconnecte(); });
    connect(m_editAdresse, &QLineEdit::textEdited, this, [this] { m_client.Deconnecte(); });
}

void TFormInterface::basculeDiagnostic() { m_diagnostic->setVisible(!m_diagnostic->isVisible()); }

void TFormInterface::ajouteJournal(const QString& texte)
{
    const QString ligne = QTime::currentTime().toString(QStringLiteral("hh:mm:ss")) + QStringLiteral(" : ") + texte;
    m_journal.append(ligne);
    // Oldest lines go first beyond 100; what remains is what deconnexionForcee writes to its
    // trace.
    while (m_journal.size() > 100) {
        m_journal.removeFirst();
    }
    m_memo->appendPlainText(ligne);
}

void TFormInterface::statutEtat(const QString& texte, const QColor& couleur)
{
    // m_etat keeps the bare text for statut(), without the prefix added on the label.
    m_etat = texte;
    m_info->setText(m_prefixeTitre + texte);
    QPalette p = m_panneauBoutons->palette();
    p.setColor(QPalette::Window, couleur);
    m_panneauBoutons->setPalette(p);
}

QString TFormInterface::statut() const { return m_etat; }

bool TFormInterface::demarre()
{
    TParametres& p = parametres();
    const QRect ecran = QApplication::primaryScreen() != nullptr ? QApplication::primaryScreen()->availableGeometry()
                                                                 : QRect(0, 0, 1280, 800);
    move(0, 0);
    // The stored size is capped to the available screen. On the 1280 x 800 fallback, no stored
    // height gives 776 and a stored 900 gives 800.
    resize(std::min(p.LitEntier({}, QStringLiteral("Largeur"), ecran.width()), ecran.width()),
           std::min(p.LitEntier({}, QStringLiteral("Hauteur"), ecran.height() - 24), ecran.height()));
    m_prefere = p.LitEntier({}, QStringLiteral("Atelier"), 0);
    m_editPort->setText(QString::number(p.LitEntier({}, QStringLiteral("PortVELT"), 2002)));
    QStringList serveurs{p.LitChaine({}, QStringLiteral("AdresseVELT"), QStringLiteral("127.0.0.1"))};
    // Further servers are read from AdresseVELT2 to AdresseVELT9, up to the first empty one: if 2
    // and 4 are stored without 3, the fourth is not offered.
    for (int i = 2; i <= 9; ++i) {
        const QString s = p.LitChaine({}, QStringLiteral("AdresseVELT%1").arg(i), QString());
        if (s.isEmpty()) {
            break;
        }
        serveurs << s;
    }
    QString adresse = serveurs.first();
    if (serveurs.size() > 1) {
        QDialog choix(this);
        choix.setWindowTitle(QStringLiteral("Serveur VELT"));
        auto* l = new QVBoxLayout(&choix);
        l->addWidget(new QLabel(QStringLiteral("Choix du serveur :"), &choix));
        auto* liste = new QListWidget(&choix);
        liste->addItems(serveurs);
        // The list may be shorter than when the choice was stored: with three servers, a stored 5
        // becomes row 2.
        liste->setCurrentRow(std::clamp(p.LitEntier({}, QStringLiteral("AdresseVELTDefaut"), 0), 0,
                                        static_cast<int>(serveurs.size()) - 1));
        l->addWidget(liste);
        auto* boutons = new QDialogButtonBox(&choix);
        boutons->addButton(QStringLiteral("Valider"), QDialogButtonBox::AcceptRole);
        boutons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
        l->addWidget(boutons);
        connect(boutons, &QDialogButtonBox::accepted, &choix, &QDialog::accept);
        connect(boutons, &QDialogButtonBox::rejected, &choix, &QDialog::reject);
        // Without anybody to answer, the server chosen last time.
        if (affichageInteractif() && choix.exec() != QDialog::Accepted) {
            return false;
        }
        // Written even when the box was not shown, so a stored row outside the list is replaced by
        // the one really used.
        p.EcritEntier({}, QStringLiteral("AdresseVELTDefaut"), liste->currentRow());
        adresse = serveurs.value(liste->currentRow(), adresse);
    }
    // Must come before connecteEtInitialise, which takes the address from this field and nowhere
    // else.
    m_editAdresse->setText(adresse);
    m_memo->clear();
    m_btnTremolan->setEnabled(false);
    connecteEtInitialise();
    return m_client.connecte();
}

// Serves the start, the refresh button, the Send button and the forced reconnection. When the link
// is already up it goes straight to the two requests, which is how a refresh works.
void TFormInterface::connecteEtInitialise()
{
    try {
        if (!m_client.connecte()) {
            statutEtat(QStringLiteral("Connexion en cours ..."), Qt::red);
            m_client.setPort(m_editPort->text().toInt());
            m_client.setAdresse(m_editAdresse->text());
            const int erreur = m_client.Connecte();
            if (erreur != 0) {
                statutEtat(QStringLiteral("Déconnecté"), Qt::red);
                // Only a failure before the first success is fatal; later ones just show the
                // disconnected state and leave the terminal running. An ErreurInterface exception
                // is reported as fatal in either case.
                if (m_premiereConnexion) {
                    erreurFatale(
                        QStringLiteral(
                            "Impossible de ce connecté au serveur.\n\rCause possible : serveur VELT non démarré, "
                            "port/adresse incorrecte\n\r(info : adresse = %1, port=%2)\n\r\n\rLe programme va être "
                            "arrêté.")
                            .arg(m_client.Adresse())
                            .arg(m_client.Port()));
                }
                return;
            }
        }
        m_premiereConnexion = false;
        m_btnTremolan->setEnabled(true);
        m_client.envoieTexte("INIT_ETATS");
        m_client.envoieTexte("INIT_ATELIER");
    } catch (const ErreurInterface& e) {
        erreurFatale(QStringLiteral("Erreur pendant l'initialisation :\n\r") + e.message() +
                     QStringLiteral("\n\r\n\rLe programme va être arrêté."));
    }
}

void TFormInterface::afficheChoixAtelier()
{
    // The old buttons are deleted here and not in choisitAtelier, which may be running inside the
    // click of one of them.
    qDeleteAll(m_boutonsAteliers);
    m_boutonsAteliers.clear();
    m_pile->setCurrentWidget(m_choix);
    const QList<liaison::AtelierLien> ateliers = m_client.ateliers();
    // Takes the larger of the received and announced counts, so "only one" needs both to agree:
    // with three announced and one received so far, n is 3 and the single entry is not chosen
    // automatically.
    const int n = std::max(static_cast<int>(ateliers.size()), m_client.infos().NbAteliers);
    if (n <= 0 || ateliers.isEmpty()) {
        return;
    }
    QFont police = font();
    police.setPixelSize(20);
    const QFontMetrics mesure(police);
    int largeur = 200;
    for (const auto& a : ateliers) {
        largeur = std::max(largeur, mesure.horizontalAdvance(a.Libelle));
    }
    // Room around the longest label: one of 250 pixels gives 282, and labels under the minimum of
    // 200 give 232.
    largeur += 24 + 8;
    const QVector<QRect> places =
        DispositionChoixAtelier(static_cast<int>(ateliers.size()), m_choix->width(), m_choix->height(), largeur);
    for (int i = 0; i < ateliers.size(); ++i) {
        auto* b = new QPushButton(ateliers[i].Libelle, m_choix);
        b->setFont(police);
        b->setGeometry(places.value(i));
        b->setProperty("code", ateliers[i].Code);
        // A child added to a parent already on screen stays hidden until it is shown explicitly.
        b->show();
        const int code = ateliers[i].Code;
        connect(b, &QPushButton::clicked, this, [this, code] { choisitAtelier(code); });
        m_boutonsAteliers.append(b);
    }
    // Must follow the creation of the buttons, so that they are there if no workshop is chosen
    // automatically and the operator has to pick one.
    for (const auto& a : ateliers) {
        if (n == 1 || a.Code == m_prefere) {
            choisitAtelier(a.Code);
            return;
        }
    }
}

// Replaces the whole set of rows by those of another workshop. The rows themselves are not built
// here: surLigne makes them as the server's lines arrive.
void TFormInterface::choisitAtelier(int code)
{
    // The preference serves once; left in place, it would reselect this workshop the next time the
    // list is shown.
    m_prefere = -1;
    qDeleteAll(m_cadres);
    m_cadres.clear();
    delete m_entete;
    m_entete = nullptr;
    m_atelier = code;
    // The expected count lets disposeLignes size the rows for the full workshop before they have
    // all arrived.
    m_lignesAttendues = m_client.NbLignesAtelier(code);
    m_client.envoieTexte("INIT", QByteArray::number(code));
    m_pile->setCurrentWidget(m_defilement);
    parametres().EcritEntier({}, QStringLiteral("Atelier"), code);
    QString libelle;
    for (const auto& a : m_client.ateliers()) {
        if (a.Code == code) {
            libelle = a.Libelle;
        }
    }
    m_btnAtelier->setToolTip(QStringLiteral("Choix du groupe de machine à afficher\r\nAffiché : ") + libelle);
    // The operator sees which workshop the rows are.
    setWindowTitle(m_prefixeTitre + QStringLiteral("KTR") +
                   (libelle.trimmed().isEmpty() ? QString() : QStringLiteral(" - ") + libelle.trimmed()));
    // The header is the same kind of frame as a row, with -1 in place of a line number, and is
    // kept out of m_cadres.
    m_entete = new TCadreMachine(m_client, -1, m_conteneur);
    m_entete->show();
    disposeLignes();
}

void TFormInterface::surLigne(scenarios::TInfoLigneKTR* l)
{
    // A line received while the operator is choosing a workshop is dropped, so it cannot create a
    // row for the workshop just left.
    if (m_atelier < 0 || m_pile->currentWidget() != m_defilement) {
        return;
    }
    TCadreMachine* cadre = m_cadres.value(l->NPoste);
    if (cadre == nullptr) {
        cadre = new TCadreMachine(m_client, l->NPoste, m_conteneur);
        cadre->CompteurRafraichissement = 0;
        connect(cadre, &TCadreMachine::clic, this, [this](int poste) { infoOF()->montre(poste); });
        connect(cadre, &TCadreMachine::doubleClic, this, [this](int poste) {
            // The information window may still be open from an earlier click; it is closed so that
            // it does not cover the declaration window.
            if (m_infoOF != nullptr) {
                m_infoOF->close();
            }
            modifManuel()->montre(poste);
        });
        m_cadres.insert(l->NPoste, cadre);
        cadre->show();
        // The layout is redone only when a row is added; a known row just refreshes its contents.
        disposeLignes();
    }
    cadre->rafraichit();
}

// The order is that of the NPoste keys, which can differ from the order on screen.
QList<TCadreMachine*> TFormInterface::lignes() const { return m_cadres.values(); }

void TFormInterface::disposeLignes()
{
    // Without a header no workshop is displayed yet, and a resize at that stage has nothing to lay
    // out.
    if (m_entete == nullptr) {
        return;
    }
    const int largeur = m_defilement->viewport()->width();
    // With 10 lines expected and 3 received, the step is computed for 10, so the rows keep their
    // height while the others come in. More rows than expected raise the count.
    const int n = std::max(m_lignesAttendues, static_cast<int>(m_cadres.size()));
    const double pas = PasLignes(n, m_defilement->viewport()->height());
    m_entete->setGeometry(GeometrieLigne(1, pas, largeur));
    // Rows in the order of their screen position.
    QList<TCadreMachine*> rangees = m_cadres.values();
    std::sort(rangees.begin(), rangees.end(), [this](TCadreMachine* a, TCadreMachine* b) {
        const auto* la = m_client.ligne(a->NPoste());
        const auto* lb = m_client.ligne(b->NPoste());
        // A line the client does not know counts as position 0 and sorts to the top; rows with
        // equal positions have no guaranteed order between them.
        return (la != nullptr ? la->NumMachineEcran : 0) < (lb != nullptr ? lb->NumMachineEcran : 0);
    });
    // The header holds position 1, so the machines begin at 2.
    int position = 2;
    int bas = 20;
    for (TCadreMachine* c : rangees) {
        const QRect g = GeometrieLigne(position++, pas, largeur);
        c->setGeometry(g);
        if (auto* l = m_client.ligne(c->NPoste())) {
            l->PosX = 1;
            l->PosY = g.top();
        }
        // QRect::bottom is top + height - 1: a row at 40 with height 30 has bottom 69, and the
        // container must reach 70.
        bas = g.bottom() + 1;
    }
    m_conteneur->resize(largeur, std::max(bas, 20));
}

void TFormInterface::resizeEvent(QResizeEvent* event)
{
    TFormPrincipale::resizeEvent(event);
    disposeLignes();
}

void TFormInterface::rafraichitLignes(bool toutes)
{
    if (m_entete != nullptr) {
        m_entete->rafraichit();
    }
    for (TCadreMachine* c : m_cadres) {
        // The one-second pass leaves out rows whose counter has gone past 5; passing true takes
        // them in as well.
        if (toutes || c->CompteurRafraichissement <= 5) {
            c->rafraichit();
        }
    }
}

void TFormInterface::secondePassee()
{
    ++m_secondes;
    m_attente->setText(QStringLiteral("Attente : %1/%2").arg(m_client.LgRecuAttente()).arg(m_client.TailleBuffer));
    // Below this waiting length the link is taken as normal: rows are refreshed each second, and
    // every row at each 60th tick. Above it the refresh is skipped, and only a long silence leads
    // to a cut.
    if (m_client.LgRecuAttente() < 10001) {
        rafraichitLignes(m_secondes % 60 == 0);
        return;
    }
    if (m_client.silenceMs() > SilenceMaxMs) {
        // Half a message waiting for 30 s: the link is stuck; it is cut and made again.
        QApplication::beep();
        m_seconde.stop();
        // Set before Deconnecte, because the closing handler reads it to tell a forced cut from an
        // ordinary one.
        m_forcee = true;
        m_client.Deconnecte();
        deconnexionForcee();
    }
}

void TFormInterface::deconnexionForcee()
{
    // Reached by the direct call and possibly by the queued one; clearing the flag keeps one cut
    // from being counted and reconnected twice.
    if (!m_forcee) {
        return;
    }
    m_forcee = false;
    ++m_nbReconnexions;
    const QString texte = QStringLiteral("Nb reconnexion : %1 (%2), att=%3")
                              .arg(m_nbReconnexions)
                              .arg(QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")))
                              .arg(m_client.DerniereLgAttendu);
    m_reconnexion->setText(texte);
    ajouteJournal(texte);
    // Ten trace files are used in turn: reconnection 1 writes number 1, 10 writes number 10, and
    // 11 truncates number 1 again.
    QFile trace(
        QDir(DossierTraces).filePath(QStringLiteral("debug-interface-%1.zzz").arg((m_nbReconnexions - 1) % 10 + 1)));
    if (trace.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        QTextStream(&trace) << m_journal.join(u'\n') << '\n';
    }
    connecteEtInitialise();
}

// Created on first use and then reused. m_modifManuel is a QPointer, so it reads null if the
// dialog is destroyed, and the next call builds another.
TFormModifManuel* TFormInterface::modifManuel()
{
    if (m_modifManuel == nullptr) {
        m_modifManuel = new TFormModifManuel(m_client, this);
        // Goes through afficheErreur at the time of the error, so a handler replaced after the
        // dialog was created is still followed.
        m_modifManuel->erreur = [this](const QString& texte) { afficheErreur(texte); };
    }
    return m_modifManuel;
}

TFormInfoOF* TFormInterface::infoOF()
{
    if (m_infoOF == nullptr) {
        m_infoOF = new TFormInfoOF(m_client, this);
    }
    return m_infoOF;
}

void TFormInterface::lanceTremolan()
{
    // A program named by the site's settings, started directly (no shell).
    // The planning beside this program, under its name on this system.
    const QString programme =
        ProgrammeVoisin(parametres().LitChaine({}, QStringLiteral("NomExeTremolan"), QStringLiteral("tremolan.exe")),
                        QCoreApplication::applicationDirPath());
    if (programme.trimmed().isEmpty() || !LanceDetache(programme, {})) {
        QApplication::beep();
        MessageErreur(QStringLiteral("Erreur : Tremolan introuvable."));
    }
}

}  // namespace velt::terminal
