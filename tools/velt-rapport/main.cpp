// Writes a report of the database to a PDF file without a screen: the
// production report of the day mailed every evening, the orders ended last
// week, a template checked after it was changed.
#include "impressionrapport.h"
#include "magasin.h"
#include "requetesrapports.h"

#include "db/erreur.h"
#include "db/firebird.h"
#include "db/session.h"

#include <QCommandLineParser>
#include <QFile>
#include <QGuiApplication>
#include <QPdfWriter>

#include <cstdio>

using namespace velt;
using namespace velt::rapports;

namespace {

// The keys are matched exactly, case included, against the value of --rapport. A name missing from
// this table takes no dates: main handles it as "Bilan OF" or leaves the request without SQL of
// its own.
const QHash<QString, GenreRapportDates>& rapportsDates()
{
    // Built once and returned by reference, so the iterator main gets from constFind stays valid
    // and can be compared with cend() from a second call.
    static const QHash<QString, GenreRapportDates> t = {
        {QStringLiteral("Bilan etats"), GenreRapportDates::BilanEtats},
        {QStringLiteral("OFs termines"), GenreRapportDates::OFsTermines},
        {QStringLiteral("Bilan production"), GenreRapportDates::BilanProduction},
        {QStringLiteral("Liste evenements"), GenreRapportDates::ListeEvenements},
        {QStringLiteral("Bilan matiere"), GenreRapportDates::BilanMatiere},
    };
    return t;
}

// Returns 1 so that main can report and leave in one statement. Writing to stderr keeps stdout for
// the final line with the page count.
int erreur(const QString& message)
{
    std::fprintf(stderr, "%s\n", qUtf8Printable(message));
    return 1;
}

// An option that is absent and one that isn't a whole number both give nullopt: "--poste 12"
// yields 12, while "--poste 12a" counts as no machine chosen.
std::optional<int> entier(const QCommandLineParser& o, const QString& nom)
{
    bool ok = false;
    const int v = o.value(nom).toInt(&ok);
    return o.isSet(nom) && ok ? std::optional<int>(v) : std::nullopt;
}

}  // namespace

