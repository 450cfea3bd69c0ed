/*
 * Numbers the server's messages, keeps the latest in bounded lists and appends them to a day file
 * and an error file. Journal::ajoute builds a line, passes it to FichiersJournal, then files it
 * and tells the callbacks; lines caused by a network peer pass a per-peer count first. Day lines
 * gather in m_enAttente until vide writes them through a file kept open, while the error file is
 * opened anew for each write. Day lines are dropped until demarreJour has run. Both classes read
 * the time from the replaceable `maintenant`.
 */
#include "journal.h"

#include <algorithm>

#include <QDir>
#include <QFile>

namespace velt::services {

namespace {
const QString kEtoiles(54, u'*');

// The oldest line leaves first: with 101 lines held, adding one more drops the front one.
void borne(std::deque<QString>& liste, const QString& ligne)
{
    liste.push_back(ligne);
    while (liste.size() > static_cast<std::size_t>(Journal::kLignesParListe)) {
        liste.pop_front();
    }
}
}  // namespace

// The text is cut before it is escaped, so a result can exceed 300 characters: each control
// character becomes four, as U+001B gives \x1b.
QString TexteExterieur(const QString& texte)
{
    QString r;
    r.reserve(std::min(texte.size(), kLongueurExterieurMax) + 16);
    for (const QChar c : texte.left(kLongueurExterieurMax)) {
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F)) {
            r += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        } else {
            r += c;
        }
    }
    // "GET_MDP:secret", "mdp=secret": nothing after the keyword.
    const qsizetype mdp = r.indexOf(QLatin1String("MDP"), 0, Qt::CaseInsensitive);
    // "GET_MDP:secret" has the keyword at 4 and keeps 7 characters, giving "GET_MDP…". This case
    // comes before the length note, which is then not added.
    if (mdp >= 0 && mdp + 3 < r.size()) {
        r = r.left(mdp + 3) + QStringLiteral("…");
    } else if (texte.size() > kLongueurExterieurMax) {
        r += QStringLiteral("… (%1 caractères)").arg(texte.size());
    }
    return r;
}

namespace {
// The journal tells what the plant did and who talked to the server: for the
// service's user and group only.
constexpr QFileDevice::Permissions kDroitsFichier =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
// On a folder the execute bit is what allows entering it; without it the files inside could not be
// opened.
constexpr QFileDevice::Permissions kDroitsDossier = kDroitsFichier | QFileDevice::ExeOwner | QFileDevice::ExeGroup;
}  // namespace

FichiersJournal::FichiersJournal(QString dossier) : m_dossier(std::move(dossier))
{
    QDir().mkpath(m_dossier);
    QFile::setPermissions(m_dossier, kDroitsDossier);
}

FichiersJournal::~FichiersJournal() { fermeJour(); }

QString FichiersJournal::nomFichierJour(const QDate& jour) const
{
    return QDir(m_dossier).filePath(QStringLiteral("Debug") + jour.toString(QStringLiteral("=yyyy-MM-dd")) +
                                    QStringLiteral(".zzz"));
}

QString FichiersJournal::fichierErreur() const { return QDir(m_dossier).filePath(QStringLiteral("debug_erreur.zzz")); }

QString FichiersJournal::date() const
{
    const QDateTime t = maintenant();
    // Without its milliseconds, a time compares equal for the whole second: 10:00:01.200 and
    // 10:00:01.900 share one cached text.
    const QDateTime seconde = t.addMSecs(-t.time().msec());
    if (seconde != m_secondeDatee || m_texteDate.isEmpty()) {
        m_secondeDatee = seconde;
        m_texteDate = t.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    }
    return m_texteDate;
}

bool FichiersJournal::ouvreJour()
{
    const QString nom = nomFichierJour(m_jour);
    // Another day's, or set aside by someone else meanwhile: the day's name again.
    if (m_fichierJour.isOpen() && (m_fichierJour.fileName() != nom || !QFile::exists(nom))) {
        m_fichierJour.close();
    }
    if (m_fichierJour.isOpen()) {
        return true;
    }
    m_fichierJour.setFileName(nom);
    // Asked before opening, because opening in append mode creates the file.
    const bool nouveau = !m_fichierJour.exists();
    if (!m_fichierJour.open(QIODevice::Append | QIODevice::Unbuffered)) {
        return false;
    }
    if (nouveau) {
        m_fichierJour.setPermissions(kDroitsFichier);
    }
    // The size starts from what the disk holds, so lines of an earlier run count towards
    // TailleMaxJour; vide then adds to it without asking again.
    m_tailleJour = m_fichierJour.size();
    return true;
}

