#include "formplanning.h"

#include "dateheurewidgets.h"

#include "core/dates.h"
#include "core/paths.h"
#include "core/terminaison.h"
#include "dm5.h"
#include "settings/parametres.h"
#include "ui/boitesmessages.h"
#include "ui/couleurs.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace velt::planning {

TFormPlanning::TFormPlanning(TParametres& parametres, Tdm5& dm, QWidget* parent)
    : TFormBase(parametres, QString::fromLatin1(kNom), parent), m_dm(dm), m_planning(std::make_unique<TPlanningKTR>())
{
    setWindowTitle(QStringLiteral("Planning"));
    message = [](const QString& t) { MessageAvertissement(t); };
    question = [](const QString& t) { return Confirmation(t); };
    m_planning->message = [this](const std::string& t) { message(QString::fromStdString(t)); };
    m_planning->question = [this](const std::string& t) { return question(QString::fromStdString(t)); };
    // The lock is asked before the first move, so that a refusal moves nothing.
    m_planning->OnTestPeutCommencerPlanif = [this](bool& peut) { peut = demandeVerrou(); };
    m_planning->OnMessageErreur = [this](TUnOF*, int code, std::string& texte) {
        if (code == 0 && m_rafraichissement != nullptr && m_rafraichissement->isActive()) {
            texte = "Plannification interdite : désactivez le suivi automatique avant de plannifier";
        }
    };

    auto* disposition = new QVBoxLayout(this);
    disposition->setContentsMargins(0, 0, 0, 0);
    disposition->setSpacing(0);
    auto* barre = new QToolBar(this);
    barre->addWidget(new QLabel(QStringLiteral(" Atelier : "), barre));
    m_ateliers = new QComboBox(barre);
    m_ateliers->setMinimumWidth(180);
    barre->addWidget(m_ateliers);
    barre->addSeparator();
    QAction* valider = barre->addAction(QStringLiteral("Valider"), this, [this] { valide(true); });
    valider->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    barre->addAction(QStringLiteral("Annuler"), this, [this] {
        if (!modifie() || question(QStringLiteral("Abandonner les modifications du planning ?"))) {
            annule();
        }
    });
    m_defaire = barre->addAction(QStringLiteral("Défaire"), this, [this] {
        if (!m_planche->annuleDernier()) {
            message(QStringLiteral("Rien à annuler"));
        }
        actualiseLegende();
    });
    m_defaire->setShortcut(QKeySequence::Undo);
    m_defaire->setToolTip(QStringLiteral("Annuler la dernière action"));
    auto* periodes = new QMenu(this);
    const QList<QPair<QString, int>> choix = {{QStringLiteral("Période automatique"), 1},
                                              {QStringLiteral("Une semaine"), 2},
                                              {QStringLiteral("1 jour"), 3},
                                              {QStringLiteral("2 jours"), 4},
                                              {QStringLiteral("3 jours"), 5},
                                              {QStringLiteral("4 jours"), 6},
                                              {QStringLiteral("5 jours"), 7},
                                              {QStringLiteral("6 jours"), 8}};
    for (const auto& [libelle, code] : choix) {
        periodes->addAction(libelle, this, [this, c = code] { choisitPeriode(c); });
    }
    periodes->addAction(QStringLiteral("Autre période"), this, [this] {
        QDialog boite(this);
        boite.setWindowTitle(QStringLiteral("Période du planning"));
        auto* d = new QVBoxLayout(&boite);
        d->addWidget(
            new QLabel(QStringLiteral("Choisissez les dates entre lesquels vous voulez afficher les OFs"), &boite));
        auto* formulaire = new QFormLayout;
        auto* debut = new calendriers::TComboDateHeure(&boite);
        auto* fin = new calendriers::TComboDateHeure(&boite);
        debut->setDateHeureQt(QDateTime(QDate::currentDate().addDays(-1), QTime(0, 0)));
        fin->setDateHeureQt(QDateTime(QDate::currentDate().addDays(1), QTime(0, 0)));
        formulaire->addRow(QStringLiteral("Date début :"), debut);
        formulaire->addRow(QStringLiteral("Date fin :"), fin);
        d->addLayout(formulaire);
        auto* boutons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &boite);
        connect(boutons, &QDialogButtonBox::accepted, &boite, &QDialog::accept);
        connect(boutons, &QDialogButtonBox::rejected, &boite, &QDialog::reject);
        d->addWidget(boutons);
        if (boite.exec() == QDialog::Accepted) {
            choisitDates(debut->dateHeureQt().date(), fin->dateHeureQt().date());
        }
    });
    QAction* periode = barre->addAction(QStringLiteral("Période"));
    periode->setToolTip(QStringLiteral("Choix de la période \r\nd'affichage des OFs"));
    periode->setMenu(periodes);
    if (auto* bouton = qobject_cast<QToolButton*>(barre->widgetForAction(periode))) {
        bouton->setPopupMode(QToolButton::InstantPopup);
    }
    QAction* chercher = barre->addAction(QStringLiteral("Rechercher"), this, [this] {
        bool ok = false;
        const QString texte = QInputDialog::getText(this, QStringLiteral("Rechercher des OF"),
                                                    QStringLiteral("Numéro d'OF, article ou client :"),
                                                    QLineEdit::Normal, m_planche->options().Recherche, &ok);
        if (ok) {
            recherche(texte.trimmed());
        }
    });
    chercher->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    chercher->setToolTip(QStringLiteral("Rechercher des OF"));
    barre->addAction(QStringLiteral("Filtre"), this, [this] {
        QDialog choix(this);
        choix.setWindowTitle(QStringLiteral("Choix des lignes à afficher (filtre)"));
        auto* liste = new QListWidget(&choix);
        const QSet<int> filtre = lignesFiltrees();
        for (int i = 0; i < m_planning->NbLignes(); ++i) {
            const TUneLigne& l = *m_planning->LigneIndex(i);
            auto* element = new QListWidgetItem(NomLigneAffiche(l), liste);
            element->setData(Qt::UserRole, l.CodePoste);
            element->setCheckState(filtre.isEmpty() || filtre.contains(l.CodePoste) ? Qt::Checked : Qt::Unchecked);
        }
        auto* boutons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &choix);
        QPushButton* aucun = boutons->addButton(QStringLiteral("Supprimer le filtre"), QDialogButtonBox::ResetRole);
        connect(boutons, &QDialogButtonBox::accepted, &choix, &QDialog::accept);
        connect(boutons, &QDialogButtonBox::rejected, &choix, &QDialog::reject);
        connect(aucun, &QPushButton::clicked, &choix, [&choix, liste] {
            for (int i = 0; i < liste->count(); ++i) {
                liste->item(i)->setCheckState(Qt::Checked);
            }
            choix.accept();
        });
        auto* d = new QVBoxLayout(&choix);
        d->addWidget(liste);
        d->addWidget(boutons);
        if (choix.exec() == QDialog::Accepted) {
            QSet<int> lignes;
            for (int i = 0; i < liste->count(); ++i) {
                if (liste->item(i)->checkState() == Qt::Checked) {
                    lignes.insert(liste->item(i)->data(Qt::UserRole).toInt());
                }
            }
            filtreLignes(lignes.size() == liste->count() ? QSet<int>() : lignes);
        }
    });
    // What the halves of the bars show, and the order of the waiting zone.
    auto* affichage = new QMenu(this);
    static const char* const kTextes[] = {"Rien",
                                          "Numéro d'OF",
                                          "Référence article",
                                          "Etat OF",
                                          "Quantité",
                                          "Code article",
                                          "Ref. outil",
                                          "Client",
                                          "Date limite",
                                          "Etat outil",
                                          "Type d'OF",
                                          "OF - Quantité lancée",
                                          "Libelle opération",
                                          "Code article - désignation"};
    for (int moitie = 0; moitie < 2; ++moitie) {
        QMenu* sous = affichage->addMenu(moitie == 0 ? QStringLiteral("Partie supérieure de l'OF")
                                                     : QStringLiteral("Partie inférieure de l'OF"));
        for (int code = 0; code < 14; ++code) {
            QAction* a = sous->addAction(QString::number(code) + u'=' + QString::fromUtf8(kTextes[code]));
            a->setCheckable(true);
            connect(sous, &QMenu::aboutToShow, a, [this, a, code, moitie] {
                a->setChecked((moitie == 0 ? m_planche->options().AffichageSurOFSup
                                           : m_planche->options().AffichageSurOFInf) == code);
            });
            connect(a, &QAction::triggered, this, [this, code, moitie] {
                (moitie == 0 ? m_planche->options().AffichageSurOFSup : m_planche->options().AffichageSurOFInf) = code;
                m_planche->update();
            });
        }
    }
    QMenu* tri = affichage->addMenu(QStringLiteral("Tri de la zone attente"));
    const char* const kTris[] = {"Tri sur numéro d'OF", "Tri par référence article", "Tri par quantité"};
    for (int t = 0; t < 3; ++t) {
        tri->addAction(QString::fromUtf8(kTris[t]), this, [this, t] {
            m_planning->Liste.setTriAttente(t);
            m_planning->Liste.trieAttente();
            m_attente->update();
        });
    }
    QMenu* hauteurs = affichage->addMenu(QStringLiteral("Hauteur des lignes"));
    const QList<QPair<QString, int>> kHauteurs = {
        {QStringLiteral("Automatique"), 26},     {QStringLiteral("1/4 hauteur"), 18},
        {QStringLiteral("1/3 hauteur"), 23},     {QStringLiteral("1/2 hauteur"), 27},
        {QStringLiteral("Normal"), 30},          {QStringLiteral("2/1 hauteur"), 33},
        {QStringLiteral("3/1 hauteur"), 37},     {QStringLiteral("4/1 hauteur"), 42},
        {QStringLiteral("Toutes les lignes"), 1}};
    for (const auto& [libelle, pixels] : kHauteurs) {
        hauteurs->addAction(libelle, this, [this, h = pixels] {
            m_planche->geometrie().HauteurMiniLigne = h;
            m_planche->actualise();
        });
    }
    QAction* calendrier = affichage->addAction(QStringLiteral("Afficher le calendrier"));
    calendrier->setCheckable(true);
    calendrier->setChecked(true);
    connect(calendrier, &QAction::toggled, this, [this](bool afficher) {
        m_planche->options().AfficherCalendrier = afficher;
        m_planche->update();
    });
    QAction* boutonAffichage = barre->addAction(QStringLiteral("Affichage"));
    boutonAffichage->setMenu(affichage);
    if (auto* bouton = qobject_cast<QToolButton*>(barre->widgetForAction(boutonAffichage))) {
        bouton->setPopupMode(QToolButton::InstantPopup);
    }
    barre->addAction(QStringLiteral("Retasser"), this, [this] { retasseTout(true); })
        ->setToolTip(QStringLiteral("Retasser toutes les lignes"));
    QAction* horloge = barre->addAction(QStringLiteral("Suivi auto"));
    m_horloge = horloge;
    horloge->setCheckable(true);
    horloge->setToolTip(
        QStringLiteral("Raffraichissement automatique\r\nSi sélectionné, il est interdit de déplacer\r\ndes OFs"));
    m_rafraichissement = new QTimer(this);
    connect(m_rafraichissement, &QTimer::timeout, this, [this] {
        if (m_chargeur && !modifie()) {
            m_planning->Maintenant = versDateTime(QDateTime::currentDateTime());
            // A database hiccup skips this tick; the next one tries again.
            m_planche->oublieOFs();
            try {
                m_chargeur->rafraichit();
            } catch (const std::exception& e) {
                m_statut->setText(QStringLiteral("Rafraîchissement impossible : ") + QString::fromUtf8(e.what()));
                return;
            }
            m_planche->actualise();
            actualiseLegende();
        }
    });
    connect(horloge, &QAction::toggled, this, [this](bool suivi) {
        bool abandon = false;
        if (suivi && modifie()) {
            if (!question(QStringLiteral(
                    "Attention : les modifications apportées au planning vont être perdues.\n\rPour valider les "
                    "modifications, annulez cette fenêtre et cliquez sur le bouton \"Validation\".\n\rActiver le "
                    "raffraichissement automatique du planning ?"))) {
                const QSignalBlocker bloque(m_horloge);
                m_horloge->setChecked(false);
                return;
            }
            abandon = true;
        }
        // While the board follows the plant, nothing may be moved.
        m_planning->LectureSeule = suivi;
        if (suivi) {
            if (m_dm.etatVerrou().tenu && m_dm.texteVerrou(true).isEmpty()) {
                m_dm.VerrouPlanning(ModeVerrou::Liberation, false, occasion::kLiberationRafraichissement);
            }
            if (abandon) {
                // The moves are dropped: the board is read again as the database has it.
                m_planning->ModifPlanning = false;
                m_chargeur->setActive(false);
                ouvreAtelier(atelier());
                m_planning->LectureSeule = true;
            }
            m_rafraichissement->start(
                this->parametres().LitEntier(QStringLiteral("Init"), QStringLiteral("FreqRefresh"), 60000));
        } else {
            m_rafraichissement->stop();
        }
    });
    // The curve's menu: from the tool bar and from a right click on the curve.
    auto* courbes = new QMenu(this);
    m_menuCourbe = courbes;
    auto* types = new QActionGroup(courbes);
    const QList<QPair<QString, int>> kCourbes = {{QStringLiteral("Charge du personnel"), 0},
                                                 {QStringLiteral("Charge machines"), 1},
                                                 {QStringLiteral("Charge machines + potentiel"), 2}};
    for (const auto& [libelle, type] : kCourbes) {
        QAction* choix = courbes->addAction(libelle, this, [this, t = type] {
            m_courbe->setTypeCourbe(static_cast<TTypeCourbe>(t));
            this->parametres().EcritEntier(QStringLiteral("Init"), QStringLiteral("TypeCourbe"), t);
        });
        choix->setCheckable(true);
        choix->setData(type);
        types->addAction(choix);
    }
    courbes->addSeparator();
    QAction* aZero = courbes->addAction(QStringLiteral("Calendrier inactif : 0 pour la charge"));
    aZero->setCheckable(true);
    connect(aZero, &QAction::triggered, this, [this](bool zero) {
        m_courbe->courbe().CalendrierAZero = zero;
        m_courbe->update();
        this->parametres().EcritBooleen(QStringLiteral("Init"), QStringLiteral("CalendrierAZero"), zero);
    });
    connect(courbes, &QMenu::aboutToShow, this, [this, types, aZero] {
        for (QAction* a : types->actions()) {
            a->setChecked(a->data().toInt() == static_cast<int>(m_courbe->courbe().Type));
        }
        aZero->setChecked(m_courbe->courbe().CalendrierAZero);
    });
    courbes->addSeparator();
    courbes->addAction(QStringLiteral("Afficher / masquer la courbe"), this,
                       [this] { m_courbe->setVisible(!m_courbe->isVisible()); });
    m_exportCourbe = courbes->addAction(QStringLiteral("Exportation"), this, [this] {
        const QString fichier = exporteCourbe();
        if (fichier.isEmpty()) {
            message(QStringLiteral("L'exportation de la courbe a échoué.\r\n") + m_erreurExport);
        } else {
            // Through our own launcher first: the desktop's would hand the viewer
            // our blocked stop signals.
            if (!LanceDetache(QStringLiteral("xdg-open"), {fichier})) {
                QDesktopServices::openUrl(QUrl::fromLocalFile(fichier));
            }
        }
    });
    QAction* boutonCourbe = barre->addAction(QStringLiteral("Courbe"));
    boutonCourbe->setToolTip(QStringLiteral("Courbe de charge"));
    boutonCourbe->setMenu(courbes);
    if (auto* bouton = qobject_cast<QToolButton*>(barre->widgetForAction(boutonCourbe))) {
        bouton->setPopupMode(QToolButton::InstantPopup);
    }
    QAction* liens = barre->addAction(QStringLiteral("Liaisons"));
    liens->setCheckable(true);
    liens->setToolTip(QStringLiteral("Afficher / cacher les liaisons entre les OFs"));
    connect(liens, &QAction::toggled, this, [this](bool afficher) {
        m_planche->options().DessinerLiaison = afficher;
        m_planche->options().OFLie = nullptr;
        m_planche->update();
    });
    QAction* vides = barre->addAction(QStringLiteral("Lignes sans OF"));
    vides->setCheckable(true);
    vides->setChecked(true);
    vides->setToolTip(QStringLiteral("Masquer les lignes sans OF"));
    connect(vides, &QAction::toggled, this, [this](bool afficher) {
        m_planche->geometrie().AfficherLigneVide = afficher;
        m_planche->actualise();
    });
    barre->addSeparator();
    barre->addAction(QStringLiteral("Zoom +"), this, [this] {
        m_planche->geometrie().zoomAvant();
        m_planche->update();
    });
    barre->addAction(QStringLiteral("Zoom -"), this, [this] {
        m_planche->geometrie().zoomArriere();
        m_planche->update();
    });
    barre->addSeparator();
    barre->addAction(QStringLiteral("Imprimer..."), this, &TFormPlanning::apercu);
    barre->addSeparator();
    m_legende = new QLabel(barre);
    QFont gras = m_legende->font();
    gras.setBold(true);
    m_legende->setFont(gras);
    barre->addWidget(m_legende);
    disposition->addWidget(barre);

    auto* separateur = new QSplitter(Qt::Vertical, this);
    separateur->setObjectName(QStringLiteral("SplitterPlanning"));
    // Top to bottom: the waiting zone, the board, the load curve.
    m_planche = new TPlancheWidget(*m_planning, separateur);
    m_attente = new TAttente(*m_planning, *m_planche, separateur);
    m_courbe = new TCourbePlanningKTR(*m_planning, *m_planche, separateur);
    separateur->addWidget(m_attente);
    separateur->addWidget(m_planche);
    separateur->addWidget(m_courbe);
    separateur->setStretchFactor(0, 1);
    separateur->setStretchFactor(1, 6);
    separateur->setStretchFactor(2, 2);
    separateur->setSizes(
        {68, 500,
         std::clamp(this->parametres().LitEntier(QStringLiteral("Init"), QStringLiteral("HauteurCourbe"), 124), 40,
                    600)});
    m_courbe->setTypeCourbe(static_cast<TTypeCourbe>(
        std::clamp(this->parametres().LitEntier(QStringLiteral("Init"), QStringLiteral("TypeCourbe"), 1), 0, 2)));
    m_courbe->courbe().CalendrierAZero =
        this->parametres().LitBooleen(QStringLiteral("Init"), QStringLiteral("CalendrierAZero"), false);
    connect(m_courbe, &TCourbePlanningKTR::clicDroit, this, [this](QPoint ou) { m_menuCourbe->popup(ou); });
    disposition->addWidget(separateur, 1);
    m_statut = new QLabel(this);
    m_statut->setContentsMargins(6, 2, 6, 2);
    disposition->addWidget(m_statut);

    connect(m_planche, &TPlancheWidget::statut, m_statut, &QLabel::setText);
    connect(m_courbe, &TCourbePlanningKTR::statut, m_statut, &QLabel::setText);
    connect(m_planche, &TPlancheWidget::clicDroit, this, [this](QPoint ou, int, TUnOF* of) {
        if (QMenu* menu = menuOF(of)) {
            menu->exec(ou);
            delete menu;
        }
    });
    connect(m_planche, &TPlancheWidget::planningModifie, this, &TFormPlanning::quandModifie);
    connect(m_planche, &TPlancheWidget::planningModifie, this, &TFormPlanning::actualiseLegende);
    connect(&m_dm, &Tdm5::verrouChange, this, &TFormPlanning::actualiseLegende);
    connect(&m_dm, &Tdm5::rechargePlanning, this, &TFormPlanning::rechargeSiPossible);

    // The workshops of the board, those of fictitious machines first.
    try {
        db::Transaction t(m_dm.connexion(), db::Transaction::Acces::Lecture);
        db::Requete r(t, QStringLiteral("SELECT C_ATELIER, LIB_ATELIER FROM SP_LISTE_ATELIER_PLANNING "
                                        "ORDER BY MACHINEFICTIVE DESC, C_ATELIER"));
        r.execute();
        while (r.suivant()) {
            m_ateliers->addItem(r.valeur(1).toString().trimmed(), r.valeur(0));
        }
        t.valide();
    } catch (const db::ErreurBase&) {
        // No list: the workshop is chosen by the caller.
    }
    m_ateliers->addItem(QStringLiteral("Tous les ateliers"), 0);
    connect(m_ateliers, &QComboBox::activated, this, [this](int index) {
        const int code = m_ateliers->itemData(index).toInt();
        if (code == atelier()) {
            return;
        }
        if (modifie() || m_planning->Simulation) {
            message(m_planning->Simulation ? QStringLiteral("Imposible de changer d'atelier : validez ou annulez "
                                                            "d'abord les simulations du planning")
                                           : QStringLiteral("Imposible de changer d'atelier : validez ou annulez "
                                                            "d'abord les modifications du planning"));
            // The title and the print header follow the combo: put it back.
            m_ateliers->setCurrentIndex(m_ateliers->findData(atelier()));
            return;
        }
        ouvreAtelier(code);
    });
    appliqueOptions();
    resize(1280, 720);
}

