/*
 * Fills a read-only grid with the figures of one line's OF and lets the operator step to the
 * neighbouring rows. montre picks the station, then rafraichit copies the line record into the
 * fields, and does so again when OnLigne reports that station while the window is visible. The
 * deadline and the observation are not taken from the record: litOF queries them, and m_ofLu
 * remembers which OF was last read so the query is not repeated at each update. PosteVoisin, the
 * neighbour search, is a free function because the modification window uses it too.
 */
#include "fenetreinfoof.h"

#include "core/dates.h"
#include "formats.h"
#include "socketinterface.h"
#include "ui/couleurs.h"

#include <QApplication>
#include <QDateTime>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velt::terminal {

namespace {
// Object name and caption of each field, in display order. The names become the keys of m_champs,
// and rafraichit and litOF use the looked-up field without a null check, so a name they mention
// must stay in this table.
const char* const kChamps[][2] = {
    {"EditPoste", "Machine"},
    {"EditOF", "OF"},
    {"EditQuantiteLancee", "Quantité lancée"},
    {"EditQuantiteProduite", "Quantité produite"},
    {"EditCadenceReel", "Cadence réelle (pièces/h)"},
    {"EditCadenceTheorique", "Cadence théorique (pièces/h)"},
    {"EditCartonProduit", "Cartons produits"},
    {"EditCartonLance", "Cartons lancés"},
    {"EditCartonRestant", "Cartons restants"},
    {"EditRebut", "Rebuts"},
    {"EditQteBonne", "Quantité bonne"},
    {"EditQuantiteRestante", "Quantité restante"},
    {"EditTpsProdRestant", "Temps de production restant"},
    {"EditTpsProd", "Temps de production"},
    {"EditDebutOF", "Début OF"},
    {"EditDebutProd", "Début production"},
    {"EditFinProd", "Fin production"},
    {"EditFinOF", "Fin OF"},
    {"EditCadenceMoyenne", "Cadence moyenne"},
    {"EditNbCycle", "Nombre de cycles"},
    {"EditRefArticle", "Référence article"},
    {"EditLibelleArticle", "Article"},
    {"EditClient", "Client"},
    {"EditNbPieceCarton", "Pièces par carton"},
    {"EditDateLimite", "Date limite"},
    {"EditObservation", "Observation"},
};
}  // namespace

TFormInfoOF::TFormInfoOF(TCustomSocketInterface& client, QWidget* parent) : QDialog(parent), m_client(client)
{
    setWindowTitle(QStringLiteral("Information OF"));
    setModal(false);
    auto* principal = new QVBoxLayout(this);
    auto* grille = new QGridLayout;
    int i = 0;
    for (const auto& c : kChamps) {
        auto* e = new QLineEdit(this);
        e->setReadOnly(true);
        e->setObjectName(QString::fromLatin1(c[0]));
        m_champs.insert(QString::fromLatin1(c[0]), e);
        // Two fields share a row and each takes two grid columns, caption then value: i = 2 goes
        // to row 1, columns 0 and 1, and i = 3 to row 1, columns 2 and 3.
        grille->addWidget(new QLabel(QString::fromUtf8(c[1]), this), i / 2, (i % 2) * 2);
        grille->addWidget(e, i / 2, (i % 2) * 2 + 1);
        ++i;
    }
    principal->addLayout(grille);
    auto* boutons = new QHBoxLayout;
    auto* avant = new QPushButton(QStringLiteral("<<"), this);
    avant->setToolTip(QStringLiteral("Visualiser l'OF du poste précédent"));
    auto* apres = new QPushButton(QStringLiteral(">>"), this);
    apres->setToolTip(QStringLiteral("Visualiser l'OF du poste suivant"));
    auto* fermer = new QPushButton(QStringLiteral("Fermer"), this);
    boutons->addWidget(avant);
    boutons->addWidget(apres);
    boutons->addStretch();
    boutons->addWidget(fermer);
    principal->addLayout(boutons);
    connect(avant, &QPushButton::clicked, this, &TFormInfoOF::precedent);
    connect(apres, &QPushButton::clicked, this, &TFormInfoOF::suivant);
    connect(fermer, &QPushButton::clicked, this, &QDialog::close);
    // A hidden window ignores the updates, since montre refreshes the fields before showing it
    // again.
    connect(&m_client, &TCustomSocketInterface::OnLigne, this, [this](scenarios::TInfoLigneKTR* l, bool) {
        if (l->NPoste == m_poste && isVisible()) {
            rafraichit();
        }
    });
}

// An unknown name gives an empty text, just like an empty field: the map returns a null pointer
// for a missing key.
QString TFormInfoOF::valeur(const QString& champ) const
{
    const QLineEdit* e = m_champs.value(champ);
    return e != nullptr ? e->text() : QString();
}

void TFormInfoOF::montre(int poste)
{
    m_poste = poste;
    // Forgetting the last OF read makes rafraichit query the deadline and the observation again at
    // each opening, even when the OF is the same.
    m_ofLu = 0;
    rafraichit();
    show();
    raise();
}