// Exit codes: 0 once the PDF is written, 1 for an error reported through erreur(), 2 when
// --rapport or --pdf is missing. The request is built and checked before the database is opened,
// so a bad date costs no connection.
int main(int argc, char** argv)
{
    // Fonts and painting need a platform, never a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        // Must come before the QGuiApplication constructor, which loads the platform plugin. A
        // value already set in QT_QPA_PLATFORM is kept.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velt-rapport"));
    QCommandLineParser o;
    o.setApplicationDescription(QStringLiteral(
        "Écrit un rapport de la base de production dans un fichier PDF.\n"
        "Rapports entre deux dates : \"Bilan etats\", \"OFs termines\", \"Bilan production\", "
        "\"Liste evenements\", \"Bilan matiere\" ; \"Bilan OF\" avec --of ; tout autre modèle sur sa propre "
        "requête.\nUtilisateur et mot de passe : ISC_USER et ISC_PASSWORD."));
    o.addHelpOption();
    o.addOptions({
        {QStringLiteral("base"), QStringLiteral("base de données (défaut : celle des réglages)"),
         QStringLiteral("BASE")},
        {QStringLiteral("rapport"), QStringLiteral("nom du modèle"), QStringLiteral("NOM")},
        {QStringLiteral("debut"), QStringLiteral("premier jour (AAAA-MM-JJ, défaut : aujourd'hui)"),
         QStringLiteral("DATE")},
        {QStringLiteral("fin"), QStringLiteral("dernier jour (AAAA-MM-JJ, défaut : le premier)"),
         QStringLiteral("DATE")},
        {QStringLiteral("groupe"), QStringLiteral("groupe de machines"), QStringLiteral("CODE")},
        {QStringLiteral("poste"), QStringLiteral("machine"), QStringLiteral("NUMERO")},
        {QStringLiteral("prefixe"), QStringLiteral("articles ou matières dont la référence commence par"),
         QStringLiteral("TEXTE")},
        {QStringLiteral("of"), QStringLiteral("numéro d'OF (Bilan OF)"), QStringLiteral("NUMERO")},
        {QStringLiteral("pdf"), QStringLiteral("fichier à écrire"), QStringLiteral("FICHIER")},
        {QStringLiteral("modele"),
         QStringLiteral("un fichier .rtm au lieu du modèle de la base (l'essayer avant de l'importer)"),
         QStringLiteral("FICHIER")},
    });
    // Ends the process itself on --help or an unknown option.
    o.process(application);
    const QString nom = o.value(QStringLiteral("rapport"));
    const QString pdf = o.value(QStringLiteral("pdf"));
    if (nom.isEmpty() || pdf.isEmpty()) {
        // showHelp exits and doesn't return, so nom and pdf are not empty below.
        o.showHelp(2);
    }
    db::ParametresConnexion cible = db::ParametresOutil(o.value(QStringLiteral("base")));
    // Reports are read as the planning client reads them: its user's job role.
    cible.role = QStringLiteral("ROLE_PLANNING");
    if (cible.emplacement.isEmpty()) {
        return erreur(QStringLiteral("Aucune base : --base ou le réglage Alias"));
    }

    // For a name matched by neither branch below, only the name and title are filled in.
    DemandeRapport demande;
    demande.nom = nom;
    demande.titre = nom;
    if (const auto genre = rapportsDates().constFind(nom); genre != rapportsDates().cend()) {
        ParametresRapportDates p;
        p.debut = o.isSet(QStringLiteral("debut")) ? QDate::fromString(o.value(QStringLiteral("debut")), Qt::ISODate)
                                                   : QDate::currentDate();
        // Without --fin the report covers the single day p.debut. With only --fin, the start is
        // today, so an earlier end date is refused below.
        p.fin =
            o.isSet(QStringLiteral("fin")) ? QDate::fromString(o.value(QStringLiteral("fin")), Qt::ISODate) : p.debut;
        // fromString gives an invalid QDate for text it can't read. This has to be tested before
        // the comparison, which means nothing for invalid dates.
        if (!p.debut.isValid() || !p.fin.isValid()) {
            return erreur(QStringLiteral("Date invalide : AAAA-MM-JJ attendu"));
        }
        // Equal dates pass: a one-day report is allowed.
        if (p.debut > p.fin) {
            return erreur(QStringLiteral("La date de fin doit être postérieure a la date de début"));
        }
        p.groupe = entier(o, QStringLiteral("groupe"));
        p.poste = entier(o, QStringLiteral("poste"));
        if (o.isSet(QStringLiteral("prefixe"))) {
            p.choix = ChoixReference::Prefixe;
            p.prefixe = o.value(QStringLiteral("prefixe"));
        }
        const RequeteRapport r = ConstruitRapportDates(*genre, p);
        demande.sql = r.sql;
        // An empty vue means the report has no secondary query to attach.
        if (!r.vue.isEmpty()) {
            demande.secondaires = {{r.vue, r.secondaire}};
        }
        // The dates are already in p for building the SQL; these named copies reach the layout
        // through Environnement.
        demande.parametres = {{QStringLiteral("DEBUT"), p.debut}, {QStringLiteral("FIN"), p.fin}};
    } else if (nom == u"Bilan OF") {
        const QString numero = o.value(QStringLiteral("of")).trimmed();
        if (numero.isEmpty()) {
            return erreur(QStringLiteral("Vous devez indiquer un numéro d'OF"));
        }
        const RequetesBilanOF r = ConstruitBilanOF(numero, -1);
        demande.sql = r.sql;
        // Each secondary query is keyed by the name it serves in the template, so SP_EVT and
        // SP_COMP must match the names used there.
        demande.secondaires = {{QStringLiteral("SP_EVT"), r.evenements}, {QStringLiteral("SP_COMP"), r.composants}};
    }

    try {
        db::Connexion connexion;
        // The role has to be in cible by now, since the connection is opened with it.
        db::OuvreDansLeRoleDuMetier(connexion, cible);
        QByteArray modele;
        // --modele replaces only the template; the data still comes from the connection opened
        // above.
        if (o.isSet(QStringLiteral("modele"))) {
            QFile f(o.value(QStringLiteral("modele")));
            if (!f.open(QIODevice::ReadOnly)) {
                return erreur(QStringLiteral("Lecture impossible : %1").arg(f.fileName()));
            }
            modele = f.readAll();
        } else {
            modele = MagasinModeles(connexion).lit(nom);
        }
        // Catches an empty file as well as an empty result from the store.
        if (modele.isEmpty()) {
            return erreur(QStringLiteral("Rapport non disponible"));
        }
        // From here each object is built on the previous ones: the prepared template feeds the
        // data source, and both feed the layout. Keep this declaration order, which also destroys
        // them in reverse, with the connection last.
        RapportPrepare prepare(modele, demande);
        DonneesSql donnees(connexion, prepare.modele(), prepare.appliqueRecherches());
        MiseEnPage mise(prepare.modele(), donnees,
                        Environnement{demande.titre, demande.parametres, QCoreApplication::applicationFilePath()});
        QPdfWriter sortie(pdf);
        sortie.setTitle(nom);
        sortie.setCreator(QStringLiteral("velt-rapport"));
        sortie.setResolution(300);
        // Size and orientation come from the template, and the null margins make the whole sheet
        // paintable. At 300 dpi, an A4 page 210 mm wide gives 210 / 25.4 * 300, about 2480 dots.
        // Both settings must precede ImprimePages, as the first page takes them when painting
        // starts.
        sortie.setPageLayout(
            QPageLayout(QPageSize(prepare.modele().taille), prepare.modele().orientation, QMarginsF()));
        const int pages = ImprimePages(mise, sortie);
        std::printf("%s : %d page(s) écrite(s) dans %s\n", qUtf8Printable(nom), pages, qUtf8Printable(pdf));
        return 0;
    } catch (const db::ErreurBase& e) {
        // Database messages are shown as they are; the template, expression and report errors
        // below get a prefix saying that building the report failed.
        return erreur(e.message());
    } catch (const ErreurModele& e) {
        return erreur(QStringLiteral("Erreur dans la création du rapport : ") + e.message());
    } catch (const ErreurExpression& e) {
        return erreur(QStringLiteral("Erreur dans la création du rapport : ") + e.message());
    } catch (const ErreurRapport& e) {
        return erreur(QStringLiteral("Erreur dans la création du rapport : ") + e.message());
    }
}