TFormPlanning::~TFormPlanning()
{
    delete m_attente;
    delete m_planche;
    m_chargeur.reset();
}

GeometriePlanche TFormPlanning::geometrieImpression(const QRect& page, double& echelle) const
{
    // The board as on screen, scaled to the page: the same range, more room.
    GeometriePlanche g = m_planche->geometrie();
    echelle = std::max(1.0, page.width() / 1600.0);
    const int titre = page.height() / 14;
    g.Taille = QSize(static_cast<int>(page.width() / echelle), static_cast<int>((page.height() - titre) / echelle));
    g.DecalageVertical = 0;
    g.HauteurMiniLigne = 36;
    g.disposeLignes(*m_planning);
    return g;
}

namespace {

// The first line of each page: whole lines only, as many as their heights allow
// (a line taller than a page gets a page of its own).
std::vector<std::size_t> PremieresLignes(const GeometriePlanche& g)
{
    std::vector<std::size_t> premieres{0};
    int hauteur = 0;
    for (std::size_t i = 0; i < g.lignes().size(); ++i) {
        const int h = g.lignes()[i].hauteur;
        if (hauteur > 0 && hauteur + h > g.hauteurGraphique()) {
            premieres.push_back(i);
            hauteur = 0;
        }
        hauteur += h;
    }
    return premieres;
}

}  // namespace

