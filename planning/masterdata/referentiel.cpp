/*
 * Describes ten master-data windows as data: table, columns, texts, sort order and, where given,
 * the tables that refer to their records. One private function per window fills a
 * DescriptionFenetre; fields it does not set keep that type's defaults. DescriptionsReferentiel()
 * gathers the results once, on its first call, and DescriptionReferentiel() searches that list by
 * window key. The descriptions refer to one another through table, column and key strings, which
 * the compiler cannot check, so a renamed column or window has to be followed through the other
 * functions by hand.
 */
#include "masterdata/referentiel.h"

namespace velt::planning {

using saisie::AllocationCle;
using saisie::ColonneCase;
using saisie::ColonneCle;
using saisie::ColonneEntier;
using saisie::ColonneFenetre;
using saisie::ColonneListe;
using saisie::ColonneLue;
using saisie::ColonneTexte;
using saisie::DescriptionFenetre;
using saisie::GenreControle;
using saisie::Recherche;

namespace {

// Makes a colour column with its label and control already set, so the caller gives just the field
// name. It starts at 0x00FFFFFF, white: the three low bytes are 255 each, so the order of red and
// blue does not matter here.
ColonneFenetre couleur(const QString& champ)
{
    ColonneFenetre c{champ, QStringLiteral("Couleur :"), GenreControle::Couleur};
    c.defaut = 0x00FFFFFF;
    return c;
}

// The key FormAtelier is also TFormAtelier::kNom and the window named by the workshop list in
// machines(), so the three must stay the same.
DescriptionFenetre ateliers()
{
    DescriptionFenetre d;
    d.nom = QStringLiteral("FormAtelier");
    d.titre = QStringLiteral("Gestion des ateliers");
    d.liste = QStringLiteral("ateliers");
    d.table = QStringLiteral("SP_ATELIER");
    // Workshop numbers mean something to the tracking (9 is subcontracting):
    // typed when known, else from the generator.
    d.allocation = AllocationCle::SaisieOuGenerateur;
    // Held as a local so that its limits can be set. The list copies the column, so they must be
    // set before d.colonnes is filled; codes run from 1 to 9999.
    ColonneFenetre code = ColonneCle(QStringLiteral("C_ATELIER"), QStringLiteral("Code :"));
    code.minimum = 1;
    code.maximum = 9999;
    d.colonnes = {
        code,
        ColonneTexte(QStringLiteral("LIB_ATELIER"), QStringLiteral("Libellé :"), QStringLiteral("Atelier"),
                     QStringLiteral("Le nom de l'atelier est obligatoire")),
        ColonneTexte(QStringLiteral("CODE_GPAO"), QStringLiteral("Code GPAO :")),
        ColonneCase(QStringLiteral("MACHINEFICTIVE"), QStringLiteral("Atelier de machines fictives :")),
        ColonneTexte(QStringLiteral("DEBUT_RESERVATION"), QStringLiteral("Début OF réservation :")),
    };
    d.ordre = QStringLiteral("C_ATELIER");
    d.confirmationSuppression = QStringLiteral(
        "Attention : la suppression de cet atelier entraine la suppression des lignes associées.\n\rEtes-vous sûr "
        "de vouloir supprimer cet atelier ?");
    d.rapport = QStringLiteral("Atelier");
    d.alertes = {QStringLiteral("SP_ATELIER")};
    // Each entry gives a table, the column there that refers to this record, and a singular and a
    // plural noun. ceRecord is worded to follow the noun: with SP_POSTE it reads "machines de cet
    // atelier".
    d.dependances = {{QStringLiteral("SP_POSTE"), QStringLiteral("C_ATELIER"), QStringLiteral("machine"),
                      QStringLiteral("machines")},
                     {QStringLiteral("SP_AUTOMATE"), QStringLiteral("C_ATELIER"), QStringLiteral("automate"),
                      QStringLiteral("automates")}};
    d.ceRecord = QStringLiteral("de cet atelier");
    return d;
}

// The source SP_VUEPOSTE differs from the table SP_POSTE: it brings LIB_ATELIER, which is a column
// of SP_ATELIER and is therefore declared with ColonneLue. The machine's workshop is changed
// through C_ATELIER, in the list further down.
DescriptionFenetre machines()
{
    DescriptionFenetre d;
    d.nom = QStringLiteral("FormMachine");
    d.titre = QStringLiteral("Gestion des postes");
    d.liste = QStringLiteral("postes");
    d.table = QStringLiteral("SP_POSTE");
    d.source = QStringLiteral("SP_VUEPOSTE");
    d.allocation = AllocationCle::SaisieOuGenerateur;
    // Unlike the workshop code, this key carries a mandatory message and a default of 0, and no
    // limits are set here. Both assignments must come before d.colonnes, which copies the column.
    ColonneFenetre numero =
        ColonneCle(QStringLiteral("N_POSTE"), QStringLiteral("Code poste :"), QStringLiteral("Code poste"));
    numero.obligatoire = QStringLiteral("Le code de la machine est obligatoire");
    numero.defaut = 0;
    // The workshop list keeps MACHINEFICTIVE=0, so workshops of fictitious machines are not
    // offered; in SQL a null there fails the test too and hides the workshop. The empty braces in
    // SUR_CADENCE and TEMPS_PREPA fill the argument before the last, so that 110 and 0 can follow.
    d.colonnes = {
        numero,
        ColonneTexte(QStringLiteral("LIB_POSTE"), QStringLiteral("Libellé :"), QStringLiteral("Libellé"),
                     QStringLiteral("Le nom du poste est obligatoire")),
        ColonneEntier(QStringLiteral("ORDRE"), QStringLiteral("Ordre :"), 0, 9999, QStringLiteral("Ordre")),
        ColonneLue(QStringLiteral("LIB_ATELIER"), QStringLiteral("Atelier")),
        ColonneTexte(QStringLiteral("LIB_POSTE_REDUIT"), QStringLiteral("Libellé réduit :"),
                     QStringLiteral("Libellé réduit"), QStringLiteral("Le nom réduit du poste est obligatoire")),
        ColonneListe(QStringLiteral("C_ATELIER"), QStringLiteral("Atelier :"),
                     {QStringLiteral("select C_ATELIER, LIB_ATELIER from SP_ATELIER where MACHINEFICTIVE=0 order by "
                                     "LIB_ATELIER"),
                      QStringLiteral("SP_ATELIER"), QStringLiteral("FormAtelier")},
                     QStringLiteral("L'atelier est obligatoire")),
        ColonneCase(QStringLiteral("MULTI_OF"), QStringLiteral("Multi OF :")),
        ColonneCase(QStringLiteral("MASQUE"), QStringLiteral("Cacher la machine :")),
        ColonneCase(QStringLiteral("RELIE_AUTO"), QStringLiteral("Liaison terminal :")),
        ColonneCase(QStringLiteral("TYPE_DESSIN_VELT"), QStringLiteral("Dessin = presse")),
        ColonneEntier(QStringLiteral("SUR_CADENCE"), QStringLiteral("Sur / sous cadence (%) :"), 0, 1000, {}, 110),
        ColonneEntier(QStringLiteral("TEMPS_PREPA"), QStringLiteral("Temps de préparation (mn) :"), 0, 100000, {}, 0),
        ColonneCase(QStringLiteral("POSTE_TRI"), QStringLiteral("Poste de tri")),
        ColonneCase(QStringLiteral("POSTE_MANU"), QStringLiteral("Poste manuel")),
        ColonneEntier(QStringLiteral("ORDRE_PLANNING"), QStringLiteral("Ordre planning :"), 0, 9999),
        ColonneTexte(QStringLiteral("LIB_GROUPE"), QStringLiteral("Groupe planning :")),
    };
    d.ordre = QStringLiteral("N_POSTE");
    d.confirmationSuppression = QStringLiteral("Etes-vous sûr de vouloir supprimer ce poste ?");
    d.rapport = QStringLiteral("Machine");
    d.alertes = {QStringLiteral("SP_POSTE")};
    d.filtre = QStringLiteral("C_ATELIER");
    d.filtreLibelle = QStringLiteral("Atelier :");
    // This query has no MACHINEFICTIVE test, unlike the list above: a workshop that cannot be
    // picked for a machine can still be picked here, to find machines already attached to it.
    d.filtreSql = QStringLiteral("SELECT C_ATELIER, LIB_ATELIER FROM SP_ATELIER ORDER BY LIB_ATELIER");
    d.dependances = {{QStringLiteral("SP_OF"), QStringLiteral("N_POSTE"), QStringLiteral("OF"), QStringLiteral("OF")}};
    d.ceRecord = QStringLiteral("sur ce poste");
    return d;
}

// The key column gets just its name, without the label that the workshop and machine codes have,
// and d.allocation keeps its default. The two boxes are passed 1, where those in machines() pass
// nothing.
DescriptionFenetre groupes()
{
    DescriptionFenetre d;
    d.nom = QStringLiteral("FormGroupe");
    d.titre = QStringLiteral("Groupes de machines");
    d.liste = QStringLiteral("groupes");
    d.table = QStringLiteral("SP_GROUPE");
    d.colonnes = {
        ColonneCle(QStringLiteral("C_GROUPE")),
        ColonneTexte(QStringLiteral("LIB_GROUPE"), QStringLiteral("Référence :"), QStringLiteral("Référence"),
                     QStringLiteral("Le libellé du groupe est obligatoire")),
        ColonneTexte(QStringLiteral("CODE_GPAO"), QStringLiteral("Code GPAO :"), QStringLiteral("Code GPAO"),
                     QStringLiteral("Le code GPAO est obligatoire")),
        ColonneCase(QStringLiteral("POUR_PLANNING"), QStringLiteral("Planning"), 1),
        ColonneCase(QStringLiteral("POUR_SUPERVISION"), QStringLiteral("Supervision"), 1),
    };
    d.ordre = QStringLiteral("LIB_GROUPE");
    d.confirmationSuppression = QStringLiteral("Etes-vous sûr de vouloir supprimer ce groupe ?");
    d.dependances = {{QStringLiteral("SP_GAMME"), QStringLiteral("C_GROUPE"), QStringLiteral("étape de gamme"),
                      QStringLiteral("étapes de gamme")}};
    d.ceRecord = QStringLiteral("sur ce groupe");
    return d;
}

// As in machines(), the source differs from the table, here to bring LIB_ETAT_OUTIL, whose title
// is left empty. C_OUTIL_LIE links a tool to another tool, so its list reads SP_OUTIL itself; the
// last value of that list, where the other lists name a window, is empty.
DescriptionFenetre outils()
{
    DescriptionFenetre d;
    d.nom = QStringLiteral("FormOutil");
    d.titre = QStringLiteral("Gestion des outils");
    d.liste = QStringLiteral("outils");
    d.table = QStringLiteral("SP_OUTIL");
    d.source = QStringLiteral("SP_VUEOUTIL");
    // NB_EMPR accepts 1 to 9999 and NB_EMPR_REEL 0 to 9999, so zero is in range for the second but
    // not for the first.
    d.colonnes = {
        ColonneCle(QStringLiteral("C_OUTIL")),
        ColonneTexte(QStringLiteral("REF_OUTIL"), QStringLiteral("Référence :"), QStringLiteral("Référence"),
                     QStringLiteral("La référence de l'outil est obligatoire")),
        ColonneTexte(QStringLiteral("LIB_OUTIL"), QStringLiteral("Désignation :"), QStringLiteral("Libellé"),
                     QStringLiteral("La désignation de l'outil est obligatoire")),
        ColonneEntier(QStringLiteral("NB_EMPR"), QStringLiteral("Nb empreinte :"), 1, 9999,
                      QStringLiteral("Nb empreinte"), 1),
        ColonneEntier(QStringLiteral("NB_EMPR_REEL"), QStringLiteral("Nb empreinte réel :"), 0, 9999,
                      QStringLiteral("Nb empreinte réel"), 1),
        ColonneTexte(QStringLiteral("TYPE_OUTIL"), QStringLiteral("Type :")),
        ColonneCase(QStringLiteral("MULTI_OF"), QStringLiteral("Multi OF :")),
        ColonneEntier(QStringLiteral("TYPE_MOULE"), QStringLiteral("Type de moule :"), 0, 32767, {}, 0),
        ColonneListe(QStringLiteral("C_ETAT_OUTIL"), QStringLiteral("Etat :"),
                     {QStringLiteral("select C_ETAT_OUTIL, LIB_ETAT_OUTIL from SP_ETAT_OUTIL order by LIB_ETAT_OUTIL"),
                      QStringLiteral("SP_ETAT_OUTIL"), QStringLiteral("FormEtatOutil")}),
        ColonneLue(QStringLiteral("LIB_ETAT_OUTIL"), {}),
        ColonneListe(QStringLiteral("C_OUTIL_LIE"), QStringLiteral("Outil lié :"),
                     {QStringLiteral("select C_OUTIL, REF_OUTIL from SP_OUTIL order by REF_OUTIL"),
                      QStringLiteral("SP_OUTIL"),
                      {}}),
        ColonneTexte(QStringLiteral("OBSERVATION"), QStringLiteral("Observation :")),
    };
    d.ordre = QStringLiteral("REF_OUTIL");
    d.confirmationSuppression = QStringLiteral("Etes-vous sûr de vouloir supprimer cet outil ?");
    d.rapport = QStringLiteral("Outil");
    d.alertes = {QStringLiteral("SP_OUTIL")};
    // The last entry is the table itself: it covers a tool named in another tool's C_OUTIL_LIE.
    // Without it such a link would be missed, as the entries for SP_ARTICLE and SP_OF look at
    // C_OUTIL alone.
    d.dependances = {{QStringLiteral("SP_ARTICLE"), QStringLiteral("C_OUTIL"), QStringLiteral("article"),
                      QStringLiteral("articles")},
                     {QStringLiteral("SP_OF"), QStringLiteral("C_OUTIL"), QStringLiteral("OF"), QStringLiteral("OF")},
                     {QStringLiteral("SP_OUTIL"), QStringLiteral("C_OUTIL_LIE"), QStringLiteral("outil lié"),
                      QStringLiteral("outils liés")}};
    d.ceRecord = QStringLiteral("avec cet outil");
    return d;
}

// The window behind the state list of outils(), which names it by the key FormEtatOutil. No
// confirmation text, report or alert table is set, so those fields keep their defaults.
DescriptionFenetre etatsOutils()
{
    DescriptionFenetre d;
    d.nom = QStringLiteral("FormEtatOutil");
    d.titre = QStringLiteral("Gestion des états des outils");
    d.liste = QStringLiteral("états");
    d.table = QStringLiteral("SP_ETAT_OUTIL");
    d.colonnes = {
        ColonneCle(QStringLiteral("C_ETAT_OUTIL")),
        ColonneTexte(QStringLiteral("LIB_ETAT_OUTIL"), QStringLiteral("Etat :"), QStringLiteral("Etat outil"),
                     QStringLiteral("Le nom de l'étatest obligatoire")),
        ColonneTexte(QStringLiteral("CODE_GMAO"), QStringLiteral("Code GMAO :"), QStringLiteral("Code GMAO"),
                     QStringLiteral("Le code de l'état dans la GMAO est obligatoire")),
    };
    d.ordre = QStringLiteral("LIB_ETAT_OUTIL");
    d.dependances = {{QStringLiteral("SP_OUTIL"), QStringLiteral("C_ETAT_OUTIL"), QStringLiteral("outil"),
                      QStringLiteral("outils")}};
    d.ceRecord = QStringLiteral("dans cet état");
    return d;
}

// Families serve both articles and materials, which is why two tables appear in dependances.
// TEMPS_PREPA has the same limits as in machines(), 0 to 100000; a change of range may concern
// both.
DescriptionFenetre familles()
{
    DescriptionFenetre d;
    d.nom = QStringLiteral("FormFamille");
    d.titre = QStringLiteral("Gestion des familles");
    d.liste = QStringLiteral("familles");
    d.table = QStringLiteral("SP_FAMILLE");
    d.colonnes = {
        ColonneCle(QStringLiteral("C_FAMILLE")),
        ColonneTexte(QStringLiteral("LIB_FAMILLE"), QStringLiteral("Famille :"), QStringLiteral("Famille"),
                     QStringLiteral("Le nom de la famille est obligatoire")),
        ColonneTexte(QStringLiteral("CODE_GPAO"), QStringLiteral("Code GPAO :"), QStringLiteral("Code"),
                     QStringLiteral("Le code GPAO est obligatoire")),
        ColonneEntier(QStringLiteral("TEMPS_PREPA"), QStringLiteral("Temps de préparation (mn) :"), 0, 100000, {}, 0),
        ColonneCase(QStringLiteral("IMP_CODE_BARRE"), QStringLiteral("Impression du code barre")),
    };
    d.ordre = QStringLiteral("LIB_FAMILLE");
    d.confirmationSuppression = QStringLiteral("Supprimer la famille ?");
    d.rapport = QStringLiteral("Famille");
    d.alertes = {QStringLiteral("SP_FAMILLE")};
    d.dependances = {{QStringLiteral("SP_ARTICLE"), QStringLiteral("C_FAMILLE"), QStringLiteral("article"),
                      QStringLiteral("articles")},
                     {QStringLiteral("SP_MATIERE"), QStringLiteral("C_FAMILLE"), QStringLiteral("matière"),
                      QStringLiteral("matières")}};
    d.ceRecord = QStringLiteral("de cette famille");
    return d;
}

// LIB_FAMILLE is there to be read and C_FAMILLE is the list that changes it, the same pairing as
// the workshop in machines(). No dependances are given, so this description names no table that
// refers to a material.
DescriptionFenetre matieres()
{
    DescriptionFenetre d;
    d.nom = QStringLiteral("FormMatiere");
    d.titre = QStringLiteral("Gestion des matières");
    d.liste = QStringLiteral("matières");
    d.table = QStringLiteral("SP_MATIERE");
    d.source = QStringLiteral("SP_VUEMATIERE");
    d.colonnes = {
        ColonneCle(QStringLiteral("C_MATIERE")),
        ColonneTexte(QStringLiteral("REF_MATIERE"), QStringLiteral("Code matière :"), QStringLiteral("Code matière"),
                     QStringLiteral("La référence de l'article est obligatoire")),
        ColonneTexte(QStringLiteral("LIB_MATIERE"), QStringLiteral("Libellé :"), QStringLiteral("Libellé"),
                     QStringLiteral("La désignation de l'article est obligatoire")),
        ColonneLue(QStringLiteral("LIB_FAMILLE"), QStringLiteral("Famille")),
        ColonneTexte(QStringLiteral("UNITE"), QStringLiteral("Unité :")),
        ColonneListe(QStringLiteral("C_FAMILLE"), QStringLiteral("Famille :"),
                     {QStringLiteral("select  C_FAMILLE, LIB_FAMILLE from SP_FAMILLE order by LIB_FAMILLE"),
                      QStringLiteral("SP_FAMILLE"), QStringLiteral("FormFamille")},
                     QStringLiteral("La famille est obligatoire")),
    };
    d.ordre = QStringLiteral("REF_MATIERE");
    d.confirmationSuppression = QStringLiteral("Etes-vous sûr de vouloir supprimer cette matière ?");
    d.rapport = QStringLiteral("Matiere");
    // SP_FAMILLE is named beside the window's own table because the rows show LIB_FAMILLE, which
    // is edited in the families' window; familles() names the same alert.
    d.alertes = {QStringLiteral("SP_MATIERE"), QStringLiteral("SP_FAMILLE")};
    return d;
}

// Clients and subcontractors are the two descriptions that set desactivation, and neither gives
// dependances or ceRecord. The upper limit of C_CTRL_NQA, 2147483647, is the largest signed 32-bit
// integer, so in practice the lower limit of 0 is the one that matters.
DescriptionFenetre clients()
{
    DescriptionFenetre d;
    d.nom = QStringLiteral("FormClient");
    d.titre = QStringLiteral("Gestion des clients");
    d.liste = QStringLiteral("clients");
    d.table = QStringLiteral("SP_CLIENT");
    d.source = QStringLiteral("SP_VUECLIENT");
    d.colonnes = {
        ColonneCle(QStringLiteral("C_CLIENT")),
        ColonneTexte(QStringLiteral("REF_CLIENT"), QStringLiteral("Code client :"), QStringLiteral("Code client"),
                     QStringLiteral("Le code client est obligatoire")),
        ColonneTexte(QStringLiteral("LIB_CLIENT"), QStringLiteral("Nom :"), QStringLiteral("Libellé client"),
                     QStringLiteral("Le nom du client est obligatoire")),
        couleur(QStringLiteral("COULEUR1")),
        ColonneEntier(QStringLiteral("C_CTRL_NQA"), QStringLiteral("Contrôle NQA :"), 0, 2147483647),
    };
    d.ordre = QStringLiteral("REF_CLIENT");
    d.confirmationSuppression = QStringLiteral("Etes-vous sûr de vouloir supprimer ce client ?");
    d.rapport = QStringLiteral("Client");
    d.alertes = {QStringLiteral("SP_CLIENT")};
    d.desactivation = true;
    return d;
}

// COULEUR2 comes from the same helper as the clients' COULEUR1, so a new default there changes
// both windows.
DescriptionFenetre operations()
{
    DescriptionFenetre d;
    d.nom = QStringLiteral("FormOperation");
    d.titre = QStringLiteral("Gestion des opérations");
    d.liste = QStringLiteral("opérations");
    d.table = QStringLiteral("SP_OPERATION");
    d.colonnes = {
        ColonneCle(QStringLiteral("C_OPERATION")),
        ColonneTexte(QStringLiteral("LIB_OPERATION"), QStringLiteral("Opération :"), QStringLiteral("Opération"),
                     QStringLiteral("Le libellé de l'opération est obligatoire")),
        couleur(QStringLiteral("COULEUR2")),
    };
    d.ordre = QStringLiteral("LIB_OPERATION");
    d.confirmationSuppression = QStringLiteral("Supprimer l'opération ?");
    d.rapport = QStringLiteral("Operation");
    // The same table as in groupes(), reached through another column: a routing step refers to an
    // operation and to a group, so each description declares its own link.
    d.dependances = {{QStringLiteral("SP_GAMME"), QStringLiteral("C_OPERATION"), QStringLiteral("étape de gamme"),
                      QStringLiteral("étapes de gamme")}};
    d.ceRecord = QStringLiteral("avec cette opération");
    return d;
}

DescriptionFenetre sousTraitants()
{
    DescriptionFenetre d;
    d.nom = QStringLiteral("FormSousTraitant");
    d.titre = QStringLiteral("Gestion des sous-traitants");
    d.liste = QStringLiteral("sous-traitants");
    d.table = QStringLiteral("SP_SOUS_TRAITANT");
    d.source = QStringLiteral("SP_VUESOUS_TRAITANT");
    // One text serves both columns, since it speaks of the reference and the name together.
    const QString message = QStringLiteral("La référence et le libellé sont obligatoires.");
    d.colonnes = {
        ColonneCle(QStringLiteral("C_SOUS_TRAITANT")),
        ColonneTexte(QStringLiteral("REF_SOUS_TRAITANT"), QStringLiteral("Référence :"),
                     QStringLiteral("Réf. sous traitant"), message),
        ColonneTexte(QStringLiteral("LIB_SOUS_TRAITANT"), QStringLiteral("Nom :"), QStringLiteral("Nom sous-traitant"),
                     message),
    };
    d.ordre = QStringLiteral("REF_SOUS_TRAITANT");
    d.confirmationSuppression = QStringLiteral("Etes-vous sûr de vouloir supprimer ce sous-traitant ?");
    d.alertes = {QStringLiteral("SP_SOUS_TRAITANT")};
    d.desactivation = true;
    return d;
}

}  // namespace

// The static local is built on the first call, and C++ guarantees that concurrent first calls
// build it once. The list is const and lives until the program ends, so references into it stay
// valid until then. A new window is inserted at its place in the menu, not simply appended.
const QList<DescriptionFenetre>& DescriptionsReferentiel()
{
    static const QList<DescriptionFenetre> descriptions{ateliers(),    machines(),     groupes(),  outils(),
                                                        etatsOutils(), familles(),     matieres(), clients(),
                                                        operations(),  sousTraitants()};
    return descriptions;
}

const DescriptionFenetre& DescriptionReferentiel(const QString& nom)
{
    // The match is exact and case-sensitive: "FormMachine" stops at the second entry,
    // "formmachine" matches nothing. The reference returned points into the static list, not to a
    // copy.
    for (const DescriptionFenetre& d : DescriptionsReferentiel()) {
        if (d.nom == nom) {
            return d;
        }
    }
    // A key described elsewhere ends here too: "FormArticle" has its own DescriptionArticle() and
    // is not in the list, so asking for it throws. A caller unsure of its key must be ready to
    // catch this.
    throw std::out_of_range("unknown reference window: " + nom.toStdString());
}

}  // namespace velt::planning