void TFormInfoOF::rafraichit()
{
    const scenarios::TInfoLigneKTR* l = m_client.ligne(m_poste);
    if (l == nullptr) {
        return;
    }
    const auto pose = [this](const char* nom, const QString& texte) {
        m_champs.value(QString::fromLatin1(nom))->setText(texte);
    };
    pose("EditPoste", l->NomPoste);
    pose("EditOF", l->NumeroOF);
    pose("EditQuantiteLancee", FormatQuantite(l->QteLancee));
    pose("EditQuantiteProduite", FormatQuantite(l->QteProduite));
    pose("EditCadenceReel", FormatCadenceHeure(l->CadenceReel));
    pose("EditCadenceTheorique", FormatCadenceHeure(l->CadenceTheo));
    pose("EditCartonProduit", FormatQuantite(CartonsProduits(*l)));
    pose("EditCartonLance", FormatQuantite(l->CartonsLances()));
    // With no usable number of pieces per carton, CartonsRestants is not called and the count is
    // taken as 0.
    pose("EditCartonRestant", FormatQuantite(l->NbPieceCarton <= 0 ? 0 : CartonsRestants(*l)));
    pose("EditRebut", FormatQuantite(l->Rebut + l->RebutManuel));
    pose("EditQteBonne", FormatQuantite(l->QteBonne));
    // Manual scrap comes off the good count first: 1000 launched, 400 good and 10 scrapped by hand
    // leave 1000 - (400 - 10) = 610.
    pose("EditQuantiteRestante", FormatQuantite(l->QteLancee - (l->QteBonne - l->RebutManuel)));
    pose("EditTpsProdRestant", FormatJoursHeure(TempsProductionRestant(*l)));
    pose("EditTpsProd", FormatJoursHeure(TempsProductionTotal(*l)));
    pose("EditDebutOF", FormatDate(l->DebutOF));
    pose("EditDebutProd", FormatDate(l->DebutProduction));
    pose("EditFinProd", FormatDate(l->FinProduction));
    pose("EditFinOF", FormatDate(l->FinOF));
    pose("EditCadenceMoyenne", QString());
    pose("EditNbCycle", FormatQuantite(l->NbCycle));
    pose("EditRefArticle", l->RefArticle);
    pose("EditLibelleArticle", l->NomArticle);
    pose("EditClient", l->Client);
    pose("EditNbPieceCarton", FormatQuantite(l->NbPieceCarton));
    QLineEdit* cadence = m_champs.value(QStringLiteral("EditCadenceReel"));
    QPalette p = cadence->palette();
    p.setColor(QPalette::Base, versQColor(CouleurCadenceReelle(*l, m_client.constantes())));
    cadence->setPalette(p);
    // Updates of the same OF do not query again. m_ofLu is set before litOF because the query
    // waits in an event loop: an update arriving meanwhile must not start the same query a second
    // time.
    if (l->CodeOF > 0 && l->CodeOF != m_ofLu) {
        m_ofLu = l->CodeOF;
        litOF();
    }
}

void TFormInfoOF::litOF()
{
    // What the line record does not carry is asked of the database through the server.
    try {
        const ResultatRequete r =
            m_client.requete(QStringLiteral("SELECT DATE_LIMITE, OBSERVATION FROM SP_OF WHERE C_OF = %1").arg(m_ofLu));
        if (!r.lignes.isEmpty()) {
            // The values are read by position, so 0 and 1 follow the column order of the SELECT.
            const QVariantList& v = r.lignes.first();
            m_champs.value(QStringLiteral("EditDateLimite"))
                ->setText(DateHeureDe(v.value(0)).toString(QStringLiteral("dd/MM/yyyy hh:mm")));
            m_champs.value(QStringLiteral("EditObservation"))->setText(v.value(1).toString());
        }
    } catch (const ErreurInterface&) {
        // A failed query is reported in the observation field itself; the figures from the line
        // record stay usable.
        m_champs.value(QStringLiteral("EditObservation"))->setText(m_client.DerniereErreur);
    }
}

// Neighbours are found by screen position, not by station number. The wanted position must exist
// in the same workshop: a gap is not skipped but ends in the beep and -1.
int PosteVoisin(const TCustomSocketInterface& client, int poste, int sens)
{
    const scenarios::TInfoLigneKTR* l = client.ligne(poste);
    const int n = static_cast<int>(client.lignes().size());
    if (l == nullptr || n == 0) {
        QApplication::beep();
        return -1;
    }
    // Positions start at 1, so the step is made on a 0-based value. Adding n keeps the left side
    // of % from going negative: with n = 5, position 1 and sens -1 give (1 - 1 - 1 + 5) % 5 + 1 =
    // 5.
    const int cible = (l->NumMachineEcran - 1 + sens + n) % n + 1;
    for (const auto& [autrePoste, autre] : client.lignes()) {
        if (autre->NumMachineEcran == cible && autre->Atelier == l->Atelier) {
            return autrePoste;
        }
    }
    QApplication::beep();
    return -1;
}

void TFormInfoOF::deplace(int sens)
{
    const int p = PosteVoisin(m_client, m_poste, sens);
    // On -1 the window stays on its present line; PosteVoisin has already beeped.
    if (p >= 0) {
        montre(p);
    }
}

void TFormInfoOF::precedent() { deplace(-1); }
void TFormInfoOF::suivant() { deplace(1); }

}  // namespace velt::terminal