int TFormPlanning::nbPages(const QRect& page) const
{
    double echelle = 1;
    return static_cast<int>(PremieresLignes(geometrieImpression(page, echelle)).size());
}

void TFormPlanning::dessinePage(QPainter& p, const QRect& page, int index) const
{
    double echelle = 1;
    const GeometriePlanche g = geometrieImpression(page, echelle);
    const std::vector<std::size_t> premieres = PremieresLignes(g);
    const int titre = page.height() / 14;
    p.save();
    p.fillRect(page, Qt::white);
    QFont police = m_planche->options().Police;
    police.setPixelSize(std::max(10, titre / 3));
    police.setBold(true);
    p.setFont(police);
    p.setPen(Qt::black);
    p.drawText(
        QRect(page.left() + titre / 3, page.top(), page.width(), titre), Qt::AlignLeft | Qt::AlignVCenter,
        QStringLiteral("Planning - %1 - %2 - page %3/%4")
            .arg(m_ateliers->currentText(), QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm")))
            .arg(index + 1)
            .arg(static_cast<int>(premieres.size())));
    p.translate(page.left(), page.top() + titre);
    p.scale(echelle, echelle);
    if (index >= 0 && static_cast<std::size_t>(index) < premieres.size() && !g.lignes().empty()) {
        const std::size_t premiere = premieres[static_cast<std::size_t>(index)];
        const std::size_t suivante = static_cast<std::size_t>(index) + 1 < premieres.size()
                                         ? premieres[static_cast<std::size_t>(index) + 1]
                                         : g.lignes().size();
        GeometriePlanche bande = g;
        bande.BorneDecalage = false;  // the last page starts at its own first line too
        bande.DecalageVertical = g.lignes()[premiere].y - g.hauteurEchelle();
        bande.disposeLignes(*m_planning);
        // Nothing of the next page's first line at this one's foot.
        const auto& derniere = bande.lignes()[suivante - 1];
        p.setClipRect(QRect(0, 0, bande.Taille.width(), derniere.y + derniere.hauteur));
        RenduPlanche(*m_planning, bande, m_planche->options()).dessine(p, m_planning->Maintenant);
    }
    p.restore();
}

int TFormPlanning::imprime(QPagedPaintDevice& sortie)
{
    sortie.setPageOrientation(QPageLayout::Landscape);
    QPainter p(&sortie);
    const QRect page = p.viewport();
    const int pages = nbPages(page);
    for (int i = 0; i < pages; ++i) {
        if (i > 0) {
            sortie.newPage();
        }
        dessinePage(p, page, i);
    }
    return pages;
}

bool TFormPlanning::exportePdf(const QString& chemin)
{
    QPdfWriter pdf(chemin);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setResolution(150);
    pdf.setTitle(QStringLiteral("Planning"));
    return imprime(pdf) > 0;
}

void TFormPlanning::apercu()
{
    QPrinter imprimante(QPrinter::HighResolution);
    imprimante.setPageOrientation(QPageLayout::Landscape);
    QPrintPreviewDialog apercu(&imprimante, this);
    apercu.setWindowTitle(QStringLiteral("Aperçu du planning"));
    connect(&apercu, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* sortie) { imprime(*sortie); });
    apercu.exec();
}