void FichiersJournal::ajouteJour(const QStringList& lignes)
{
    if (m_enAttente.isEmpty()) {
        m_depuisAttente.start();
    }
    for (const QString& ligne : lignes) {
        m_enAttente += ligne.toUtf8();
        m_enAttente += '\n';
    }
    // A long step that keeps the event loop waiting still shows its lines
    // within a second.
    if (!demandeVidage || m_enAttente.size() > 256 * 1024 || m_depuisAttente.elapsed() >= 1000) {
        vide();
    } else if (!m_vidageDemande) {
        // Set before the call: a callback that ran vide at once would clear the flag, and setting
        // it afterwards would leave it true and hold back the next request.
        m_vidageDemande = true;
        demandeVidage();
    }
}

// Lines go to the file of m_jour, so they must be written before m_jour changes. If that file
// cannot be opened they are dropped, which keeps m_enAttente from growing.
void FichiersJournal::vide()
{
    m_vidageDemande = false;
    if (m_enAttente.isEmpty()) {
        return;
    }
    if (ouvreJour()) {
        m_fichierJour.write(m_enAttente);
        m_tailleJour += m_enAttente.size();
    }
    m_enAttente.clear();
}

void FichiersJournal::fermeJour()
{
    vide();
    m_fichierJour.close();
    m_tailleJour = 0;
}

void FichiersJournal::ajoute(const QString& chemin, const QStringList& lignes) const
{
    QFile fichier(chemin);
    const bool nouveau = !fichier.exists();
    if (!fichier.open(QIODevice::Append | QIODevice::Text)) {
        return;
    }
    if (nouveau) {
        fichier.setPermissions(kDroitsFichier);
    }
    for (const QString& ligne : lignes) {
        fichier.write(ligne.toUtf8());
        fichier.write("\n");
    }
}

