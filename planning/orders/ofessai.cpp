/*
 * Edits the reservations of the planning board on top of a generic record form: a description
 * supplies the columns, queries and messages, and the dialog adds what depends on the kind of
 * reservation. That kind is either free text with a length in days and hours, or a real article
 * whose length follows from quantity and rate. The fictitious-article box tells them apart and
 * drives the visible rows, the length shown and the checks before writing, and both kinds end in
 * DUREE_MN. While an attached board is showing, its dates come before the stored ones, and it is
 * told to reload after a write or a deletion.
 */
#include "orders/ofessai.h"

#include "core/dates.h"
#include "db/dataset.h"
#include "db/firebird.h"
#include "orders/ofs.h"
#include "saisie/gestion.h"
#include "ui/saisie/controles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPalette>
#include <QRegularExpression>

#include <cmath>

namespace velt::planning {

using saisie::ColonneFenetre;
using saisie::DescriptionFenetre;
using saisie::GenreControle;

namespace {

// Feeds both the list's filter and the record's own workshop field, which lets a new record take
// over the workshop being filtered on.
const QString kAteliers = QStringLiteral(
    "select C_ATELIER, LIB_ATELIER from SP_ATELIER where ((MACHINEFICTIVE=0) or (C_ATELIER=9)) and (C_ATELIER<>10) "
    "order by LIB_ATELIER");
// Articles without a rate are left out, because their length would come to zero and avantEcriture
// would refuse the record.
const QString kArticles = QStringLiteral(
    "select C_ARTICLE, TRIM(REF_ARTICLE) || ' - ' || COALESCE(LIB_ARTICLE, '') from SP_ARTICLE where CADENCE_STD>0 "
    "order by REF_ARTICLE");
const QString kOutils = QStringLiteral("select C_OUTIL, REF_OUTIL from SP_OUTIL order by REF_OUTIL");
// choixOutils fills the placeholder with an integer key.
const QString kOutilsArticle = QStringLiteral(
    "select O.C_OUTIL, O.REF_OUTIL from SP_OUTIL O join SP_ARTICLE_OUTIL A on A.C_OUTIL = O.C_OUTIL "
    "where A.C_ARTICLE = %1 order by O.REF_OUTIL");
const QString kPostes = QStringLiteral("select N_POSTE, LIB_POSTE from SP_POSTE order by LIB_POSTE");

// The panel of each kind of reservation: free text, or an article of the plant.
const QStringList kChampsLibres = {QStringLiteral("LIB_ARTICLE"), QStringLiteral("LIB_OUTIL")};
const QStringList kChampsArticle = {QStringLiteral("C_ARTICLE"), QStringLiteral("C_OUTIL"),
                                    QStringLiteral("COEFF_CADENCE")};

DescriptionFenetre ofEssai()
{
    DescriptionFenetre d;
    d.nom = QString::fromLatin1(TFormOFEssai::kNom);
    d.titre = QStringLiteral("Gestion des OFs de réservation");
    d.liste = QStringLiteral("OFs");
    d.table = QStringLiteral("SP_OF_ESSAI");
    d.source = QStringLiteral("SP_VUEOF_ESSAI");
    // Reservations and orders share the board: one generator, no shared key.
    d.tableCles = QStringLiteral("SP_OF");
    d.rapport = QStringLiteral("Essai");
    d.filtre = QStringLiteral("C_ATELIER");
    d.filtreLibelle = QStringLiteral("Atelier :");
    d.filtreSql = kAteliers;
    ColonneFenetre numero = saisie::ColonneTexte("N_OF_ESSAI", QStringLiteral("Numéro :"), QStringLiteral("Numéro"),
                                                 QStringLiteral("Le numéro d'essai est obligatoire"));
    numero.defaut = QStringLiteral("{auto}");
    ColonneFenetre poste =
        saisie::ColonneListe("N_POSTE", QStringLiteral("Machine :"),
                             saisie::Recherche{kPostes, QStringLiteral("SP_POSTE"), QStringLiteral("FormMachine")});
    poste.lue = true;  // placed by the planning board only
    poste.affichee = true;
    ColonneFenetre etat = saisie::ColonneLue("LIB_ETAT_OF");
    etat.libelle = QStringLiteral("Etat :");
    etat.affichee = true;
    ColonneFenetre quantite = saisie::ColonneEntier("QUANTITE", QStringLiteral("Quantité :"), 0, 999999999);
    quantite.obligatoire = QStringLiteral("Le nombre de pièce à produire est obligatoire");
    ColonneFenetre essai = saisie::ColonneCase("C_TYPE_ESSAI", QStringLiteral("OF d'essai :"));
    // A ticked box is stored as -1, while a new record starts at 0.
    essai.cochee = QStringLiteral("-1");
    ColonneFenetre coefficient = saisie::ColonneEntier("COEFF_CADENCE", QStringLiteral("Coefficient (%) :"), 1, 1000);
    ColonneFenetre duree = saisie::ColonneLue("DUREE_MN", QStringLiteral("Durée (mn)"));
    // ColonneLue builds a read-only column; the flag is taken off because avantEcriture writes the
    // computed length into it.
    duree.lue = false;
    duree.masquee = true;  // from the days and hours, or the pieces at the article's rate
    ColonneFenetre article = saisie::ColonneTexte("LIB_ARTICLE", QStringLiteral("Article :"), QStringLiteral("Article"),
                                                  QStringLiteral("L'article doit être spécifié"));
    // The form's order, then the list's: number, machine, article, length, start, end.
    d.colonnes = {
        saisie::ColonneCle("C_OF_ESSAI"),
        numero,
        saisie::ColonneLue("LIB_POSTE", QStringLiteral("Poste")),
        saisie::ColonneTexte("OBSERVATION", QStringLiteral("Observation :")),
        poste,
        etat,
        saisie::ColonneListe("C_ATELIER", QStringLiteral("Atelier :"),
                             saisie::Recherche{kAteliers, QStringLiteral("SP_ATELIER"), QStringLiteral("FormAtelier")},
                             QStringLiteral("L'atelier est obligatoire")),
        saisie::Colonne("COULEUR1", QStringLiteral("Couleur :"), GenreControle::Couleur),
        saisie::Colonne("DATE_LIMITE", QStringLiteral("Date limite :"), GenreControle::Texte),
        quantite,
        essai,
        article,
        saisie::ColonneTexte("LIB_OUTIL", QStringLiteral("Outil :")),
        saisie::ColonneListe("C_ARTICLE", QStringLiteral("Article :"),
                             saisie::Recherche{kArticles, QStringLiteral("SP_ARTICLE"), QStringLiteral("FormArticle")}),
        saisie::ColonneListe("C_OUTIL", QStringLiteral("Outil :"),
                             saisie::Recherche{kOutils, QStringLiteral("SP_OUTIL"), QStringLiteral("FormOutil")}),
        coefficient,
        duree,
        saisie::ColonneLue("DHD_OF_ESSAI", QStringLiteral("Début essai")),
        saisie::ColonneLue("DHF_OF_ESSAI", QStringLiteral("Fin de l'essai")),
        saisie::ColonneLue("C_ETAT_OF"),
    };
    d.ordre = QStringLiteral("N_OF_ESSAI");
    d.ceRecord = QStringLiteral("de cet essai");
    return d;
}

// A null, zero or negative value means no date and gives an empty text.
QString texteDate(const QVariant& v)
{
    if (v.isNull() || v.toDouble() <= 0) {
        return {};
    }
    return QLocale(QLocale::French).toString(depuisDateTime(v.toDouble()), QStringLiteral("dd/MM/yyyy hh:mm"));
}

}  // namespace

// Built at the first call and kept until the program ends, so the reference can be held for as
// long as needed.
const DescriptionFenetre& DescriptionOFEssai()
{
    static const DescriptionFenetre d = ofEssai();
    return d;
}

// Each part that cannot be used counts as zero instead of failing: days that are no number or
// negative, hours outside 00:00 to 23:59. "1" and "02:30" give 1440 + 150 = 1590 minutes. A total
// of zero is left for avantEcriture to refuse.
int MinutesReservation(const QString& jours, const QString& heures)
{
    bool ok = false;
    const int j = jours.trimmed().toInt(&ok);
    const int minutesJours = ok && j > 0 ? j * 1440 : 0;
    // One or two digits for the hours but exactly two for the minutes: "7:05" is read, "7:5"
    // counts as no hours.
    static const QRegularExpression hhnn(QStringLiteral("^\\s*(\\d{1,2}):(\\d{2})\\s*$"));
    const QRegularExpressionMatch m = hhnn.match(heures);
    int minutesHeures = 0;
    if (m.hasMatch()) {
        const int h = m.captured(1).toInt();
        const int n = m.captured(2).toInt();
        if (h < 24 && n < 60) {
            minutesHeures = h * 60 + n;
        }
    }
    return minutesJours + minutesHeures;
}

// The rate is cut to whole pieces per hour before dividing: 250 pieces at 120.9 are counted at 120
// and take 125 minutes. A rate below one, or no quantity, gives 0, which the caller must treat as
// no length.
int MinutesArticle(long long quantite, double cadenceStd)
{
    const auto cadence = static_cast<long long>(cadenceStd);
    if (cadence <= 0 || quantite <= 0) {
        return 0;
    }
    const double minutes = std::round(static_cast<double>(quantite) * 60.0 / static_cast<double>(cadence));
    // Capped at the largest int, since converting a greater double would be undefined.
    return minutes > 2147483647.0 ? 2147483647 : static_cast<int>(minutes);
}

// Splits a length into whole days and hh:mm, scaled by the coefficient for an article only. 1590
// minutes give "1" and "02:30"; for an article at 200 percent they become 3180 minutes, shown as
// "2" and "05:00". A coefficient of zero or less is ignored.
QPair<QString, QString> TexteDuree(int minutes, bool article, double coefficient)
{
    double jours = minutes / 1440.0;
    if (article && coefficient > 0) {
        jours *= coefficient / 100.0;
    }
    auto entiers = static_cast<long long>(std::floor(jours));
    auto reste = std::llround((jours - static_cast<double>(entiers)) * 1440.0);
    // Rounding can fill up the last day: 4799 minutes at 30 percent make 1439.7, rounded to 1440,
    // which has to appear as one more day and 00:00, not as 24:00.
    if (reste >= 1440) {
        ++entiers;
        reste -= 1440;
    }
    return {QString::number(entiers),
            QStringLiteral("%1:%2").arg(reste / 60, 2, 10, QChar(u'0')).arg(reste % 60, 2, 10, QChar(u'0'))};
}

TFormOFEssai::TFormOFEssai(TParametres& parametres, const ServicesFenetre& services, QWidget* parent)
    : TFormDescription(parametres, DescriptionOFEssai(), services, parent)
{
    // A callable rather than a number: it is asked again at each addition, and 100 percent is the
    // default.
    coefficient = [] { return 100.0; };
    liaison().lectureSeule(QStringLiteral("N_OF_ESSAI"));
    QFormLayout* f = formulaire();
    // Finds the row that holds a column's control. It is called again before each insertion,
    // because every row inserted shifts the ones below it.
    const auto rangee = [f, this](const QString& champ) {
        int rang = -1;
        QFormLayout::ItemRole role{};
        f->getWidgetPosition(controle(champ), &rang, &role);
        return rang;
    };
    // The record's dates, from the board while it shows the reservation.
    m_debut = new QLineEdit(this);
    m_debut->setObjectName(QStringLiteral("EditDebut"));
    m_debut->setReadOnly(true);
    m_fin = new QLineEdit(this);
    m_fin->setObjectName(QStringLiteral("EditFin"));
    m_fin->setReadOnly(true);
    // Shown as the other fields the planner cannot change, their text as dark.
    for (QLineEdit* e : {m_debut, m_fin}) {
        e->setEnabled(false);
        QPalette p = e->palette();
        p.setColor(QPalette::Disabled, QPalette::Text, p.color(QPalette::Active, QPalette::Text));
        e->setPalette(p);
    }
    // Both rows go in at the same position, the end first, so that the start pushes it down and
    // stands above it.
    const int apresEtat = rangee(QStringLiteral("LIB_ETAT_OF")) + 1;
    f->insertRow(apresEtat, QStringLiteral("Fin :"), m_fin);
    f->insertRow(apresEtat, QStringLiteral("Début :"), m_debut);

    m_fictif = new QCheckBox(this);
    m_fictif->setObjectName(QStringLiteral("CheckArticleFictif"));
    f->insertRow(rangee(QStringLiteral("LIB_ARTICLE")), QStringLiteral("Article fictif :"), m_fictif);
    auto* duree = new QWidget(this);
    duree->setObjectName(QStringLiteral("PanneauDuree"));
    auto* h = new QHBoxLayout(duree);
    h->setContentsMargins(0, 0, 0, 0);
    m_jours = new QLineEdit(duree);
    m_jours->setObjectName(QStringLiteral("EditJours"));
    m_jours->setMaximumWidth(60);
    m_jours->setAlignment(Qt::AlignRight);
    m_heures = new QLineEdit(duree);
    m_heures->setObjectName(QStringLiteral("EditHeures"));
    // With this mask an empty field still contains the colon, which is why avantEcriture looks for
    // a digit and not for an empty text.
    m_heures->setInputMask(QStringLiteral("90:00;_"));
    m_heures->setMaximumWidth(70);
    h->addWidget(m_jours);
    h->addWidget(new QLabel(QStringLiteral("jour(s)"), duree));
    h->addWidget(m_heures);
    h->addStretch();
    f->insertRow(rangee(QStringLiteral("LIB_ARTICLE")) + 1, QStringLiteral("Durée :"), duree);
    // The days field belongs to no column of the description, so its mandatory message is added
    // here under its object name.
    obligatoires().setChamps(obligatoires().Champs() << QStringLiteral("EditJours=Le nombre de jour est obligatoire"));

    // Typing in the length edits the record, as typing in any field does.
    for (QLineEdit* e : {m_jours, m_heures}) {
        // textEdited fires for typing only, so afficheDuree can fill these fields without putting
        // the record into modification.
        connect(e, &QLineEdit::textEdited, this, [this] {
            if (gestion().Etat() == saisie::TTypeEtat::teDeplacement) {
                gestion().Modifier(false);
            }
        });
    }
    connect(&gestion(), &saisie::TDBGestion2::OnChangeEtat, this, [this] { edition(); });
    // The defaults go into the dataset first and reaffiche then shows them; the box, the length
    // and the dates are not bound to a column and are reset by hand afterwards.
    connect(&gestion(), &saisie::TDBGestion2::OnClickAjouter, this, [this] {
        dataset().setValeur(QStringLiteral("C_TYPE_ESSAI"), 0);
        dataset().setValeur(QStringLiteral("C_ARTICLE"), 0);
        dataset().setValeur(QStringLiteral("COEFF_CADENCE"),
                            static_cast<int>(std::lround(coefficient ? coefficient() : 100.0)));
        // A new record starts in the workshop the list is filtered on. The field's list is asked
        // for that key before reaffiche has to show it.
        if (filtreActif()->isChecked() && filtreValeur()->currentIndex() >= 0) {
            const QVariant atelier = filtreValeur()->currentData();
            dataset().setValeur(QStringLiteral("C_ATELIER"), atelier);
            protege([this, atelier] { liste(QStringLiteral("C_ATELIER"))->assure(atelier); });
        }
        liaison().reaffiche();
        m_affichage = true;
        m_fictif->setChecked(true);
        m_jours->clear();
        m_heures->clear();
        m_debut->clear();
        m_fin->clear();
        m_affichage = false;
        // If the box was already ticked, setChecked emits no signal, so the rows must be set by a
        // direct call.
        panneaux();
        edition();
    });
    // A trial is drawn in its own blue (after the box's own field is written).
    if (auto* essai = qobject_cast<QCheckBox*>(controle(QStringLiteral("C_TYPE_ESSAI")))) {
        // clicked, not toggled: loading a record that has the box ticked must not repaint it.
        // Unticking leaves the colour as it is.
        connect(essai, &QCheckBox::clicked, this, [this](bool coche) {
            if (coche && enEcriture()) {
                choisitCouleur(QStringLiteral("COULEUR1"), static_cast<qint32>(kCouleurEssai));
            }
        });
    }
    connect(m_fictif, &QCheckBox::toggled, this, [this] { panneaux(); });
    if (auto* article = liste(QStringLiteral("C_ARTICLE"))) {
        // The tool is emptied first, as the old one may not belong to the new article; then the
        // tools are listed again for that article, and the redisplay comes last.
        connect(article, &QComboBox::activated, this, [this] {
            dataset().setValeur(QStringLiteral("C_OUTIL"), QVariant());
            choixOutils();
            liaison().reaffiche();
        });
    }
    // The deleted record can no longer be asked for its key, so the one saved by peutSupprimer is
    // used, then reset so that it serves one deletion only.
    connect(&dataset(), &db::DataSet::apresSuppression, this, [this] {
        if (m_planning != nullptr && m_planning->affiche() && m_cleSupprimee > 0) {
            m_planning->recharge(m_cleSupprimee);
        }
        m_cleSupprimee = 0;
    });
    resize(900, 620);  // the list's six columns without a scroll bar
}

TFormOFEssai::~TFormOFEssai() = default;

// Runs on each change of state and each change of record, because the length fields are not bound
// to the dataset and do not follow its state by themselves.
void TFormOFEssai::edition()
{
    const bool edite = enEcriture();
    m_jours->setReadOnly(!edite);
    m_heures->setReadOnly(!edite);
    // The box says whether the record has an article; only a new record chooses.
    m_fictif->setEnabled(gestion().Etat() == saisie::TTypeEtat::teAjout);
}

// Shows the rows of one kind and hides those of the other. The box alone decides, so it must be
// set before this is called.
void TFormOFEssai::panneaux()
{
    const bool libre = m_fictif->isChecked();
    QFormLayout* f = formulaire();
    for (const QString& champ : kChampsLibres) {
        f->setRowVisible(controle(champ), libre);
    }
    f->setRowVisible(findChild<QWidget*>(QStringLiteral("PanneauDuree")), libre);
    for (const QString& champ : kChampsArticle) {
        QWidget* c = controle(champ);
        // A list with a jump button sits in a row widget of its own.
        f->setRowVisible(
            c->parentWidget() != pageModification() && c->parentWidget()->layout() != f ? c->parentWidget() : c,
            !libre);
    }
}

// Hands the list a reader bound to the article's key as it is now, captured by value, so this must
// be called again whenever the article changes. With no active dataset the key is 0.
void TFormOFEssai::choixOutils()
{
    const int article = dataset().Active() ? dataset().valeur(QStringLiteral("C_ARTICLE")).toInt() : 0;
    db::Connexion* connexion = services().connexion;
    liste(QStringLiteral("C_OUTIL"))->setLignes([connexion, article] {
        return saisie::LitLignesRecherche(*connexion, kOutilsArticle.arg(article));
    });
}

// The box is set first because panneaux and afficheDuree both read it to know the kind of
// reservation. An empty or closed dataset counts as the free kind.
void TFormOFEssai::enregistrementChange()
{
    m_affichage = true;
    const bool article =
        dataset().Active() && !dataset().IsEmpty() && dataset().valeur(QStringLiteral("C_ARTICLE")).toInt() > 0;
    m_fictif->setChecked(!article);
    m_affichage = false;
    panneaux();
    afficheDuree();
    afficheDates();
    choixOutils();
    edition();
}

// DUREE_MN holds the minutes before the coefficient, which is applied to the display only: an
// article's 120 minutes at 150 percent show as 0 days and 03:00.
void TFormOFEssai::afficheDuree()
{
    if (!dataset().Active() || dataset().IsEmpty()) {
        m_jours->clear();
        m_heures->clear();
        return;
    }
    const int minutes = dataset().valeur(QStringLiteral("DUREE_MN")).toInt();
    const auto [jours, heures] =
        TexteDuree(minutes, !m_fictif->isChecked(), dataset().valeur(QStringLiteral("COEFF_CADENCE")).toDouble());
    m_jours->setText(jours);
    m_heures->setText(heures);
}

// The board answers first, with the first and fourth of its dates as start and end. If it is not
// showing or does not know the key, the stored dates are used, and only for a state above 0;
// otherwise both fields stay empty.
void TFormOFEssai::afficheDates()
{
    m_debut->clear();
    m_fin->clear();
    if (!dataset().Active() || dataset().IsEmpty()) {
        return;
    }
    const int cle = dataset().valeur(QStringLiteral("C_OF_ESSAI")).toInt();
    if (m_planning != nullptr && m_planning->affiche()) {
        if (const auto dates = m_planning->dates(cle)) {
            m_debut->setText(texteDate((*dates)[0]));
            m_fin->setText(texteDate((*dates)[3]));
            return;
        }
    }
    if (dataset().valeur(QStringLiteral("C_ETAT_OF")).toInt() > 0) {
        m_debut->setText(texteDate(dataset().valeur(QStringLiteral("DHD_OF_ESSAI"))));
        m_fin->setText(texteDate(dataset().valeur(QStringLiteral("DHF_OF_ESSAI"))));
    }
}

// Computes the length from whichever kind is chosen and fills the columns that depend on it. The
// length is stored last, so no refused record gets a new DUREE_MN.
bool TFormOFEssai::avantEcriture()
{
    saisie::InterfaceGestion& ui = *services().interface;
    const auto refuse = [&ui](const QString& texte) { return ui.refuse(texte); };
    int minutes = 0;
    if (m_fictif->isChecked()) {
        if (!m_heures->text().contains(QRegularExpression(QStringLiteral("\\d")))) {
            return refuse(QStringLiteral("Le nombre d'heure de réservation est obligatoire"));
        }
        minutes = MinutesReservation(m_jours->text(), m_heures->text());
        // Clears what the other kind may have left behind: a free reservation carries no article
        // or tool, and a neutral coefficient of 100.
        dataset().setValeur(QStringLiteral("COEFF_CADENCE"), 100);
        dataset().setValeur(QStringLiteral("C_ARTICLE"), 0);
        dataset().setValeur(QStringLiteral("C_OUTIL"), QVariant());
    } else {
        const int article = dataset().valeur(QStringLiteral("C_ARTICLE")).toInt();
        if (article <= 0) {
            return refuse(QStringLiteral("Il faut choisir un article."));
        }
        // The combo box only has the key and a label, so the rate is read here. An article that no
        // longer exists gets the same refusal as none chosen.
        const QList<QVariantList> lu = db::LitLignes(
            *services().connexion,
            QStringLiteral("SELECT CADENCE_STD, LIB_ARTICLE FROM SP_ARTICLE WHERE C_ARTICLE = ?"), {article});
        if (lu.isEmpty()) {
            return refuse(QStringLiteral("Il faut choisir un article."));
        }
        minutes =
            MinutesArticle(dataset().valeur(QStringLiteral("QUANTITE")).toLongLong(), lu.first().value(0).toDouble());
        // The article's label, cut to 50 characters, and the tool's reference are copied into the
        // free-text columns, so both kinds of reservation can be listed through the same ones.
        dataset().setValeur(QStringLiteral("LIB_ARTICLE"), lu.first().value(1).toString().left(50));
        const QVariant outil = dataset().valeur(QStringLiteral("C_OUTIL"));
        const QList<QVariantList> ref =
            outil.isNull()
                ? QList<QVariantList>()
                : db::LitLignes(*services().connexion,
                                QStringLiteral("SELECT REF_OUTIL FROM SP_OUTIL WHERE C_OUTIL = ?"), {outil.toInt()});
        dataset().setValeur(QStringLiteral("LIB_OUTIL"), ref.isEmpty() ? QVariant() : ref.first().value(0));
    }
    // Common to both kinds: stops 0 days with 00:00 as well as an article with a quantity of zero.
    if (minutes <= 0) {
        return refuse(QStringLiteral("La durée de l'OF doit être supérieure à zéro."));
    }
    dataset().setValeur(QStringLiteral("DUREE_MN"), minutes);
    return true;
}

// The key is read after the write, so a record just added is reloaded on the board as well.
void TFormOFEssai::apresEcriture()
{
    if (m_planning != nullptr && m_planning->affiche()) {
        m_planning->recharge(dataset().valeur(QStringLiteral("C_OF_ESSAI")).toInt());
    }
}

// A state of 2 or more blocks the deletion before any question is asked. The key is kept only once
// the planner has agreed, for the board's reload after the deletion.
bool TFormOFEssai::peutSupprimer()
{
    saisie::InterfaceGestion& ui = *services().interface;
    if (dataset().valeur(QStringLiteral("C_ETAT_OF")).toInt() >= 2) {
        return ui.refuse(QStringLiteral("Impossible de supprimer un essai en cours."));
    }
    if (!ui.question(QStringLiteral("Etes-vous sûr de vouloir supprimer cet essai/réservation ?"))) {
        return false;
    }
    m_cleSupprimee = dataset().valeur(QStringLiteral("C_OF_ESSAI")).toInt();
    return true;
}

// Opens the list on one reservation, filtered on its workshop; a workshop of 0 or less switches
// the filter off. The answer is true only if the dataset really stands on the key asked for, so a
// reservation that was not found gives false.
bool TFormOFEssai::montreReservation(int atelier, int cle)
{
    ouvre();
    if (atelier > 0) {
        protege([this, atelier] { filtreValeur()->assure(atelier); });
        const int index = filtreValeur()->findData(atelier);
        if (index >= 0) {
            filtreValeur()->setCurrentIndex(index);
        }
    }
    filtreActif()->setChecked(atelier > 0);
    // Applied after the value and the box are both set, and before montreCle searches, so that the
    // search runs on the right list.
    appliqueFiltre();
    montreCle(cle);
    return dataset().Active() && !dataset().IsEmpty() && dataset().valeur(QStringLiteral("C_OF_ESSAI")).toInt() == cle;
}

}  // namespace velt::planning