void TFormPlanning::appliqueOptions()
{
    TParametres& p = parametres();
    const QString init = QStringLiteral("Init");
    OptionsPlanche& o = m_planche->options();
    const auto couleur = [&](const char* nom, qint32 defaut) {
        return versQColor(p.LitEntier(init, QString::fromLatin1(nom), defaut));
    };
    o.CouleurPasse = couleur("CouleurPasse", 12632256);
    o.CouleurFutur = couleur("CouleurFutur", 15132390);
    o.CouleurCadreOFs = couleur("CouleurCadreOF", 8421504);
    o.CouleurLignePaire = couleur("CouleurLignePaire", 14342910);
    o.CouleurLigneImpaire = couleur("CouleurLigneImpaire", 15592926);
    o.CouleurSeparation = couleur("CouleurSeparation", 10329501);
    o.CouleurPreparation = couleur("CouleurPreparation", 0);
    o.CouleurFinalisation = couleur("CouleurFinalisation", 8421504);
    o.CouleurSeparationDroite = couleur("CouleurSeparationDroite", 10329501);
    o.CouleurOFAvance = couleur("CouleurOFAvance", 16711680);
    o.CouleurOFRetard = couleur("CouleurOFRetard", 255);
    o.BordureOF = std::clamp(p.LitEntier(init, QStringLiteral("BordureOF"), 0), 0, 4);
    o.EcritLumiere = p.LitBooleen(init, QStringLiteral("EcritLumiere"), true);
    o.EcritGras = p.LitBooleen(init, QStringLiteral("EcritGras"), false);
    QFont police(p.LitChaine(init, QStringLiteral("FontePlanning"), font().family()));
    police.setPointSize(std::max(7, p.LitEntier(init, QStringLiteral("FontePlanningTaille"), 7) + 2));
    o.Police = police;
    if (m_chargeur) {
        m_chargeur->OFSoldeVisible = !p.LitBooleen(init, QStringLiteral("OFSoldeSupprime"), true);
    }
    m_planche->actualise();
}

