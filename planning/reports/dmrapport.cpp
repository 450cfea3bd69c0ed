/*
 * Runs a print request from start to finish. ImprimeNomSQL, ImprimeFenetre and ImprimeDescription
 * all end in Imprime, which reads the template from the database, asks for the search values still
 * needed, then either prints through imprimeDirect or opens a preview. Conditions, parameters,
 * secondary queries and the printer are set beforehand in members, and the next call of Imprime
 * uses them up. Initialise has to come first, since without a connection Imprime refuses the
 * request. The template, expression, report and database errors it catches reach the user through
 * dit and give false.
 */
#include "dmrapport.h"

#include "apercu.h"

#include "core/paths.h"
#include "db/dataset.h"
#include "db/erreur.h"
#include "db/firebird.h"
#include "saisie/gestion.h"
#include "ui/boitesmessages.h"
#include "ui/saisie/formdescription.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPrinter>
#include <QPrinterInfo>
#include <QWidget>

namespace velt::rapports {

namespace {

const QString kErreurCreation = QStringLiteral("Erreur dans la création du rapport : \r\n");

// A window's key: its name when it has one ("FormEquipe"), else its class
// without the namespaces and the leading "T".
QString cleFenetre(const QWidget* fenetre)
{
    // The object name wins over the class, so several windows of one class can each have their own
    // template.
    if (fenetre->objectName().startsWith(u"Form")) {
        return fenetre->objectName();
    }
    QString classe = QString::fromLatin1(fenetre->metaObject()->className());
    // Without a colon lastIndexOf gives -1, so mid(0) keeps the whole name.
    // "velt::saisie::TFormDescription" becomes "TFormDescription", then "FormDescription".
    classe = classe.mid(classe.lastIndexOf(u':') + 1);
    return classe.startsWith(u'T') ? classe.mid(1) : classe;
}

}  // namespace

TdmRapport::TdmRapport(QObject* parent) : QObject(parent) { setObjectName(QStringLiteral("dmRapport")); }

// The previews hold a callback that captures this module, so they must go before it does.
TdmRapport::~TdmRapport() { fermeApercus(); }

void TdmRapport::fermeApercus()
{
    // A preview destroyed elsewhere has left its QPointer null, and deleting null does nothing.
    for (const QPointer<TFormApercu>& a : std::as_const(m_apercus)) {
        delete a.data();
    }
    m_apercus.clear();
}

void TdmRapport::Initialise(db::Connexion* connexion, const QString& dossier,
                            std::function<void(const QString&)> fichierImporte)
{
    m_connexion = connexion;
    m_dossier = dossier.isEmpty() ? DossierExecutable() + QStringLiteral("Rapports") : dossier;
    // Removes all the trailing separators, whichever kind: "C:/Rapports//" becomes "C:/Rapports".
    while (m_dossier.endsWith(u'/') || m_dossier.endsWith(u'\\')) {
        m_dossier.chop(1);
    }
    m_fichierImporte = std::move(fichierImporte);
}

QString TdmRapport::DateSQL(const QDate& date) { return rapports::DateSQL(date); }

void TdmRapport::RequetesSecondaires(const QList<QPair<QString, QString>>& requetes)
{
    // Pairs after the sixth are dropped without a message; a shorter list is taken whole.
    m_secondaires = requetes.mid(0, 6);
}

void TdmRapport::Parametres(const QHash<QString, QVariant>& parametres)
{
    m_parametres.clear();
    for (auto p = parametres.cbegin(); p != parametres.cend(); ++p) {
        // Keys are stored in capitals. Two keys that differ only by case fall on one entry, and
        // which value stays depends on the order of the hash.
        m_parametres.insert(p.key().toUpper(), p.value());
    }
}

void TdmRapport::dit(const QString& message)
{
    if (surMessage) {
        surMessage(message);
    } else {
        MessageErreur(message);
    }
}

// Clears what was set for one print. The printer is not among these members: Imprime takes and
// clears it separately.
void TdmRapport::oublie()
{
    m_sql.clear();
    m_condition.clear();
    m_secondaires.clear();
    m_parametres.clear();
}

bool TdmRapport::ImprimeNomSQL(const QString& nom, bool direct, const QString& sql, const QString& document)
{
    // Imprime has no parameter for the SQL and reads it from this member.
    m_sql = sql;
    const bool fait = Imprime(nom, document, {}, {}, {}, direct);
    m_sql.clear();
    return fait;
}

bool TdmRapport::ImprimeFenetre(QWidget* fenetre, const QString& champ, const QVariant& valeur, bool direct)
{
    return Imprime(cleFenetre(fenetre), fenetre->windowTitle(), {}, champ, valeur, direct);
}

bool TdmRapport::demandeRecherches(std::vector<Recherche>& recherches)
{
    // The callback comes before the test for an interactive display, so it can also answer in a
    // run without windows.
    if (surRecherche) {
        return surRecherche(recherches);
    }
    if (!affichageInteractif()) {
        return true;  // nobody to ask: no condition
    }
    QDialog d;
    d.setWindowTitle(QStringLiteral("Recherche"));
    auto* f = new QFormLayout(&d);
    // Same order as the searches, so an index links a field to its search. The dialog owns the
    // widgets.
    std::vector<QLineEdit*> champs;
    for (const Recherche& r : recherches) {
        auto* e = new QLineEdit(r.valeur, &d);
        f->addRow(r.champ.libelle + QStringLiteral(" :"), e);
        champs.push_back(e);
    }
    f->addRow(BoutonsValiderAnnuler(d, [] { return true; }));
    if (d.exec() != QDialog::Accepted) {
        return false;
    }
    // Answers are copied back only once the dialog is accepted; a cancelled dialog leaves the
    // searches as they were.
    for (std::size_t i = 0; i < recherches.size(); ++i) {
        recherches[i].valeur = champs[i]->text();
    }
    return true;
}

bool TdmRapport::Imprime(const QString& nom, const QString& document, const std::function<void(QStringList&)>& reecrit,
                         const QString& champ, const QVariant& valeur, bool direct)
{
    // Runs before the members are copied, so a condition or parameter set in this hook still
    // counts for this print.
    if (avantImpression) {
        avantImpression();
    }
    // Taken and cleared at once, so a print given up before its output starts does not pass its
    // printer on to the next one.
    const QString imprimante = m_imprimante;
    m_imprimante.clear();
    DemandeRapport demande;
    demande.nom = nom;
    demande.titre = document.isEmpty() ? nom : document;
    demande.sql = m_sql;
    demande.condition = m_condition;
    demande.champRecherche = champ;
    demande.valeurRecherche = valeur;
    demande.secondaires = m_secondaires;
    demande.parametres = m_parametres;
    demande.reecrit = reecrit;
    // Must be computed before oublie() empties m_sql.
    const bool sqlDonne = !m_sql.trimmed().isEmpty();
    // The request now holds its own copies, so the settings are forgotten even if the print fails
    // or is cancelled further down.
    oublie();
    if (m_connexion == nullptr) {
        dit(kErreurCreation + QStringLiteral("le module des rapports n'est pas initialisé"));
        return false;
    }
    try {
        const QByteArray modele = MagasinModeles(*m_connexion).lit(nom);
        if (modele.isEmpty()) {
            dit(QStringLiteral("Rapport non disponible"));
            return false;
        }
        auto prepare = std::make_unique<RapportPrepare>(modele, demande);
        // Questions are asked only when the caller gave a search field or its own SQL; otherwise
        // the template runs without them. A cancelled question ends the print with no message.
        if ((!champ.isEmpty() || sqlDonne) && !prepare->aDemander().empty() &&
            !demandeRecherches(prepare->aDemander())) {
            return false;
        }
        const QHash<QString, QVariant> valeurs = prepare->appliqueRecherches();
        if (direct) {
            // imprimeDirect reads the printer from the member, so the name is put back for that
            // call.
            m_imprimante = imprimante;
            const bool fait = imprimeDirect(
                *prepare, valeurs,
                Environnement{demande.titre, demande.parametres, QCoreApplication::applicationFilePath()});
            m_imprimante.clear();
            return fait;
        }
        // The preview outlives this function, so the template moves to the heap. Afterwards
        // prepare no longer holds a usable template. The data is built on *modeleLu before the
        // pointer moves into the source, which leaves the template at the same address.
        auto modeleLu = std::make_unique<ModeleRapport>(std::move(prepare->modele()));
        auto donnees = std::make_unique<DonneesSql>(*m_connexion, *modeleLu, valeurs);
        const Environnement env{demande.titre, demande.parametres, QCoreApplication::applicationFilePath()};
        auto source = std::make_unique<SourceRapport>(std::move(modeleLu), std::move(donnees), env);
        m_apercu = new TFormApercu(std::move(source), demande.titre);
        if (!imprimante.isEmpty()) {
            m_apercu->setImprimante(imprimante);  // the preview prints there, once
        }
        // Previews already destroyed show up as null; removing them keeps the list from growing
        // with each print.
        m_apercus.removeAll(nullptr);
        m_apercus.append(m_apercu);
        // Errors met after Imprime has returned still reach the user through dit.
        m_apercu->surErreur = [this](const QString& m) { dit(m); };
        m_apercu->montre();
        // True here means that a preview was opened, not that paper came out.
        return true;
    } catch (const ErreurModele& e) {
        dit(kErreurCreation + e.message());
    } catch (const ErreurExpression& e) {
        dit(kErreurCreation + e.message());
    } catch (const ErreurRapport& e) {
        dit(kErreurCreation + e.message());
    } catch (const db::ErreurBase& e) {
        dit(kErreurCreation + e.message());
    }
    return false;
}

bool TdmRapport::imprimeDirect(RapportPrepare& prepare, const QHash<QString, QVariant>& valeurs,
                               const Environnement& environnement)
{
    QPrinter sortie(QPrinter::HighResolution);
    // A name ending in ".pdf", in either case, is a file to write; another name is a printer; an
    // empty name leaves Qt's default printer.
    if (m_imprimante.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
        sortie.setOutputFormat(QPrinter::PdfFormat);
        sortie.setOutputFileName(m_imprimante);
    } else if (!m_imprimante.isEmpty()) {
        sortie.setPrinterName(m_imprimante);
    }
    if (!sortie.isValid()) {
        dit(kErreurCreation + QStringLiteral("aucune imprimante n'est disponible"));
        return false;
    }
    sortie.setDocName(environnement.titre);
    // Full page with zero margins puts the origin at the edge of the paper.
    sortie.setFullPage(true);
    const ModeleRapport& m = prepare.modele();
    sortie.setPageLayout(QPageLayout(QPageSize(m.taille), m.orientation, QMarginsF()));
    DonneesSql donnees(*m_connexion, prepare.modele(), valeurs);
    MiseEnPage mise(prepare.modele(), donnees, environnement);
    try {
        return ImprimePages(mise, sortie) > 0;
    } catch (...) {
        // A report that fails on its tenth page prints none of it.
        sortie.abort();
        // Thrown again so that the handlers in Imprime turn it into a message.
        throw;
    }
}

MagasinModeles::Bilan TdmRapport::ExporteRapports()
{
    if (m_connexion == nullptr) {
        return {};
    }
    return MagasinModeles(*m_connexion).exporte(m_dossier);
}

MagasinModeles::Bilan TdmRapport::ImporteRapports()
{
    if (m_connexion == nullptr) {
        return {};
    }
    return MagasinModeles(*m_connexion).importe(m_dossier, m_fichierImporte);
}

bool ImprimeDescription(TdmRapport& rapports, saisie::TFormDescription& fenetre)
{
    const saisie::DescriptionFenetre& d = fenetre.description();
    if (!d.rapport.isEmpty()) {
        QString sql = fenetre.dataset().selectSQL();
        const QString cle = d.colonneCle().champ;
        // A closed data set gives a null key, so the question below is not asked and the whole
        // list is printed.
        const QVariant valeur = fenetre.dataset().Active() ? fenetre.dataset().valeur(cle) : QVariant();
        if (!d.questionImpression.isEmpty() && !valeur.isNull() && fenetre.services().interface != nullptr &&
            fenetre.services().interface->question(d.questionImpression)) {
            // The record shown, its key a value of the statement.
            const bool nombre = valeur.typeId() == QMetaType::Int || valeur.typeId() == QMetaType::LongLong;
            sql =
                AjouteCondition(sql, cle + QStringLiteral(" = ") +
                                         (nombre ? QString::number(valeur.toLongLong()) : TexteSQL(valeur.toString())));
        }
        return rapports.ImprimeNomSQL(d.rapport, false, sql, d.titreListe());
    }
    // Set just before the call, because Imprime consumes the condition.
    rapports.Condition(d.condition);
    return rapports.ImprimeFenetre(&fenetre);
}

}  // namespace velt::rapports
