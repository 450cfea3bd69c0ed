#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <map>

namespace velt::services {

// The server's day file "Debug/Debug=yyyy-mm-dd.zzz" and its error file
// "Debug/debug_erreur.zzz". File errors never reach the caller.
class FichiersJournal {
public:
    explicit FichiersJournal(QString dossier);
    ~FichiersJournal();
    FichiersJournal(const FichiersJournal&) = delete;
    FichiersJournal& operator=(const FichiersJournal&) = delete;
    std::function<QDateTime()> maintenant = [] { return QDateTime::currentDateTime(); };
    // When set, the day file's lines are kept and written together: this is
    // called at the first line kept, to have `vide` run soon (once the pass
    // over the frames is over). Unset, every line is written at once.
    std::function<void()> demandeVidage;
    // Writes the day file's kept lines, in order.
    void vide();
    QDateTime DemarrageServeur;

    QString nomFichierJour(const QDate& jour) const;
    QString fichierErreur() const;
    void demarreJour();
    void demarreErreur();
    void ecritJour(const QString& ligne);
    void ecritLigneDatee(const QString& texte);
    void ecritErreur(const QString& texte);
    void arrete();
    // The error file is set aside (".1") past this size, as the day files are
    // each day, so that a flood of errors never fills the disk.
    qint64 TailleMaxErreur = 10 * 1024 * 1024;
    // The day file too: past this size it is set aside (".1") and goes on.
    qint64 TailleMaxJour = 50 * 1024 * 1024;

private:
    // Sets a file aside as ".1" past `taille`, the new one saying where it follows from.
    void metDeCote(const QString& nom, qint64 taille) const;
    void ajoute(const QString& chemin, const QStringList& lignes) const;
    // The day file's lines: through its open file, its size known without asking the disk.
    void ajouteJour(const QStringList& lignes);
    bool ouvreJour();
    void fermeJour();
    QString date() const;

    QString m_dossier;
    QDate m_jour;
    bool m_demarre = false;
    QFile m_fichierJour;
    qint64 m_tailleJour = 0;
    QByteArray m_enAttente;
    QElapsedTimer m_depuisAttente;
    bool m_vidageDemande = false;
    // The date's text changes once a second: formatted once for all that second's lines.
    mutable QDateTime m_secondeDatee;
    mutable QString m_texteDate;
};

// Text that came from outside (a terminal, a controller) as a journal line may
// hold it: control characters shown as \xNN, so that nobody can forge a line,
// whatever follows a password keyword left out, and no more than a few hundred
// characters of it (a peer cannot fill the disk through the journal).
QString TexteExterieur(const QString& texte);
constexpr qsizetype kLongueurExterieurMax = 300;

// Every message of the server about its work: numbered, filed in bounded lists
// (one per controller, one general, one of all lines) and written to the day
// file; errors also to the error file.
class Journal {
public:
    static constexpr int kLignesParListe = 101;

    explicit Journal(FichiersJournal& fichiers) : m_fichiers(fichiers) {}
    // Told of every line (standard output of a server without screen, the console).
    std::function<void(int cible, const QString& ligne, bool erreur)> sortie;
    // Told of every line once filed, with its colour prefix (the console).
    std::function<void(int cible, const QString& ligneStockee)> console;

    // `cible`: the controller's internal number, or -1 for the whole server.
    void ajoute(int cible, const QString& texte, bool erreur = false);
    // A line caused by a peer of the network (an address): at most
    // kLignesParPairMinute of its lines a minute are written; the others are
    // counted and said in one line once the minute is over, so that one peer's
    // flood cannot fill the day file.
    static constexpr int kLignesParPairMinute = 30;
    void ajoutePair(int cible, const QString& pair, const QString& texte, bool erreur = false);
    // The counts of the peers whose minute is over (the minute pass calls it).
    void resumePairs();
    const std::deque<QString>& liste(int cible) const;
    const std::deque<QString>& toutes() const { return m_toutes; }
    int compteur() const { return m_compteur; }
    // A new day: the lines are numbered from 1 again.
    void nouvelleJournee() { m_compteur = 0; }
    static int codeCouleur(int cible, bool erreur);

private:
    FichiersJournal& m_fichiers;
    int m_compteur = 0;
    std::map<int, std::deque<QString>> m_listes;
    std::deque<QString> m_generale;
    std::deque<QString> m_toutes;
    struct ComptePair {
        QDateTime debut;
        int ecrites = 0;
        int omises = 0;
        int cible = -1;
    };
    std::map<QString, ComptePair> m_pairs;
    void resumePair(const QString& pair, ComptePair& compte);
};

}  // namespace velt::services