bool TFormPlanning::ouvreAtelier(int code)
{
    m_planning->Maintenant = versDateTime(QDateTime::currentDateTime());
    m_planche->oublieOFs();
    m_chargeur = std::make_unique<TDBPlanningKTR>(m_dm.connexion(), *m_planning);
    m_chargeur->NumAtelier = code;
    // The team shifts are a workshop's own: no export over all of them.
    if (m_exportCourbe != nullptr) {
        m_exportCourbe->setEnabled(code > 0);
    }
    m_chargeur->OFSoldeVisible =
        !parametres().LitBooleen(QStringLiteral("Init"), QStringLiteral("OFSoldeSupprime"), true);
    m_chargeur->message = [this](const QString& t) { message(t); };
    try {
        m_chargeur->setActive(true);
    } catch (const db::ErreurBase&) {
        return false;
    }
    m_dm.setAtelierCourant(code);
    // The team shifts are a workshop's own: no export over all of them.
    m_periode = parametres().LitEntier(QStringLiteral("Init"), QStringLiteral("Periode"), 1);
    const bool premiere = !m_affichageLu;
    if (premiere) {
        // The display choices, at the first opening only.
        m_affichageLu = true;
        lisAffichage();
    }
    const int index = m_ateliers->findData(code);
    m_ateliers->setCurrentIndex(index);
    GeometriePlanche& geo = m_planche->geometrie();
    const int zoom = geo.Zoom;
    const int scroll = geo.PosScrollBarHor;
    appliquePeriode();
    if (!premiere) {
        // A reload (cancel, another station's validation) keeps the planner's view.
        geo.setZoom(zoom);
        geo.setScroll(scroll);
    } else if (parametres().existe(QStringLiteral("Init"), QStringLiteral("Zoom"))) {
        geo.setZoom(parametres().LitEntier(QStringLiteral("Init"), QStringLiteral("Zoom"), 1));
        geo.setScroll(parametres().LitEntier(QStringLiteral("Init"), QStringLiteral("PositionScrollBarHor"), 0));
    }
    m_planche->actualise();
    actualiseLegende();
    Q_EMIT etatPlanning(false, false);
    return true;
}

