/*
 * Keeps the rows of a query, or rows supplied in memory, in one list with a current row that
 * callers move, edit, search and refresh. Open() reads a first block and litPlus() fetches more on
 * demand, through a read transaction that lasts until the last row is read or the set is closed.
 * Insert(), Append() and Edit() put the row's values in m_tampon; Post() checks them, writes them
 * to the database in a separate transaction and only then copies them into the list, while
 * Cancel() drops them. m_etat decides whether reads come from the buffer or the list. Signals
 * announce the changes, and the "avant" ones that carry a bool let a handler refuse the step.
 */
#include "db/dataset.h"

#include "core/dates.h"
#include "db/erreur.h"
#include "db/sqlnoms.h"

#include <QLocale>

#include <stdexcept>

namespace velt::db {

namespace {

// Dates and times are left out although their values are handled as doubles too: convertit() and
// formate() give them branches of their own.
bool estNumeriqueType(TypeSql t)
{
    switch (t) {
        case TypeSql::Court:
        case TypeSql::Long:
        case TypeSql::Int64:
        case TypeSql::Double:
        case TypeSql::Flottant:
        case TypeSql::DFlottant:
            return true;
        default:
            return false;
    }
}

// Only trailing spaces go: " AB  " becomes " AB", so leading ones still count in a search.
// formate() uses it as well, to show fixed-width texts without their padding.
QString texteComparable(const QVariant& v, bool sansCasse)
{
    QString t = v.toString();
    // CHAR columns come back padded.
    while (t.endsWith(u' ')) {
        t.chop(1);
    }
    return sansCasse ? t.toUpper() : t;
}

// Here a is the value in the row and b the one sought; the order matters for a partial match,
// where "DUPONT" matches "DUP" but not the reverse.
bool egales(const QVariant& a, const QVariant& b, bool partielle, bool sansCasse)
{
    // A null matches only another null, not 0 or an empty text.
    if (a.isNull() || b.isNull()) {
        return a.isNull() && b.isNull();
    }
    const bool nombres = (a.typeId() != QMetaType::QString) && (b.typeId() != QMetaType::QString);
    // Two values that are not strings compare as doubles, so an integer 5 equals 5.0. If either is
    // a string, or the match is partial, the texts are compared: 12 still matches "12".
    if (nombres && !partielle) {
        bool okA = false;
        bool okB = false;
        const double x = a.toDouble(&okA);
        const double y = b.toDouble(&okB);
        if (okA && okB) {
            return x == y;
        }
    }
    const QString ta = texteComparable(a, sansCasse);
    const QString tb = texteComparable(b, sansCasse);
    return partielle ? ta.startsWith(tb) : ta == tb;
}

}  // namespace

bool ChampDataset::estNumerique() const { return estNumeriqueType(type); }

DataSet::DataSet(QObject* parent) : QObject(parent) {}

DataSet::~DataSet()
{
    // The request was built on the transaction, so it has to go first.
    m_requete.reset();
    m_transaction.reset();
}

void DataSet::setTableModifiable(const QString& table, const QStringList& cles)
{
    // The statements are built at post time from the fields the SELECT returns.
    m_cles = cles;
    // "@INSERT " and "@UPDATE " are markers, not SQL. ecritLigne() recognises them, takes the
    // table name after their eight characters and builds the real statement.
    m_insertSQL = QStringLiteral("@INSERT ") + table;
    m_modifySQL = QStringLiteral("@UPDATE ") + table;
    QStringList conditions;
    for (const QString& cle : cles) {
        // arg() fills both %1 marks: key CODE gives "CODE = :OLD_CODE". ecritLigne() binds OLD_
        // names to the values before the edit, so a record whose key was changed is still found.
        conditions.append(QStringLiteral("%1 = :OLD_%1").arg(cle));
    }
    m_deleteSQL = QStringLiteral("DELETE FROM %1 WHERE %2").arg(table, conditions.join(QStringLiteral(" AND ")));
}

// Replaces the value of a name already present, whatever its case, so a name has one entry. An
// open query doesn't see the change: Open() reads the parameters when it runs the SELECT.
void DataSet::setParametre(const QString& nom, const QVariant& valeur)
{
    for (auto& p : m_parametres) {
        if (p.first.compare(nom, Qt::CaseInsensitive) == 0) {
            p.second = valeur;
            return;
        }
    }
    m_parametres.append({nom, valeur});
}

QVariant DataSet::parametre(const QString& nom) const
{
    for (const auto& p : m_parametres) {
        if (p.first.compare(nom, Qt::CaseInsensitive) == 0) {
            return p.second;
        }
    }
    return {};
}

bool DataSet::aParametres() const
{
    QStringList noms;
    // The translated statement is dropped; only the list of names matters here.
    TraduitParametresNommes(m_selectSQL, noms);
    return !noms.isEmpty();
}

// Makes this set the detail of another one. Parameters of the SELECT that bear the name of a
// master field take that field's value in Open().
void DataSet::setSourceMaitre(DataSet* maitre)
{
    if (m_maitre != nullptr) {
        // Without this the former master's moves would go on reopening this set.
        disconnect(m_maitre, nullptr, this, nullptr);
    }
    m_maitre = maitre;
    if (maitre != nullptr) {
        connect(maitre, &DataSet::apresDeplacement, this, [this] {
            // A closed detail stays closed when the master moves. An open one is run again for the
            // new master row, and Close() cancels an edit still under way.
            if (Active()) {
                Close();
                Open();
            }
        });
    }
}

// Turns the set into a memory set: Open() then copies m_lignesMemoire instead of running a query.
// Rows stored under the former fields are dropped, since their columns would no longer correspond.
void DataSet::definitChamps(const QList<ChampDataset>& champs)
{
    m_memoire = true;
    m_champs.assign(champs.begin(), champs.end());
    m_lignesMemoire.clear();
}

void DataSet::ajouteLigne(const QVariantList& valeurs)
{
    QVariantList ligne = valeurs;
    // Short rows are filled with nulls up to the field count: 2 values for 5 fields get 3 nulls.
    while (ligne.size() < FieldCount()) {
        ligne.append(QVariant());
    }
    if (Active()) {
        m_lignes.push_back(ligne);
        Q_EMIT lignesAjoutees(RecordCount() - 1, RecordCount() - 1);
        // The first row put into an empty open set becomes the current one.
        if (m_courant < 0) {
            deplace(0);
        }
    } else {
        // While closed, the row waits here for Open() to copy it into the list.
        m_lignesMemoire.push_back(ligne);
    }
}

// Emits a signal whose argument the handlers may set to true to refuse the step. The answer is
// read as soon as the emit returns, so handlers must be connected directly, not queued.
bool DataSet::annule(void (DataSet::*signal)(bool&))
{
    bool annuler = false;
    Q_EMIT(this->*signal)(annuler);
    return annuler;
}

void DataSet::changeEtat(Etat etat)
{
    if (m_etat != etat) {
        m_etat = etat;
        Q_EMIT etatChange(etat);
    }
}

void DataSet::Open()
{
    if (Active() || annule(&DataSet::avantOuverture)) {
        return;
    }
    m_lignes.clear();
    // Without a connection the set works from memory too, even if definitChamps() was not called.
    if (m_memoire || m_connexion == nullptr) {
        m_lignes = m_lignesMemoire;
        m_toutLu = true;
    } else {
        try {
            m_transaction = std::make_unique<Transaction>(*m_connexion, Transaction::Acces::Lecture);
            m_requete = std::make_unique<Requete>(*m_transaction, m_selectSQL);
            for (const QString& nom : m_requete->nomsParametres()) {
                QVariant valeur = parametre(nom);
                // An open master's field wins over a value given by setParametre() under the same
                // name.
                if (m_maitre != nullptr && m_maitre->Active() && m_maitre->FieldIndex(nom) >= 0) {
                    valeur = m_maitre->valeur(nom);
                }
                m_requete->parametre(nom, valeur);
            }
            m_requete->execute();
            // What the window said of its fields (titles, bounds) outlives a reopen.
            const std::vector<ChampDataset> precedents = std::move(m_champs);
            // A moved-from vector has no guaranteed content; clearing it gives a known empty
            // start.
            m_champs.clear();
            for (int i = 0; i < m_requete->nbChamps(); ++i) {
                const InfoChamp& info = m_requete->champ(i);
                ChampDataset champ;
                champ.nom = info.nom;
                champ.type = info.type;
                champ.echelle = info.echelle;
                champ.requis = !info.nullable;
                champ.relation = info.relation.trimmed();
                champ.colonne = info.champ.trimmed();
                if (info.type == TypeSql::Texte || info.type == TypeSql::Variable) {
                    // UTF8 columns count four bytes a character; the plant's are ISO8859_1.
                    champ.taille = static_cast<int>(info.jeuCaracteres == 4 ? info.longueur / 4 : info.longueur);
                }
                for (const ChampDataset& d : precedents) {
                    if (d.nom == champ.nom) {
                        champ.libelle = d.libelle;
                        champ.minimum = d.minimum;
                        champ.maximum = d.maximum;
                        champ.calcule = d.calcule;
                    }
                }
                // Applied after the previous fields, so a decritChamp() call wins over what was
                // carried along, and the latest call wins over earlier ones for the same field.
                for (const ChampDataset& d : m_descriptions) {
                    if (d.nom == champ.nom) {
                        champ.libelle = d.libelle;
                        champ.minimum = d.minimum;
                        champ.maximum = d.maximum;
                    }
                }
                m_champs.push_back(champ);
            }
            // Must be false before litPlus() below, which otherwise returns at once without a row.
            m_toutLu = false;
        } catch (...) {
            // m_etat has not been touched yet, so after a failure the set is still closed and
            // holds neither request nor transaction.
            m_requete.reset();
            m_transaction.reset();
            throw;
        }
    }
    for (ChampDataset& champ : m_champs) {
        if (champ.nom.startsWith(QLatin1String("E_"), Qt::CaseInsensitive) && champ.estNumerique()) {
            // formate() only tests that this pattern is not empty, then shows two decimals in the
            // locale's style; the pattern itself is not interpreted.
            champ.format = QStringLiteral("#,##0.00");
        }
    }
    m_etat = Etat::Consultation;
    // No row is current while the first block is read: litPlus() already emits lignesAjoutees,
    // before a first row is chosen below.
    m_courant = -1;
    litPlus(kBlocLecture);
    m_courant = m_lignes.empty() ? -1 : 0;
    m_bof = true;
    // An empty result is at its beginning and its end at once, so a loop on either flag stops
    // immediately.
    m_eof = m_lignes.empty();
    Q_EMIT reinitialise();
    Q_EMIT etatChange(m_etat);
    Q_EMIT apresOuverture();
    Q_EMIT apresDeplacement();
}

// Ends the reading and empties the list. Fields, parameters and descriptions stay, so that Open()
// can run again.
void DataSet::Close()
{
    if (!Active()) {
        return;
    }
    if (m_etat != Etat::Consultation) {
        Cancel();
    }
    // Sent while the rows are still there, so handlers can read the current record one last time.
    Q_EMIT avantFermeture();
    m_requete.reset();
    if (m_transaction) {
        try {
            m_transaction->valide();
        } catch (const ErreurBase&) {
            // A read-only transaction whose connection is gone: nothing to keep.
        }
        m_transaction.reset();
    }
    m_lignes.clear();
    // Keys left here would make litPlus() skip those records after the next Open().
    m_clesInserees.clear();
    m_courant = -1;
    m_bof = m_eof = true;
    m_etat = Etat::Ferme;
    Q_EMIT reinitialise();
    Q_EMIT etatChange(m_etat);
    Q_EMIT apresFermeture();
}

// Appends up to n rows of the query and returns how many were added. Rows skipped as already shown
// don't count, so for a positive n a result of 0 means nothing is left to read; Locate() relies on
// this.
int DataSet::litPlus(int n)
{
    if (m_toutLu || !m_requete) {
        return 0;
    }
    const int premiere = RecordCount();
    int lues = 0;
    while (lues < n) {
        if (!m_requete->suivant()) {
            m_toutLu = true;
            // At the end of the query the request goes first, then its transaction is ended at
            // once, so a fully read list no longer holds one open while it stays on screen.
            m_requete.reset();
            m_transaction->valide();
            m_transaction.reset();
            break;
        }
        QVariantList ligne;
        ligne.reserve(FieldCount());
        for (int i = 0; i < FieldCount(); ++i) {
            ligne.append(m_requete->valeur(i));
        }
        // The empty test comes first to spare building a key per row when insereLignes() was not
        // used.
        if (!m_clesInserees.isEmpty() && m_clesInserees.contains(cleLigne(ligne))) {
            continue;  // already shown where it was put
        }
        m_lignes.push_back(std::move(ligne));
        ++lues;
    }
    if (lues > 0 && m_etat != Etat::Ferme) {
        // First and last index of the new rows, both included: 20 rows added to 50 give 50 to 69.
        Q_EMIT lignesAjoutees(premiere, premiere + lues - 1);
    }
    return lues;
}

// Reads the query to its end, in larger blocks than ordinary moves use. The loop stops because
// litPlus() sets m_toutLu when no row is left.
void DataSet::litTout()
{
    while (!m_toutLu) {
        litPlus(4 * kBlocLecture);
    }
}

// Doesn't check the index: callers pass a row that exists. Movement methods set m_bof and m_eof
// beforehand because handlers of apresDeplacement may read them.
void DataSet::deplace(int index)
{
    m_courant = index;
    Q_EMIT apresDeplacement();
}

void DataSet::setRecNo(int index)
{
    if (!Active()) {
        return;
    }
    // Moving saves a pending edit first, as in the other movement methods; an exception from
    // Post() stops the move.
    Post();
    while (index >= RecordCount() && !m_toutLu) {
        litPlus();
    }
    if (m_lignes.empty()) {
        return;
    }
    // Beyond the end gives the last row and a negative index the first: with 50 rows, 80 becomes
    // 49 and -3 becomes 0.
    const int cible = std::clamp(index, 0, RecordCount() - 1);
    m_bof = cible == 0;
    // False even on the last row: the end is only reached when Next() finds nothing further.
    m_eof = false;
    deplace(cible);
}

void DataSet::First()
{
    if (!Active()) {
        return;
    }
    Post();
    m_bof = true;
    m_eof = m_lignes.empty();
    if (!m_lignes.empty()) {
        deplace(0);
    }
}

void DataSet::Next()
{
    if (!Active()) {
        return;
    }
    Post();
    // On the last row loaded, a further block is tried before deciding that the end is reached.
    if (m_courant + 1 >= RecordCount()) {
        litPlus();
    }
    if (m_courant + 1 < RecordCount()) {
        m_bof = false;
        m_eof = false;
        deplace(m_courant + 1);
    } else {
        // The current row stays on the last record and no move is announced; only the flag tells a
        // loop to stop.
        m_eof = true;
    }
}

void DataSet::Prior()
{
    if (!Active()) {
        return;
    }
    Post();
    if (m_courant > 0) {
        m_eof = false;
        m_bof = false;
        deplace(m_courant - 1);
    } else {
        // As at the end in Next(), the row doesn't change and only the flag is set.
        m_bof = true;
    }
}

void DataSet::Last()
{
    if (!Active()) {
        return;
    }
    Post();
    // The last record is known only once the whole query is read, which can take long on a large
    // result.
    litTout();
    m_eof = true;
    m_bof = m_lignes.empty();
    if (!m_lignes.empty()) {
        deplace(RecordCount() - 1);
    }
}

// Ignores case and returns the first match when two columns share a name, or -1. valeur() accepts
// -1 and gives a null.
int DataSet::FieldIndex(const QString& nom) const
{
    for (int i = 0; i < FieldCount(); ++i) {
        if (m_champs[static_cast<std::size_t>(i)].nom.compare(nom, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

QVariant DataSet::valeur(int index) const
{
    if (index < 0 || index >= FieldCount()) {
        return {};
    }
    // During an edit the current record is the buffer, so callers see values not yet posted.
    if (m_etat == Etat::Insertion || m_etat == Etat::Modification) {
        return m_tampon.value(index);
    }
    if (m_courant < 0 || m_courant >= RecordCount()) {
        return {};
    }
    return m_lignes[static_cast<std::size_t>(m_courant)].value(index);
}

QVariant DataSet::valeur(const QString& nom) const { return valeur(FieldIndex(nom)); }

void DataSet::setValeur(const QString& nom, const QVariant& v)
{
    const int index = FieldIndex(nom);
    if (index < 0) {
        // Writing to an unknown name is an error, while reading one through valeur() quietly gives
        // a null.
        throw std::invalid_argument(QStringLiteral("Champ inconnu : %1").arg(nom).toStdString());
    }
    setValeur(index, v);
}

// Changes only the buffer, and only after Insert(), Append() or Edit(). Limits aren't checked here
// but in verifieRequis(), when the record is posted.
void DataSet::setValeur(int index, const QVariant& v)
{
    if (m_etat != Etat::Insertion && m_etat != Etat::Modification) {
        throw std::logic_error("Le jeu de données n'est pas en modification");
    }
    if (index < 0 || index >= FieldCount()) {
        throw std::invalid_argument("Champ inconnu");
    }
    m_tampon[index] = v;
    Q_EMIT ligneModifiee(m_courant);
}

QVariant DataSet::valeurLigne(int ligne, int champ) const
{
    // The row being edited shows its buffer, so a window sees the input before Post(); other rows
    // come from the list.
    if (ligne == m_courant && (m_etat == Etat::Insertion || m_etat == Etat::Modification)) {
        return m_tampon.value(champ);
    }
    if (ligne < 0 || ligne >= RecordCount()) {
        return {};
    }
    return m_lignes[static_cast<std::size_t>(ligne)].value(champ);
}

// Gives the text shown for a value, in the default locale. A null gives an empty text.
QString DataSet::formate(const ChampDataset& champ, const QVariant& v)
{
    if (v.isNull()) {
        return {};
    }
    const QLocale locale;
    if (!champ.format.isEmpty()) {
        return locale.toString(v.toDouble(), 'f', 2);
    }
    switch (champ.type) {
        case TypeSql::Date:
            return locale.toString(depuisDate(v.toDouble()), QStringLiteral("dd/MM/yyyy"));
        case TypeSql::Horodatage:
            return locale.toString(depuisDateTime(v.toDouble()), QStringLiteral("dd/MM/yyyy hh:mm"));
        case TypeSql::Heure: {
            // A time of day to the minute, as the planners type it; seconds only when there are some.
            const QTime t = depuisDateTime(v.toDouble()).time();
            return locale.toString(t, t.second() == 0 ? QStringLiteral("hh:mm") : QStringLiteral("hh:mm:ss"));
        }
        case TypeSql::Texte:
            return texteComparable(v, false);
        default:
            break;
    }
    // A negative echelle counts the decimals: -3 shows three. Double and Flottant without one show
    // two, and remaining numbers, such as integers, fall through to toString() without group
    // separators.
    if (champ.estNumerique() &&
        (champ.echelle < 0 || champ.type == TypeSql::Double || champ.type == TypeSql::Flottant)) {
        return locale.toString(v.toDouble(), 'f', champ.echelle < 0 ? -champ.echelle : 2);
    }
    return v.toString();
}

// Records title and limits for later openings and applies them at once if the field is already
// there.
void DataSet::decritChamp(const QString& nom, const QString& libelle, const QVariant& minimum, const QVariant& maximum)
{
    ChampDataset d;
    // Open() compares names exactly, case included, and the database returns unquoted column names
    // in upper case.
    d.nom = nom.toUpper();
    d.libelle = libelle;
    d.minimum = minimum;
    d.maximum = maximum;
    m_descriptions.push_back(d);
    const int index = FieldIndex(nom);
    if (index >= 0) {
        Field(index).libelle = libelle;
        Field(index).minimum = minimum;
        Field(index).maximum = maximum;
    }
}

QString DataSet::titre(int champ) const
{
    if (champ < 0 || champ >= FieldCount()) {
        return {};
    }
    return Field(champ).libelle.isEmpty() ? Field(champ).nom : Field(champ).libelle;
}

// Returns the message to show, or an empty text when the value is acceptable. A null passes:
// whether a field must be filled is decided in verifieRequis().
QString DataSet::verifie(int index, const QVariant& v) const
{
    if (index < 0 || index >= FieldCount() || v.isNull()) {
        return {};
    }
    const ChampDataset& champ = Field(index);
    if (champ.taille > 0 && v.typeId() == QMetaType::QString && v.toString().size() > champ.taille) {
        return QStringLiteral("Le champ « %1 » accepte au plus %2 caractères (%3 saisis).")
            .arg(titre(index))
            .arg(champ.taille)
            .arg(v.toString().size());
    }
    if (champ.estNumerique()) {
        double bas = -1e300;
        double haut = 1e300;
        // The column type sets the widest range and minimum and maximum can only narrow it: a
        // Court field with minimum 0 accepts 0 to 32767, while a minimum of -50000 leaves -32768.
        if (champ.echelle == 0 && champ.type == TypeSql::Court) {
            bas = -32768;
            haut = 32767;
        } else if (champ.echelle == 0 && champ.type == TypeSql::Long) {
            bas = -2147483648.0;
            haut = 2147483647.0;
        }
        if (champ.minimum.isValid()) {
            bas = std::max(bas, champ.minimum.toDouble());
        }
        if (champ.maximum.isValid()) {
            haut = std::min(haut, champ.maximum.toDouble());
        }
        const double x = v.toDouble();
        if (x < bas || x > haut) {
            QLocale locale;
            locale.setNumberOptions(QLocale::OmitGroupSeparator);
            // Twelve significant digits show a bound such as 2147483647 in full instead of with an
            // exponent.
            return QStringLiteral("La valeur du champ « %1 » doit être comprise entre %2 et %3.")
                .arg(titre(index), locale.toString(bas, 'g', 12), locale.toString(haut, 'g', 12));
        }
    }
    return {};
}

// Turns typed text into a value for the field and returns an error message, empty on success. The
// message has to be tested before resultat is used: a number that is read correctly but out of
// range is still left in it.
QString DataSet::convertit(int index, const QString& texteSaisi, QVariant& resultat) const
{
    if (index < 0 || index >= FieldCount()) {
        return QStringLiteral("Champ inconnu");
    }
    const ChampDataset& champ = Field(index);
    // Spaces around a number or date mean nothing, but in a text field they are part of the value.
    const QString texte = champ.estNumerique() || champ.estDate() ? texteSaisi.trimmed() : texteSaisi;
    if (texte.isEmpty()) {
        // Empty input is accepted as a null; a required field is refused later, at Post().
        resultat = QVariant();
        return {};
    }
    const QLocale locale;
    const QString invalide = QStringLiteral("« %1 » n'est pas une valeur correcte pour le champ « %2 ».");
    bool ok = true;
    if (champ.estNumerique()) {
        QString nombre = texte;
        // Accepts numbers as they are displayed, with plain, no-break or narrow no-break spaces
        // between groups: "1 234,50" becomes "1234,50", then "1234.50" below.
        nombre.remove(u' ').remove(QChar(0xA0)).remove(QChar(0x202F)).remove(locale.groupSeparator());
        nombre.replace(locale.decimalPoint(), QStringLiteral("."));
        nombre.replace(u',', u'.');
        // Whole-number fields go through toLongLong(), so "12.5" is refused rather than rounded.
        const bool entier = champ.echelle == 0 && champ.type != TypeSql::Double && champ.type != TypeSql::Flottant;
        if (entier) {
            const qlonglong n = nombre.toLongLong(&ok);
            resultat = n;
        } else {
            resultat = nombre.toDouble(&ok);
        }
    } else if (champ.estDate()) {
        const QString formatDate = champ.type == TypeSql::Date    ? QStringLiteral("dd/MM/yyyy")
                                   : champ.type == TypeSql::Heure ? QStringLiteral("hh:mm:ss")
                                                                  : QStringLiteral("dd/MM/yyyy hh:mm");
        if (champ.type == TypeSql::Heure) {
            QTime t = QTime::fromString(texte, formatDate);
            if (!t.isValid()) {
                // Seconds are optional: "06:30" is taken when "hh:mm:ss" doesn't fit.
                t = QTime::fromString(texte, QStringLiteral("hh:mm"));
            }
            ok = t.isValid();
            // A time is a fraction of a day: 06:00 is 21600000 ms out of 86400000, so 0.25.
            resultat = t.msecsSinceStartOfDay() / 86400000.0;
        } else {
            QDateTime d = QDateTime::fromString(texte, formatDate);
            if (!d.isValid()) {
                // A date typed without a time is taken at midnight.
                d = QDateTime(QDate::fromString(texte, QStringLiteral("dd/MM/yyyy")), QTime(0, 0));
            }
            ok = d.isValid();
            resultat = versDateTime(d);
        }
    } else {
        resultat = texte;
    }
    if (!ok) {
        resultat = QVariant();
        // Both arguments are filled in one call, so a "%2" typed by the user isn't taken for a
        // place mark.
        return invalide.arg(texte, titre(index));
    }
    return verifie(index, resultat);
}

QString DataSet::texteAffiche(int ligne, int champ) const
{
    if (champ < 0 || champ >= FieldCount()) {
        return {};
    }
    return formate(Field(champ), valeurLigne(ligne, champ));
}

// Opens an empty record before the current row, or at index 0 in an empty set. Nothing reaches the
// database before Post().
void DataSet::Insert()
{
    if (!Active()) {
        throw std::logic_error("Le jeu de données est fermé");
    }
    // Memory sets need no statement. The test comes before editing starts, so the user doesn't
    // fill in a record that can't be saved.
    if (!m_memoire && m_connexion != nullptr && m_insertSQL.isEmpty()) {
        throw std::logic_error("Ce jeu de données ne peut pas être modifié");
    }
    Post();
    if (annule(&DataSet::avantInsertion)) {
        return;
    }
    const int position = std::max(m_courant, 0);
    // Cancel() returns to this row.
    m_avantEdition = m_courant;
    m_tampon = QVariantList(FieldCount());
    // The list gets a row of nulls to keep its indexes in step with the display; the values live
    // in m_tampon until Post() copies them here.
    m_lignes.insert(m_lignes.begin() + position, m_tampon);
    m_ligneInseree = position;
    m_courant = position;
    Q_EMIT ligneInseree(position);
    changeEtat(Etat::Insertion);
    Q_EMIT apresInsertion();
    Q_EMIT apresDeplacement();
}

void DataSet::Append()
{
    if (!Active()) {
        throw std::logic_error("Le jeu de données est fermé");
    }
    if (!m_memoire && m_connexion != nullptr && m_insertSQL.isEmpty()) {
        throw std::logic_error("Ce jeu de données ne peut pas être modifié");
    }
    Post();
    // The new record must follow the last row of the query; otherwise blocks read later would land
    // after it.
    litTout();
    m_courant = RecordCount() - 1;
    if (annule(&DataSet::avantInsertion)) {
        return;
    }
    const int position = RecordCount();
    m_avantEdition = m_courant;
    m_tampon = QVariantList(FieldCount());
    m_lignes.push_back(m_tampon);
    m_ligneInseree = position;
    m_courant = position;
    m_eof = true;
    Q_EMIT ligneInseree(position);
    changeEtat(Etat::Insertion);
    Q_EMIT apresInsertion();
    Q_EMIT apresDeplacement();
}

void DataSet::Edit()
{
    // A second call during an edit keeps the buffer and what was typed in it.
    if (m_etat == Etat::Insertion || m_etat == Etat::Modification) {
        return;
    }
    if (!Active()) {
        throw std::logic_error("Le jeu de données est fermé");
    }
    // With no record to modify, editing starts a new one.
    if (m_lignes.empty()) {
        Insert();
        return;
    }
    if (!m_memoire && m_connexion != nullptr && m_modifySQL.isEmpty()) {
        throw std::logic_error("Ce jeu de données ne peut pas être modifié");
    }
    if (annule(&DataSet::avantModification)) {
        return;
    }
    // A copy: the row in the list keeps the old values, which Cancel() falls back on and Post()
    // uses for the OLD_ parameters.
    m_tampon = m_lignes[static_cast<std::size_t>(m_courant)];
    changeEtat(Etat::Modification);
    Q_EMIT apresModification();
}

// Checks the whole buffer and throws at the first field that fails, before anything is written.
// Calculated fields may stay empty, but their limits are checked too.
void DataSet::verifieRequis() const
{
    for (int i = 0; i < FieldCount(); ++i) {
        const QString horsLimites = verifie(i, m_tampon.value(i));
        if (!horsLimites.isEmpty()) {
            throw std::runtime_error(horsLimites.toStdString());
        }
        if (Field(i).requis && !Field(i).calcule && m_tampon.value(i).isNull()) {
            const QString nom = Field(i).libelle.isEmpty() ? Field(i).nom : Field(i).libelle;
            throw std::runtime_error(QStringLiteral("Le champ « %1 » doit avoir une valeur.").arg(nom).toStdString());
        }
    }
}

// Runs one insert, update or delete and commits it at once, apart from the transaction that may
// still be reading the list. A statement without a marker is used as it is.
void DataSet::ecritLigne(const QString& sqlModele, const QVariantList& nouvelles, const QVariantList& anciennes)
{
    QString sql = sqlModele;
    if (sql.startsWith(QLatin1String("@INSERT ")) || sql.startsWith(QLatin1String("@UPDATE "))) {
        // Built from the fields read; an insert leaves out what is empty, so that
        // the columns' defaults apply.
        const QString table = sql.mid(8);
        QStringList colonnes;
        QStringList valeurs;
        for (int i = 0; i < FieldCount(); ++i) {
            // An update keeps its nulls, so that a field can be emptied; calculated fields are
            // left out of both statements.
            if (Field(i).calcule || (sql.startsWith(QLatin1String("@INSERT")) && nouvelles.value(i).isNull())) {
                continue;
            }
            colonnes.append(Field(i).nom);
            valeurs.append(QLatin1Char(':') + Field(i).nom);
        }
        if (sql.startsWith(QLatin1String("@INSERT"))) {
            sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(table, colonnes.join(QStringLiteral(", ")), valeurs.join(QStringLiteral(", ")));
        } else {
            QStringList affectations;
            for (int i = 0; i < colonnes.size(); ++i) {
                affectations.append(colonnes[i] + QStringLiteral(" = ") + valeurs[i]);
            }
            QStringList conditions;
            for (const QString& cle : m_cles) {
                conditions.append(QStringLiteral("%1 = :OLD_%1").arg(cle));
            }
            // With key CODE and fields CODE and NOM on table T: "UPDATE T SET CODE = :CODE, NOM =
            // :NOM WHERE CODE = :OLD_CODE".
            sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                      .arg(table, affectations.join(QStringLiteral(", ")), conditions.join(QStringLiteral(" AND ")));
        }
    }
    Transaction transaction(*m_connexion);
    Requete requete(transaction, sql);
    for (const QString& nom : requete.nomsParametres()) {
        const bool ancien = nom.startsWith(QLatin1String("OLD_"), Qt::CaseInsensitive);
        // OLD_CODE loses its four-character prefix and takes CODE from the row before the edit.
        const int index = FieldIndex(ancien ? nom.mid(4) : nom);
        if (index >= 0) {
            requete.parametre(nom, (ancien ? anciennes : nouvelles).value(index));
        } else {
            // Names that match no field come from setParametre().
            requete.parametre(nom, parametre(nom));
        }
    }
    requete.execute();
    transaction.valide();
}

// Saves the pending edit. Outside an edit it does nothing, which lets the movement methods call it
// without a test. If avantValidation refuses, the edit and its buffer remain.
void DataSet::Post()
{
    if (m_etat != Etat::Insertion && m_etat != Etat::Modification) {
        return;
    }
    if (annule(&DataSet::avantValidation)) {
        return;
    }
    verifieRequis();
    const bool insertion = m_etat == Etat::Insertion;
    if (!m_memoire && m_connexion != nullptr) {
        const QString sql = insertion ? m_insertSQL : m_modifySQL;
        if (sql.isEmpty()) {
            throw std::logic_error("Ce jeu de données ne peut pas être modifié");
        }
        // The database comes before the list: if the write throws, the state and buffer are
        // unchanged and the user can correct the record and post again. A new record has no former
        // values, so the buffer serves for both.
        ecritLigne(sql, m_tampon, insertion ? m_tampon : m_lignes[static_cast<std::size_t>(m_courant)]);
    }
    m_lignes[static_cast<std::size_t>(m_courant)] = m_tampon;
    m_tampon.clear();
    m_ligneInseree = -1;
    changeEtat(Etat::Consultation);
    Q_EMIT ligneModifiee(m_courant);
    Q_EMIT apresValidation();
}

void DataSet::Cancel()
{
    if (m_etat != Etat::Insertion && m_etat != Etat::Modification) {
        return;
    }
    if (annule(&DataSet::avantAnnulation)) {
        return;
    }
    const bool insertion = m_etat == Etat::Insertion;
    m_tampon.clear();
    // Set directly, without changeEtat(), so that handlers of the row signals below read the list
    // and not the cleared buffer; etatChange follows once the current row is right.
    m_etat = Etat::Consultation;
    if (insertion) {
        m_lignes.erase(m_lignes.begin() + m_ligneInseree);
        Q_EMIT ligneRetiree(m_ligneInseree);
        m_ligneInseree = -1;
        // Removing the new row gives the others back their indexes: a row at 3, pushed to 4 by an
        // insertion, is at 3 again.
        m_courant = m_lignes.empty() ? -1 : std::clamp(m_avantEdition, 0, RecordCount() - 1);
    } else {
        Q_EMIT ligneModifiee(m_courant);
    }
    Q_EMIT etatChange(m_etat);
    Q_EMIT apresAnnulation();
    Q_EMIT apresDeplacement();
}

void DataSet::Delete()
{
    // A record not yet posted doesn't exist in the database, so cancelling it is enough.
    if (m_etat == Etat::Insertion) {
        Cancel();
        return;
    }
    // The unsaved changes are dropped first; the deletion then applies to the record as it was
    // read.
    if (m_etat == Etat::Modification) {
        Cancel();
    }
    if (!Active() || m_lignes.empty() || annule(&DataSet::avantSuppression)) {
        return;
    }
    const QVariantList& ligne = m_lignes[static_cast<std::size_t>(m_courant)];
    if (!m_memoire && m_connexion != nullptr) {
        if (m_deleteSQL.isEmpty()) {
            throw std::logic_error("Ce jeu de données ne peut pas être modifié");
        }
        // Deleted in the database first, so a failure leaves the row in the list.
        ecritLigne(m_deleteSQL, ligne, ligne);
    }
    const int retiree = m_courant;
    m_lignes.erase(m_lignes.begin() + retiree);
    Q_EMIT ligneRetiree(retiree);
    // If the last loaded row was deleted, the next block is read so that the following record
    // takes its place. With row 49 of 50 removed, the first row of that block becomes 49; without
    // one, the current row steps back to 48.
    if (m_courant >= RecordCount() && !m_toutLu) {
        litPlus();
    }
    m_courant = m_lignes.empty() ? -1 : std::min(m_courant, RecordCount() - 1);
    m_eof = m_lignes.empty();
    Q_EMIT apresSuppression();
    Q_EMIT apresDeplacement();
}

// Searches from the first row, not from the current one, and moves to the first record that
// matches. When it returns false the current row has not changed.
bool DataSet::Locate(const QStringList& champs, const QVariantList& valeurs, OptionsRecherche options)
{
    if (!Active() || champs.size() != valeurs.size()) {
        return false;
    }
    std::vector<int> index;
    for (const QString& nom : champs) {
        const int i = FieldIndex(nom);
        if (i < 0) {
            return false;
        }
        index.push_back(i);
    }
    if (m_etat == Etat::Insertion || m_etat == Etat::Modification) {
        // Moving would write the record behind the window's checks.
        return false;
    }
    for (int ligne = 0;; ++ligne) {
        // Past the rows loaded, another block is read unless lusSeulement limits the search to
        // those already there.
        if (ligne >= RecordCount() && (options.lusSeulement || m_toutLu || litPlus() == 0)) {
            return false;
        }
        // Taken again for each row because litPlus() can reallocate the list and would leave an
        // older reference dangling.
        const QVariantList& valeursLigne = m_lignes[static_cast<std::size_t>(ligne)];
        bool trouve = true;
        for (std::size_t k = 0; k < index.size() && trouve; ++k) {
            trouve = egales(valeursLigne.value(index[k]), valeurs.value(static_cast<qsizetype>(k)),
                            options.clePartielle, options.sansCasse);
        }
        if (trouve) {
            m_bof = ligne == 0;
            m_eof = false;
            deplace(ligne);
            return true;
        }
    }
}

// Builds the text that identifies a record, from the declared keys or else the first column.
QString DataSet::cleLigne(const QVariantList& ligne) const
{
    QStringList parties;
    for (const QString& champ : m_cles.isEmpty() ? QStringList{Field(0).nom} : m_cles) {
        parties << ligne.value(FieldIndex(champ)).toString();
    }
    // The separator keeps the parts apart: "1" and "23" give another key than "12" and "3".
    return parties.join(QChar(0x1F));
}

// Puts the rows of another query at the current position and returns how many it read. That query
// must return the same columns in the same order, since its rows go into the list unchanged.
int DataSet::insereLignes(const QString& sql)
{
    if (!Active() || m_etat != Etat::Consultation || m_connexion == nullptr) {
        return 0;
    }
    const QList<QVariantList> lues = LitLignes(*m_connexion, sql);
    const int position = std::max(m_courant, 0);
    for (qsizetype i = 0; i < lues.size(); ++i) {
        const QString cle = cleLigne(lues[i]);
        // A row of the list already read is the same record: it goes where it is put.
        for (std::size_t j = 0; j < m_lignes.size(); ++j) {
            if (cleLigne(m_lignes[j]) == cle) {
                m_lignes.erase(m_lignes.begin() + static_cast<std::ptrdiff_t>(j));
                Q_EMIT ligneRetiree(static_cast<int>(j));
                break;
            }
        }
        const int ligne = std::min(position + static_cast<int>(i), RecordCount());
        m_lignes.insert(m_lignes.begin() + ligne, lues[i]);
        // Remembered so that litPlus() skips the same record when the main query reaches it.
        m_clesInserees.insert(cle);
        Q_EMIT ligneInseree(ligne);
    }
    if (!lues.empty()) {
        m_bof = false;
        m_eof = false;
        deplace(std::min(position, RecordCount() - 1));
    }
    return static_cast<int>(lues.size());
}

// Replaces the current row with the first one sql returns, whose columns must be in the order of
// the main query. When nothing comes back, the row stays as it was and the result is false.
bool DataSet::relitCourant(const QString& sql)
{
    if (!Active() || m_etat != Etat::Consultation || m_connexion == nullptr || m_courant < 0 ||
        m_courant >= RecordCount()) {
        return false;
    }
    const QList<QVariantList> lues = LitLignes(*m_connexion, sql);
    if (lues.isEmpty()) {
        return false;
    }
    m_lignes[static_cast<std::size_t>(m_courant)] = lues.front();
    Q_EMIT ligneModifiee(m_courant);
    // The row is the same but its content may not be: detail sets listen to this signal and reopen
    // with the new values.
    Q_EMIT apresDeplacement();
    return true;
}

// Runs the query again and returns to the same record, found by its key rather than its position.
void DataSet::Refresh()
{
    if (!Active()) {
        return;
    }
    Post();
    Q_EMIT avantRafraichissement();
    QStringList champs = m_cles;
    // The same fallback as in cleLigne(): without declared keys the first column identifies the
    // record.
    if (champs.isEmpty() && FieldCount() > 0) {
        champs.append(Field(0).nom);
    }
    QVariantList valeurs;
    for (const QString& champ : champs) {
        // Has to be read before Close(), which empties the list.
        valeurs.append(valeur(champ));
    }
    const int ancien = m_courant;
    const bool vide = m_lignes.empty();
    Close();
    Open();
    if (!vide && !Locate(champs, valeurs, {}) && !m_lignes.empty()) {
        // The record is gone from the result: stay at the same position, or on the last row if the
        // list is now shorter.
        setRecNo(std::min(ancien, RecordCount() - 1));
    }
    Q_EMIT apresRafraichissement();
}

}  // namespace velt::db