void FichiersJournal::demarreJour()
{
    // Set first, because ouvreJour takes the file's name from m_jour.
    m_jour = maintenant().date();
    m_demarre = true;
    QStringList lignes{kEtoiles, QStringLiteral("Démarrage : ") + date()};
    // addMonths stops at the month's last day: 31 March gives the last day of February.
    const QString ancien = nomFichierJour(m_jour.addMonths(-1));
    const QString nomAncien = QFileInfo(ancien).fileName();
    lignes.append(QStringLiteral("Fichier \"%1\"%2")
                      .arg(nomAncien, QFile::remove(ancien) ? QStringLiteral(" supprimé.")
                                                            : QStringLiteral(" inexistant / non supprimé.")));
    if (DemarrageServeur.isValid()) {
        lignes.append(QStringLiteral("Rappel : démarrage supervision : ") +
                      DemarrageServeur.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")));
    }
    ajouteJour(lignes);
}

void FichiersJournal::demarreErreur()
{
    ajoute(fichierErreur(), {kEtoiles, QStringLiteral("Démarrage : ") + date()});
    // Files an older version left readable by anyone become the service's own.
    QFile::setPermissions(fichierErreur(), kDroitsFichier);
    QFile::setPermissions(nomFichierJour(maintenant().date()), kDroitsFichier);
}

void FichiersJournal::ecritJour(const QString& ligne)
{
    if (!m_demarre) {
        return;
    }
    const QDate aujourdhui = maintenant().date();
    // A clock set back to an earlier day changes files too.
    if (aujourdhui != m_jour) {
        // m_jour is still the old day here, so this line ends the old file; fermeJour writes it
        // out before demarreJour moves to the new one.
        ajouteJour({QStringLiteral("A suivre dans le fichier ") + QFileInfo(nomFichierJour(aujourdhui)).fileName()});
        fermeJour();
        demarreJour();
    }
    // Lines still waiting count as well as those written. The file is closed before it is set
    // aside, so that metDeCote measures it with those lines included and no open handle follows
    // the renamed file.
    if (m_tailleJour + m_enAttente.size() > TailleMaxJour) {
        fermeJour();
        metDeCote(nomFichierJour(m_jour), TailleMaxJour);
    }
    ajouteJour({ligne});
}

void FichiersJournal::metDeCote(const QString& nom, qint64 taille) const
{
    if (QFileInfo(nom).size() <= taille) {
        return;
    }
    const QString ancien = nom + QStringLiteral(".1");
    // QFile::rename does not replace an existing file, so the previous ".1" goes first; one older
    // file is kept at most.
    QFile::remove(ancien);
    QFile::rename(nom, ancien);
    ajoute(nom, {kEtoiles, date() + QStringLiteral(" : suite de ") + QFileInfo(ancien).fileName()});
}

void FichiersJournal::ecritLigneDatee(const QString& texte) { ecritJour(date() + QStringLiteral(" : ") + texte); }

// Does not depend on demarreJour: errors are written even while day lines are still dropped.
void FichiersJournal::ecritErreur(const QString& texte)
{
    const QString nom = fichierErreur();
    metDeCote(nom, TailleMaxErreur);
    ajoute(nom, {date() + QStringLiteral(" : ") + texte});
}

void FichiersJournal::arrete()
{
    const QStringList fin{QStringLiteral("Arrêt : ") + date(), kEtoiles, QString()};
    if (m_demarre) {
        ajouteJour(fin);
        fermeJour();
    }
    ajoute(fichierErreur(), fin);
}

// Controllers share twelve codes, 1 to 8 and 10 to 13: target 7 gives 8, target 8 gives 10, target
// 11 gives 13, and target 12 starts again at 1.
int Journal::codeCouleur(int cible, bool erreur)
{
    if (erreur) {
        return 255;
    }
    if (cible < 0) {
        return 0;
    }
    const int c = cible % 12 + 1;
    return cible % 12 > 7 ? c + 1 : c;
}

void Journal::ajoute(int cible, const QString& texte, bool erreur)
{
    ++m_compteur;
    const QDateTime maintenant = m_fichiers.maintenant();
    // The message is put in by the last arg call, so a "%1" inside it stays as it is. Targets
    // count from 0 but are shown from 1.
    const QString ligne = cible < 0 ? QStringLiteral("%1 : %2 : %3")
                                          .arg(m_compteur)
                                          .arg(maintenant.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")), texte)
                                    : QStringLiteral("%1 : %2 : Term = %3 | %4")
                                          .arg(m_compteur)
                                          .arg(maintenant.toString(QStringLiteral("hh:mm:ss")))
                                          .arg(cible + 1)
                                          .arg(texte);
    m_fichiers.ecritJour(ligne);
    if (erreur) {
        m_fichiers.ecritErreur(cible < 0 ? texte : QStringLiteral("Term = %1 | %2").arg(cible + 1).arg(texte));
    }
    const int code = codeCouleur(cible, erreur);
    // A plain line starts with its number, so a leading "%" marks a colour prefix.
    const QString avecPrefixe = code == 0 ? ligne : QStringLiteral("%") + QChar(code) + ligne;
    // Targets from 150 up share the general list, which bounds the number of lists; `liste` must
    // use the same limit.
    borne(cible < 0 || cible >= 150 ? m_generale : m_listes[cible], avecPrefixe);
    borne(m_toutes, avecPrefixe);
    if (console) {
        console(cible, avecPrefixe);
    }
    if (sortie) {
        sortie(cible, ligne, erreur);
    }
}

// The minute runs from the peer's first line, not from the clock's minute. Of 40 lines sent in 20
// seconds, 30 are written and 10 counted, then told in one line.
void Journal::ajoutePair(int cible, const QString& pair, const QString& texte, bool erreur)
{
    const QDateTime maintenant = m_fichiers.maintenant();
    if (m_pairs.size() >= 4096 && m_pairs.find(pair) == m_pairs.end()) {
        // So many peers at once: what they left unsaid is said now.
        for (auto& [nom, compte] : m_pairs) {
            resumePair(nom, compte);
        }
        m_pairs.clear();
    }
    ComptePair& c = m_pairs[pair];
    // A start later than now means the clock was set back; without this test the peer could stay
    // silent until the clock caught up. For a new peer the summary writes nothing, its count being
    // 0.
    if (!c.debut.isValid() || c.debut.secsTo(maintenant) >= 60 || c.debut > maintenant) {
        resumePair(pair, c);
        c = {maintenant, 0, 0, cible};
    }
    if (c.ecrites >= kLignesParPairMinute) {
        ++c.omises;
        return;
    }
    ++c.ecrites;
    ajoute(cible, texte, erreur);
}

// Goes through `ajoute`, not `ajoutePair`, so the summary is not limited itself. Clearing the
// count keeps it from being told twice.
void Journal::resumePair(const QString& pair, ComptePair& compte)
{
    if (compte.omises > 0) {
        ajoute(compte.cible,
               QStringLiteral("%1 : %2 ligne(s) de plus non écrite(s) en une minute").arg(pair).arg(compte.omises));
        compte.omises = 0;
    }
}

// Tells the count of a peer that has stopped sending, which ajoutePair would do only at its next
// line, and removes the entry so that the map shrinks again.
void Journal::resumePairs()
{
    const QDateTime maintenant = m_fichiers.maintenant();
    for (auto i = m_pairs.begin(); i != m_pairs.end();) {
        if (i->second.debut.secsTo(maintenant) >= 60 || i->second.debut > maintenant) {
            resumePair(i->first, i->second);
            i = m_pairs.erase(i);
        } else {
            ++i;
        }
    }
}

const std::deque<QString>& Journal::liste(int cible) const
{
    if (cible < 0 || cible >= 150) {
        return m_generale;
    }
    // Static, so the reference returned for a controller without lines stays valid after the call.
    static const std::deque<QString> vide;
    const auto it = m_listes.find(cible);
    return it != m_listes.end() ? it->second : vide;
}

}  // namespace velt::services