QString TFormPlanning::texteLegende() const
{
    int planifies = 0;
    for (std::size_t i = 0; i < m_planning->Liste.NbTotal(); ++i) {
        const TBaseOF* of = m_planning->Liste.Total(i);
        planifies += of->IsOFReel() && of->CodeLigne >= 0 ? 1 : 0;
    }
    const int attente = static_cast<int>(m_planning->Liste.ListeAttente.ofs.size());
    QString texte = planifies == 0   ? QStringLiteral("Aucun OF planifié")
                    : planifies == 1 ? QStringLiteral("1 OF planifié")
                                     : QStringLiteral("%1 OFs planifiés").arg(planifies);
    texte += QStringLiteral(" / ");
    texte += attente == 0   ? QStringLiteral("Aucun OF en attente")
             : attente == 1 ? QStringLiteral("1 OF à planifier")
                            : QStringLiteral("%1 OFs à planifier").arg(attente);
    if (modifie()) {
        texte += QStringLiteral(" / <font color=\"red\">planning modifié</font>");
    } else if (!m_dm.texteVerrou(true).isEmpty()) {
        texte += QStringLiteral(" / <font color=\"blue\">planification sur un autre poste</font>");
    }
    return texte;
}

void TFormPlanning::actualiseLegende()
{
    if (!m_legende) {
        return;
    }
    m_legende->setText(texteLegende());
    int planifies = 0;
    for (std::size_t i = 0; i < m_planning->Liste.NbTotal(); ++i) {
        planifies += m_planning->Liste.Total(i)->IsOFReel() && m_planning->Liste.Total(i)->CodeLigne >= 0 ? 1 : 0;
    }
    setWindowTitle(QStringLiteral("Planning - %1 - %2 OFs plannifiés").arg(m_ateliers->currentText()).arg(planifies));
    m_defaire->setEnabled(!m_planning->Journal.vide());
}

int TFormPlanning::recherche(const QString& texte)
{
    m_planche->options().Recherche = texte;
    int trouves = 0;
    for (std::size_t i = 0; i < m_planning->Liste.NbTotal(); ++i) {
        const TBaseOF* of = m_planning->Liste.Total(i);
        if (of->IsOFReel() && !texte.isEmpty() &&
            RenduPlanche::correspond(*const_cast<TBaseOF*>(of)->OFReel(), texte)) {
            ++trouves;
        }
    }
    m_planche->update();
    m_attente->update();
    m_statut->setText(texte.isEmpty() ? QString()
                                      : QStringLiteral("%1 OF(s) trouvé(s) pour « %2 »").arg(trouves).arg(texte));
    return trouves;
}

void TFormPlanning::filtreLignes(const QSet<int>& lignes)
{
    for (int i = 0; i < m_planning->NbLignes(); ++i) {
        if (auto* l = dynamic_cast<TUneLigneKTR*>(m_planning->LigneIndex(i))) {
            l->MasqueFiltre = !lignes.isEmpty() && !lignes.contains(l->CodePoste);
        }
    }
    m_planche->actualise();
}

QSet<int> TFormPlanning::lignesFiltrees() const
{
    QSet<int> lignes;
    bool filtre = false;
    for (int i = 0; i < m_planning->NbLignes(); ++i) {
        if (const auto* l = dynamic_cast<const TUneLigneKTR*>(m_planning->LigneIndex(i))) {
            filtre = filtre || l->MasqueFiltre;
            if (!l->MasqueFiltre) {
                lignes.insert(l->CodePoste);
            }
        }
    }
    return filtre ? lignes : QSet<int>();
}

void TFormPlanning::avisRechargement()
{
    auto* avis = new QLabel(QStringLiteral("<b>Le planning à été modifié sur un autre poste</b><br>Il a été rechargé"),
                            this, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint);
    avis->setObjectName(QStringLiteral("FormPlanningModifie"));
    avis->setAttribute(Qt::WA_DeleteOnClose);
    avis->setMargin(16);
    avis->setStyleSheet(QStringLiteral("QLabel { background: #fff8d0; border: 1px solid #808080; }"));
    avis->adjustSize();
    avis->move(mapToGlobal(rect().center()) - QPoint(avis->width() / 2, avis->height() / 2));
    avis->show();
    QApplication::beep();
    QTimer::singleShot(2500, avis, &QWidget::close);
}

