#include "formplanning.h"

#include "core/dates.h"
#include "dm5.h"
#include "settings/parametres.h"
#include "ui/boitesmessages.h"
#include "ui/couleurs.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSplitter>
#include <QToolBar>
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
    QAction* defaire = barre->addAction(QStringLiteral("Défaire"), this, [this] { m_planche->annuleDernier(); });
    defaire->setShortcut(QKeySequence::Undo);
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
    m_planche = new TPlancheWidget(*m_planning, separateur);
    m_attente = new TAttente(*m_planning, *m_planche, separateur);
    separateur->addWidget(m_planche);
    separateur->addWidget(m_attente);
    separateur->setStretchFactor(0, 5);
    separateur->setStretchFactor(1, 1);
    disposition->addWidget(separateur, 1);
    m_statut = new QLabel(this);
    m_statut->setContentsMargins(6, 2, 6, 2);
    disposition->addWidget(m_statut);

    connect(m_planche, &TPlancheWidget::statut, m_statut, &QLabel::setText);
    connect(m_planche, &TPlancheWidget::planningModifie, this, &TFormPlanning::quandModifie);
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
        if (code != atelier() &&
            (!modifie() || question(QStringLiteral("Abandonner les modifications du planning ?")))) {
            ouvreAtelier(code);
        }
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

int TFormPlanning::nbPages(const QRect& page) const
{
    double echelle = 1;
    const GeometriePlanche g = geometrieImpression(page, echelle);
    const int parPage = std::max(1, g.hauteurGraphique() / std::max(1, g.hauteurSousLigne()));
    const int nb = static_cast<int>(g.lignes().size());
    return std::max(1, (nb + parPage - 1) / parPage);
}

void TFormPlanning::dessinePage(QPainter& p, const QRect& page, int index) const
{
    double echelle = 1;
    const GeometriePlanche g = geometrieImpression(page, echelle);
    const int titre = page.height() / 14;
    const int parPage = std::max(1, g.hauteurGraphique() / std::max(1, g.hauteurSousLigne()));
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
            .arg(nbPages(page)));
    p.translate(page.left(), page.top() + titre);
    p.scale(echelle, echelle);
    GeometriePlanche bande = g;
    const int premiere = index * parPage;
    if (premiere > 0 && premiere < static_cast<int>(g.lignes().size())) {
        bande.DecalageVertical = g.lignes()[static_cast<std::size_t>(premiere)].y - g.hauteurEchelle();
    }
    bande.disposeLignes(*m_planning);
    RenduPlanche(*m_planning, bande, m_planche->options()).dessine(p, m_planning->Maintenant);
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
    m_chargeur = std::make_unique<TDBPlanningKTR>(m_dm.connexion(), *m_planning);
    m_chargeur->NumAtelier = code;
    m_chargeur->OFSoldeVisible =
        !parametres().LitBooleen(QStringLiteral("Init"), QStringLiteral("OFSoldeSupprime"), true);
    m_chargeur->message = [this](const QString& t) { message(t); };
    try {
        m_chargeur->setActive(true);
    } catch (const db::ErreurBase&) {
        return false;
    }
    m_dm.setAtelierCourant(code);
    const auto plage = GeometriePlanche::PlageAuto(*m_planning, m_planning->Maintenant);
    // A week from this morning, or the orders' span when shorter.
    GeometriePlanche& g = m_planche->geometrie();
    g.PlageDebut = std::floor(m_planning->Maintenant) - 1;
    g.PlageFin = std::max(g.PlageDebut + 7, std::min(plage.second, g.PlageDebut + 28));
    g.Zoom = 1;
    g.PosScrollBarHor = 0;
    g.setZoom(g.PlageFin - g.PlageDebut > 10 ? 2 : 1);
    const int index = m_ateliers->findData(code);
    m_ateliers->setCurrentIndex(index);
    m_legende->setText(index >= 0 ? m_ateliers->itemText(index) : QString());
    m_planche->actualise();
    Q_EMIT etatPlanning(false, false);
    return true;
}

void TFormPlanning::quandModifie()
{
    // The first move of a session asks the planning lock; refused, the move is undone.
    if (!m_dm.etatVerrou().tenu || m_dm.texteVerrou(true).size() > 0) {
        const int nb = static_cast<int>(m_planning->Liste.NbTotal());
        if (!m_dm.VerrouPlanning(ModeVerrou::Demande, true, nb)) {
            m_planche->annuleDernier();
            m_planning->ModifPlanning = false;
            return;
        }
    }
    m_legende->setText(m_ateliers->currentText() + QStringLiteral(" - Planning modifié"));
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
            m_legende->setText(m_ateliers->currentText());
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
        QApplication::beep();
        m_chargeur->setActive(false);
        ouvreAtelier(atelier());
    }
}

}  // namespace velt::planning