QMenu* TFormPlanning::menuOF(TUnOF* of)
{
    auto* menu = new QMenu(this);
    const bool lecture = m_planning->LectureSeule;
    // The order is found again by its key when chosen: a reload while the menu is
    // open replaces every order.
    const int cle = of != nullptr ? of->CleOF : 0;
    QAction* deplanifier = menu->addAction(QStringLiteral("Déplanifier l'OF"), this, [this, cle] {
        TUnOF* choisi = m_planning->Liste.ParCle(cle);
        auto* ktr = dynamic_cast<TUnOfKTR*>(choisi);
        if (ktr == nullptr || m_planning->LectureSeule || !m_planning->PeutCommencerDeplacement(*ktr)) {
            return;
        }
        if (m_planning->Planifie(choisi, -1, 0) == ResultatPlanif::Planifie) {
            m_planning->ModifPlanning = true;
            m_planche->actualise();
            quandModifie();
        }
    });
    deplanifier->setEnabled(of != nullptr && !lecture && of->CodeLigne >= 0 && !of->Verrouille());
    QAction* zoom = menu->addAction(QStringLiteral("Zoomer sur l'OF"), this, [this, cle] {
        TUnOF* choisi = m_planning->Liste.ParCle(cle);
        if (choisi == nullptr || choisi->CodeLigne < 0) {
            return;
        }
        GeometriePlanche& g = m_planche->geometrie();
        g.zoomAvant();
        const double milieu = (choisi->DebutOF() + choisi->FinOF()) / 2;
        g.setScroll(
            static_cast<int>(std::lround((milieu - g.duree() / 2 - g.PlageDebut) * g.largeurGraphique() / g.duree())));
        m_planche->update();
    });
    zoom->setEnabled(of != nullptr && of->CodeLigne >= 0);
    return menu;
}

void TFormPlanning::choisitDates(const QDate& debut, const QDate& fin)
{
    m_periode = -1;
    m_periodeDebut = debut;
    m_periodeFin = fin < debut ? debut : fin;
    parametres().EcritEntier(QStringLiteral("Init"), QStringLiteral("Periode"), -1);
    parametres().EcritDate(QStringLiteral("Init"), QStringLiteral("PeriodeDebut"), m_periodeDebut);
    parametres().EcritDate(QStringLiteral("Init"), QStringLiteral("PeriodeFin"), m_periodeFin);
    appliquePeriode();
    m_planche->actualise();
}

bool TFormPlanning::retasseTout(bool demander)
{
    if (m_planning->LectureSeule ||
        (demander && !question(QStringLiteral("Retasser tous les OFs sur les lignes visibles ?")))) {
        return false;
    }
    // Asked first: compacting makes one undo group per line, which a refusal could not take back at once.
    if (!demandeVerrou()) {
        return false;
    }
    for (const auto& l : m_planche->geometrie().lignes()) {
        m_planning->RetasseLigne(l.code, true);
    }
    m_planning->ModifPlanning = true;
    m_planche->actualise();
    quandModifie();
    return true;
}

void TFormPlanning::lisAffichage()
{
    TParametres& p = parametres();
    const QString init = QStringLiteral("Init");
    GeometriePlanche& g = m_planche->geometrie();
    OptionsPlanche& o = m_planche->options();
    g.AfficherLigneVide = p.LitBooleen(init, QStringLiteral("AfficherLigneVide"), g.AfficherLigneVide);
    o.AfficherCalendrier = p.LitBooleen(init, QStringLiteral("AfficherCalendrier"), true);
    o.DessinerLiaison = p.LitBooleen(init, QStringLiteral("Liaison"), false);
    o.AffichageSurOFSup = std::clamp(p.LitEntier(init, QStringLiteral("AffichageSup"), 1), 0, 13);
    o.AffichageSurOFInf = std::clamp(p.LitEntier(init, QStringLiteral("AffichageInf"), 2), 0, 13);
    m_planning->Liste.setTriAttente(std::clamp(p.LitEntier(init, QStringLiteral("TriAttente"), 0), 0, 2));
    m_periodeDebut = p.LitDate(init, QStringLiteral("PeriodeDebut"), QDate::currentDate().addDays(-1));
    m_periodeFin = p.LitDate(init, QStringLiteral("PeriodeFin"), QDate::currentDate().addDays(1));
}

void TFormPlanning::ecritAffichage()
{
    TParametres& p = parametres();
    const QString init = QStringLiteral("Init");
    const GeometriePlanche& g = m_planche->geometrie();
    const OptionsPlanche& o = m_planche->options();
    p.EcritEntier(init, QStringLiteral("Zoom"), g.Zoom);
    p.EcritEntier(init, QStringLiteral("PositionScrollBarHor"), g.PosScrollBarHor);
    p.EcritBooleen(init, QStringLiteral("AfficherLigneVide"), g.AfficherLigneVide);
    p.EcritBooleen(init, QStringLiteral("AfficherCalendrier"), o.AfficherCalendrier);
    p.EcritBooleen(init, QStringLiteral("Liaison"), o.DessinerLiaison);
    p.EcritEntier(init, QStringLiteral("AffichageSup"), o.AffichageSurOFSup);
    p.EcritEntier(init, QStringLiteral("AffichageInf"), o.AffichageSurOFInf);
    p.EcritEntier(init, QStringLiteral("TriAttente"), m_planning->Liste.TriAttente());
    p.EcritEntier(init, QStringLiteral("Periode"), m_periode);
    if (m_courbe->isVisible() && m_courbe->height() > 0) {
        p.EcritEntier(init, QStringLiteral("HauteurCourbe"), m_courbe->height());
    }
}

void TFormPlanning::hideEvent(QHideEvent* event)
{
    ecritAffichage();
    TFormBase::hideEvent(event);
}

QString TFormPlanning::exporteCourbe()
{
    // The workshop's weekly team shifts.
    std::vector<EquipeSemaine> equipes;
    try {
        db::Transaction t(m_dm.connexion(), db::Transaction::Acces::Lecture);
        db::Requete r(t, QStringLiteral("select C_JOUR,HD_EQUIPE,HF_EQUIPE,C_EQUIPE from sp_equipe "
                                        "where c_atelier=:ATELIER order by C_JOUR,HD_EQUIPE"));
        r.parametre(QStringLiteral("ATELIER"), atelier());
        r.execute();
        while (r.suivant()) {
            equipes.push_back({r.valeur(0).toInt(), r.valeur(1).toDouble(), r.valeur(3).toInt()});
        }
        t.valide();
    } catch (const db::ErreurBase&) {
        equipes.clear();  // one row per step, then
    }
    const GeometriePlanche& g = m_planche->geometrie();
    const auto paliers = m_courbe->paliersVisibles();
    const auto lignes = ExportParEquipe(m_courbe->courbe(), paliers, equipes, g.DebutAffiche(), g.FinAffiche());
    const char* nom = m_courbe->courbe().Type == TTypeCourbe::tcChargePersonnel ? "ChargePersonnel"
                      : m_courbe->courbe().Type == TTypeCourbe::tcChargeMachine ? "ChargeMachine"
                                                                                : "ChargeMachinePotentiel";
    const QString dossier = DossierTemporaire();
    // A file another program holds open: the next free name, up to five.
    for (int n = 0; n <= 5; ++n) {
        const QString chemin = QDir(dossier).filePath(
            QString::fromLatin1(nom) + (n == 0 ? QString() : QStringLiteral("-%1").arg(n)) + QStringLiteral(".csv"));
        QFile fichier(chemin);
        if (!fichier.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            m_erreurExport = fichier.errorString();
            continue;
        }
        bool ecrit = true;
        for (const std::string& l : lignes) {
            ecrit = ecrit && fichier.write(l.c_str()) >= 0 && fichier.write("\r\n") >= 0;
        }
        // A full disk shows only when the data reaches it: a half-written file is a failure.
        ecrit = ecrit && fichier.flush();
        if (!ecrit) {
            m_erreurExport = fichier.errorString();
            return {};
        }
        return chemin;
    }
    return {};
}

void TFormPlanning::choisitPeriode(int periode)
{
    m_periode = periode;
    parametres().EcritEntier(QStringLiteral("Init"), QStringLiteral("Periode"), periode);
    appliquePeriode();
    m_planche->actualise();
}

void TFormPlanning::appliquePeriode()
{
    GeometriePlanche& g = m_planche->geometrie();
    const Instant aujourdhui = std::floor(m_planning->Maintenant);
    if (m_periode == -1 && m_periodeDebut.isValid()) {
        g.PlageDebut = versDateTime(QDateTime(m_periodeDebut, QTime(0, 0)));
        g.PlageFin = versDateTime(QDateTime(m_periodeFin.addDays(1), QTime(0, 0))) - 1.0 / 86400;
    } else if (m_periode >= 2 && m_periode <= 8) {
        // From today 0:00 (half an hour before) for a week or some days.
        g.PlageDebut = aujourdhui - 0.5 / 24;
        g.PlageFin = aujourdhui + (m_periode == 2 ? 7 : m_periode - 2) + 0.5 / 24;
    } else {
        const auto plage = GeometriePlanche::PlageAuto(*m_planning, m_planning->Maintenant);
        g.PlageDebut = plage.first;
        g.PlageFin = plage.second;
    }
    g.Zoom = 1;
    g.PosScrollBarHor = 0;
}

bool TFormPlanning::demandeVerrou()
{
    const int code = m_ateliers->currentData().toInt();
    if (code == 0) {
        QApplication::beep();
        message(QStringLiteral("Impossible de planifier plusieurs atelier."));
        return false;
    }
    if (!m_dm.peutModifier(QStringLiteral("FormChoixAtelier-%1").arg(code))) {
        QApplication::beep();
        message(QStringLiteral("Vous ne pouvez pas modifier les OFs sur cet atelier."));
        return false;
    }
    if (m_dm.etatVerrou().tenu && m_dm.texteVerrou(true).isEmpty()) {
        return true;
    }
    return m_dm.VerrouPlanning(ModeVerrou::Demande, true, static_cast<int>(m_planning->Liste.NbTotal()));
}

void TFormPlanning::quandModifie()
{
    // Changes that did not start with a drag (menu, undo) still need the lock;
    // refused, only the change just made is taken back, without coming here again.
    if (!demandeVerrou()) {
        const QSignalBlocker bloque(m_planche);
        m_planning->AnnuleDernierGroupe(false);
        m_planning->ModifPlanning = false;
        m_planche->actualise();
        actualiseLegende();
        return;
    }
    actualiseLegende();
    Q_EMIT etatPlanning(true, false);
}

bool TFormPlanning::valide(bool demander)
{
    if (!m_chargeur || !modifie()) {
        return false;
    }
    if (demander && !question(QStringLiteral("Valider les modifications du planning ?"))) {
        return false;
    }
    const int nb = static_cast<int>(m_planning->Liste.NbTotal());
    m_chargeur->verrou = [this, nb] { return m_dm.VerrouPlanning(ModeVerrou::Demande, true, nb); };
    m_dm.marqueValidation();
    const RapportValidation rapport = m_chargeur->sauve();
    switch (rapport.resultat) {
        case ResultatValidation::Validee:
        case ResultatValidation::RienAEcrire:
            m_dm.VerrouPlanning(ModeVerrou::Liberation, false, nb);
            m_planning->ModifPlanning = false;
            m_planning->Journal = TMemoPositions();  // what is written can no longer be undone here
            actualiseLegende();
            Q_EMIT etatPlanning(false, false);
            return true;
        case ResultatValidation::VerrouRefuse:
            return false;  // the lock's own message was shown
        default:
            message(QStringLiteral("Le planning n'a pas été enregistré.\r\n") + rapport.message);
            return false;
    }
}

void TFormPlanning::annule()
{
    const int code = atelier();
    if (m_dm.etatVerrou().tenu && m_dm.texteVerrou(true).isEmpty()) {
        m_dm.VerrouPlanning(ModeVerrou::Liberation, false, occasion::kLiberationSansValidation);
    }
    if (m_chargeur) {
        m_chargeur->setActive(false);
    }
    ouvreAtelier(code < 0 ? 0 : code);
}

void TFormPlanning::rechargeSiPossible(int code)
{
    // Another station validated: read again unless the planner is at work.
    if (!isVisible() || modifie() || m_planning->Simulation) {
        return;
    }
    if (atelier() <= 0 || atelier() == code) {
        m_chargeur->setActive(false);
        ouvreAtelier(atelier());
        avisRechargement();
    }
}

}  // namespace velt::planning
