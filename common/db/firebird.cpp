/*
 * Runs SQL on a Firebird database through the client library's object interface and hands results
 * back as Qt values. Calls go through appel(), which gives each its own status and turns a failure
 * into ErreurBase by way of leveErreur(). A Connexion holds the attachment, a Transaction starts
 * on it at first use, and a Requete prepares within that transaction, fills an input message,
 * executes, then reads rows out of an output message. EcouteurEvenements queues event requests on
 * the same attachment and brings their callbacks to its own thread. Queries are to be closed
 * before their transaction ends, and transactions before the connection.
 */
#include "firebird.h"

#include "appelfb.h"

#include "core/win1252.h"
#include "sqlnoms.h"

#include <firebird/Interface.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

namespace velt::db {

using Firebird::FbException;
using Firebird::IStatus;
using Firebird::ThrowStatusWrapper;

namespace {

// Days between Firebird's date origin (17 November 1858) and ours (30 December 1899).
constexpr int kEcartOrigines = 15018;
constexpr double kUnitesHeureParJour = 864000000.0;  // ISC_TIME counts 1/10000 s
constexpr int kDelaiConnexionSecondes = 15;

QByteArray local8(const QString& texte) { return texte.toLocal8Bit(); }

// A scale is the negative power of ten the library reports, so the result is the factor from the
// value to the stored integer: -2 gives 100, and 12.34 is stored as 1234.
double echelleVers(int echelle) { return std::pow(10.0, -echelle); }

}  // namespace

// Sets the environment the client library reads when it loads, so it has to run before the first
// master interface is obtained; maitre() sees to that. A variable that already has a value is
// kept, which lets the surroundings of the program decide. With no firebird.conf beside the
// program, FIREBIRD stays unset and the library falls back on its own default.
void ConfigureFirebird()
{
    static std::once_flag fait;
    std::call_once(fait, [] {
        if (qEnvironmentVariableIsEmpty("FIREBIRD")) {
            // The private configuration ships beside the programs (and beside the
            // test executables, which live in the same folder).
            const QString dossier =
                QCoreApplication::instance() != nullptr
                    ? QCoreApplication::applicationDirPath()
                    : QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
            const QString conf = dossier + QStringLiteral("/firebird");
            if (QFileInfo::exists(conf + QStringLiteral("/firebird.conf"))) {
                qputenv("FIREBIRD", QFile::encodeName(conf));
            }
        }
        if (qEnvironmentVariableIsEmpty("FIREBIRD_LOCK")) {
            const QString verrous = QDir::tempPath() + QStringLiteral("/velt-firebird");
            // The lock folder is created here because the engine needs an existing place for its
            // lock files.
            QDir().mkpath(verrous);
            qputenv("FIREBIRD_LOCK", QFile::encodeName(verrous));
        }
    });
}

// Common entry to the library. The configuration call comes before the static is initialised, and
// costs next to nothing on later calls thanks to its once flag.
Firebird::IMaster* maitre()
{
    ConfigureFirebird();
    static Firebird::IMaster* const m = Firebird::fb_get_master_interface();
    return m;
}

// Turns a status vector into an ErreurBase and always leaves by throwing, which is why appel()
// needs no return value after it. The vector must stay valid until the text has been formatted;
// the exception holds copies.
void leveErreur(const void* statusVector)
{
    const auto* v = static_cast<const ISC_STATUS*>(statusVector);
    std::vector<long long> liste;
    // The vector is a run of tagged arguments ended by isc_arg_end. Most take two slots, tag and
    // value, but a counted string takes three (tag, length, pointer): stepping by two there would
    // read its pointer as a tag. The codes are collected in order, so the first one is the
    // outermost error.
    for (const ISC_STATUS* p = v; p != nullptr && *p != isc_arg_end;) {
        switch (*p) {
            case isc_arg_gds:
                liste.push_back(static_cast<long long>(p[1]));
                p += 2;
                break;
            case isc_arg_cstring:
                p += 3;
                break;
            default:
                p += 2;
                break;
        }
    }
    char texte[2048] = {};
    {
        // formatStatus() takes a status object, not a bare vector, so the errors are copied into a
        // temporary one that has to be disposed of. One byte of the buffer is held back so that
        // the text stays ended by a zero.
        IStatus* s = maitre()->getStatus();
        s->setErrors(v);
        maitre()->getUtilInterface()->formatStatus(texte, sizeof(texte) - 1, s);
        s->dispose();
    }
    const int codeSql = static_cast<int>(isc_sqlcode(v));
    // The status comes in the connection's character set: a procedure's own
    // message ("est terminée") is in the database's single-byte set, not UTF-8.
    QString message = QString::fromUtf8(texte);
    // Decoding puts the replacement character wherever the bytes are no valid UTF-8. The "é" of
    // "terminée" sent as the single byte 0xE9 is such a case, and the whole text is then decoded
    // again as Windows-1252.
    if (message.contains(QChar::ReplacementCharacter)) {
        message = depuisWin1252(QByteArray(texte));
    }
    throw ErreurBase(liste.empty() ? 0 : liste.front(), codeSql, message.trimmed(), liste);
}

// ---------------------------------------------------------------- Connexion

Connexion::Connexion() = default;

// A destructor must not throw, so the error ferme() passes on stops here.
Connexion::~Connexion()
{
    try {
        ferme();
    } catch (const ErreurBase&) {
        // A connection that is already gone cannot be closed twice.
    }
}

namespace {

// Builds the attachment options; the caller owns the result and must dispose of it. Empty texts
// and a cache size of zero or less are left out, so that the server's defaults apply. The page
// size, dialect, default character set and forced writes are sent for a creation only, as they are
// properties of the new database.
Firebird::IXpbBuilder* construitDpb(ThrowStatusWrapper* s, const ParametresConnexion& p, bool creation, int taillePage)
{
    auto* dpb = maitre()->getUtilInterface()->getXpbBuilder(s, Firebird::IXpbBuilder::DPB, nullptr, 0);
    if (!p.utilisateur.isEmpty()) {
        dpb->insertString(s, isc_dpb_user_name, local8(p.utilisateur).constData());
    }
    if (!p.motDePasse.isEmpty()) {
        dpb->insertString(s, isc_dpb_password, local8(p.motDePasse).constData());
    }
    dpb->insertString(s, isc_dpb_lc_ctype, local8(p.jeuCaracteres).constData());
    if (!p.role.isEmpty()) {
        dpb->insertString(s, isc_dpb_sql_role_name, local8(p.role).constData());
    }
    dpb->insertInt(s, isc_dpb_connect_timeout, kDelaiConnexionSecondes);
    if (p.pagesCache > 0) {
        dpb->insertInt(s, isc_dpb_num_buffers, p.pagesCache);
    }
    if (creation) {
        dpb->insertInt(s, isc_dpb_sql_dialect, 3);
        dpb->insertInt(s, isc_dpb_page_size, taillePage);
        dpb->insertString(s, isc_dpb_set_db_charset, local8(p.jeuCaracteres).constData());
        dpb->insertInt(s, isc_dpb_force_write, 1);
    }
    return dpb;
}

}  // namespace

namespace {

// Attaches to (or creates) a database through the dispatcher, which picks the
// embedded engine for a local file and the remote provider for "host:path".
Firebird::IAttachment* attache(const ParametresConnexion& parametres, bool creation, int taillePage)
{
    return appel([&](ThrowStatusWrapper* s) {
        auto* dpb = construitDpb(s, parametres, creation, taillePage);
        auto* fournisseur = maitre()->getDispatcher();
        const QByteArray emplacement = QFile::encodeName(parametres.emplacement);
        Firebird::IAttachment* a = nullptr;
        // The parameter block and the provider are ours to free whether or not the call succeeds.
        // Catching everything and throwing again lets appel() still see the library's own
        // exception and convert it.
        try {
            a = creation ? fournisseur->createDatabase(s, emplacement.constData(), dpb->getBufferLength(s),
                                                       dpb->getBuffer(s))
                         : fournisseur->attachDatabase(s, emplacement.constData(), dpb->getBufferLength(s),
                                                       dpb->getBuffer(s));
        } catch (...) {
            dpb->dispose();
            fournisseur->release();
            throw;
        }
        dpb->dispose();
        fournisseur->release();
        return a;
    });
}

}  // namespace

// The current attachment is closed first, and an error there stops the opening. The parameters are
// stored before the attempt, so they are those of the last attempt even when it fails; the
// connection is then left closed.
void Connexion::ouvre(const ParametresConnexion& parametres)
{
    ferme();
    m_parametres = parametres;
    m_attachement = attache(parametres, false, 0);
}

void Connexion::cree(const ParametresConnexion& parametres, int taillePage)
{
    ferme();
    m_parametres = parametres;
    m_attachement = attache(parametres, true, taillePage);
}

// The member is cleared before the detach, so that whatever happens the object counts as closed
// and a second call returns at once. A successful detach frees the interface itself; after a
// failure it must be released by hand, and the error still goes to the caller.
void Connexion::ferme()
{
    if (m_attachement == nullptr) {
        return;
    }
    Firebird::IAttachment* a = m_attachement;
    m_attachement = nullptr;
    try {
        appel([&](ThrowStatusWrapper* s) { a->detach(s); });
    } catch (const ErreurBase&) {
        // A lost connection cannot be detached: only the handle is freed.
        a->release();
        throw;
    }
}

// Deletes the database file the connection is attached to, and not just the connection. A
// successful drop also ends the attachment, so no detach follows; without a connection nothing
// happens.
void Connexion::supprime()
{
    if (m_attachement == nullptr) {
        return;
    }
    Firebird::IAttachment* a = m_attachement;
    m_attachement = nullptr;
    appel([&](ThrowStatusWrapper* s) { a->dropDatabase(s); });
}

// Asks the engine to interrupt the call in progress on this attachment, which then fails with an
// error where it was made. The status is handled here without appel(), since having nothing to
// cancel is a normal outcome and needs no ErreurBase.
void Connexion::annuleOperation()
{
    Firebird::IAttachment* attachement = m_attachement;
    if (attachement == nullptr) {
        return;
    }
    Statut statut;
    try {
        attachement->cancelOperation(&statut, fb_cancel_raise);
    } catch (const FbException&) {
        // Nothing to cancel, or already done.
    }
}

// Asks the server itself through a ping, since an attachment pointer alone says nothing of a
// network that has dropped. Whatever the error, the answer is false, and the attachment is left
// for ferme() to clear.
bool Connexion::vivante()
{
    if (m_attachement == nullptr) {
        return false;
    }
    try {
        appel([&](ThrowStatusWrapper* s) { m_attachement->ping(s); });
        return true;
    } catch (const ErreurBase&) {
        return false;
    }
}

// Runs the statement in a transaction of its own. When it fails, the exception passes over
// valide() and the transaction's destructor rolls back.
void Connexion::executeImmediat(const QString& sql)
{
    Transaction t(*this);
    executeImmediat(t, sql);
    t.valide();
}

// For a statement without parameters or results: the four null arguments are the input and output
// messages. The length 0 tells the library that the text ends with a zero, and 3 is the SQL
// dialect. The transaction must belong to this connection; interne() starts it if need be, and
// committing is left to the caller.
void Connexion::executeImmediat(Transaction& transaction, const QString& sql)
{
    const QByteArray texte = versWin1252(sql);
    appel([&](ThrowStatusWrapper* s) {
        m_attachement->execute(s, transaction.interne(), 0, texte.constData(), 3, nullptr, nullptr, nullptr, nullptr);
    });
}

// Advances a generator by pas and returns its new value; a step of 0 reads it without moving it.
// The name is put in the SQL text because an object name cannot be a parameter. RDB$DATABASE holds
// one row, so the function is evaluated once. Generators stand outside transactions: a value taken
// is not given back by a rollback.
qint64 Connexion::generateur(const QString& nom, int pas)
{
    Transaction t(*this);
    Requete r(t, QStringLiteral("SELECT Gen_id(%1, %2) FROM RDB$DATABASE").arg(nom).arg(pas));
    r.execute();
    r.suivant();
    const qint64 valeur = r.valeur(0).toLongLong();
    r.ferme();
    t.valide();
    return valeur;
}

// ---------------------------------------------------------------- Transaction

Firebird::IAttachment* Connexion::attachementOuvert() const
{
    // The error carries the same code the library uses for a closed connection, so callers that
    // test codes need no separate case for one that was not opened.
    if (m_attachement == nullptr) {
        throw ErreurBase(codes::kConnexionFermee, 0, QStringLiteral("La base de données n'est pas connectée."),
                         {codes::kConnexionFermee});
    }
    return m_attachement;
}

// Nothing is started yet: the first interne() does it, so a transaction that is declared but not
// used costs the server nothing.
Transaction::Transaction(Connexion& connexion, Acces acces, Verrou verrou)
    : m_connexion(connexion), m_acces(acces), m_verrou(verrou)
{
}

// A transaction still open here was not committed, for instance because an exception crossed its
// scope, and is rolled back.
Transaction::~Transaction()
{
    if (m_transaction != nullptr) {
        try {
            annule();
        } catch (const ErreurBase&) {
            // The connection is gone; the server has rolled back already.
        }
    }
}

// Does nothing when the transaction already runs, which lets interne() call it before each use.
void Transaction::demarre()
{
    if (m_transaction != nullptr) {
        return;
    }
    if (!m_connexion.estOuverte()) {
        throw ErreurBase(0, 0, QStringLiteral("La base de données n'est pas connectée."));
    }
    m_transaction = appel([&](ThrowStatusWrapper* s) {
        auto* tpb = maitre()->getUtilInterface()->getXpbBuilder(s, Firebird::IXpbBuilder::TPB, nullptr, 0);
        // Read committed with record versions: a read sees the last committed version of a row
        // even while another transaction is changing it. The wait mode matters for writes that
        // meet another's change: they either wait for its outcome or fail at once.
        tpb->insertTag(s, isc_tpb_read_committed);
        tpb->insertTag(s, isc_tpb_rec_version);
        tpb->insertTag(s, m_verrou == Verrou::Attente ? isc_tpb_wait : isc_tpb_nowait);
        tpb->insertTag(s, m_acces == Acces::Ecriture ? isc_tpb_write : isc_tpb_read);
        Firebird::ITransaction* t = nullptr;
        try {
            t = m_connexion.attachementOuvert()->startTransaction(s, tpb->getBufferLength(s), tpb->getBuffer(s));
        } catch (...) {
            tpb->dispose();
            throw;
        }
        tpb->dispose();
        return t;
    });
}

Firebird::ITransaction* Transaction::interne()
{
    demarre();
    return m_transaction;
}

// The pointer is cleared after the commit has succeeded, and not before: when the commit fails the
// transaction is still held, so annule() or the destructor can roll it back. A successful commit
// frees the interface.
void Transaction::valide()
{
    if (m_transaction == nullptr) {
        return;
    }
    appel([&](ThrowStatusWrapper* s) { m_transaction->commit(s); });
    m_transaction = nullptr;
}

// Makes the changes permanent but keeps the transaction and its context, so the pointer stays and
// cursors opened in it can go on being read.
void Transaction::valideEtGarde()
{
    if (m_transaction != nullptr) {
        appel([&](ThrowStatusWrapper* s) { m_transaction->commitRetaining(s); });
    }
}

// Here the pointer is cleared first, the reverse of valide(): after a failed rollback there is
// nothing more to try, so the handle is released and the object can start a new transaction.
void Transaction::annule()
{
    if (m_transaction == nullptr) {
        return;
    }
    Firebird::ITransaction* t = m_transaction;
    m_transaction = nullptr;
    try {
        appel([&](ThrowStatusWrapper* s) { t->rollback(s); });
    } catch (const ErreurBase&) {
        t->release();
        throw;
    }
}

// ---------------------------------------------------------------- Requete

namespace {

// Describes the columns of a message, for parameters and results alike; a null description gives
// an empty list.
std::vector<InfoChamp> litMeta(Firebird::IMessageMetadata* meta)
{
    std::vector<InfoChamp> champs;
    if (meta == nullptr) {
        return champs;
    }
    appel([&](ThrowStatusWrapper* s) {
        const unsigned n = meta->getCount(s);
        champs.reserve(n);
        for (unsigned i = 0; i < n; ++i) {
            InfoChamp c;
            // The name used for lookups is the alias, while champ and relation keep the underlying
            // column and table. For "SELECT A AS B" these are B and A.
            c.nom = depuisWin1252(QByteArray(meta->getAlias(s, i)));
            c.champ = depuisWin1252(QByteArray(meta->getField(s, i)));
            c.relation = depuisWin1252(QByteArray(meta->getRelation(s, i)));
            // The lowest bit of a type code only says that the column accepts NULL and is masked
            // off: 497 becomes 496, the code of a 32-bit integer. Without this a nullable column
            // would match no case of the type switches.
            c.type = static_cast<TypeSql>(meta->getType(s, i) & ~1U);
            c.sousType = meta->getSubType(s, i);
            c.longueur = meta->getLength(s, i);
            c.echelle = meta->getScale(s, i);
            c.jeuCaracteres = meta->getCharSet(s, i);
            c.nullable = meta->isNullable(s, i);
            champs.push_back(c);
        }
    });
    return champs;
}

// The message buffers are plain bytes, so values go in and out by memcpy, which asks no alignment
// of the address.
template <typename T>
void ecrit(unsigned char* p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

template <typename T>
T lit(const unsigned char* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Gives a moment as days since 30 December 1899, the time being the fraction: 1 January 1900 at
// 18:00 is 2.75. Values that are neither QDateTime nor QDate are taken as a number already in that
// form, the one litChamp() returns.
double versJours(const QVariant& v)
{
    if (v.metaType().id() == QMetaType::QDateTime) {
        const QDateTime d = v.toDateTime();
        return static_cast<double>(QDate(1899, 12, 30).daysTo(d.date())) + d.time().msecsSinceStartOfDay() / 86400000.0;
    }
    if (v.metaType().id() == QMetaType::QDate) {
        return static_cast<double>(QDate(1899, 12, 30).daysTo(v.toDate()));
    }
    return v.toDouble();
}

// Stores the bytes as a new blob and returns its id, which means something only once written in a
// row by the same transaction. Segments are limited in size, hence the pieces: 70000 bytes go as
// 32768, 32768 and 4464. An empty array makes an empty blob, which is not NULL.
ISC_QUAD ecritBlob(Connexion& c, Transaction& t, const QByteArray& octets)
{
    ISC_QUAD id{};
    appel([&](ThrowStatusWrapper* s) {
        Firebird::IBlob* blob = c.attachementOuvert()->createBlob(s, t.interne(), &id, 0, nullptr);
        constexpr qsizetype kSegment = 32768;
        for (qsizetype pos = 0; pos < octets.size(); pos += kSegment) {
            const auto taille = static_cast<unsigned>(std::min(kSegment, octets.size() - pos));
            blob->putSegment(s, taille, octets.constData() + pos);
        }
        blob->close(s);
    });
    return id;
}

QByteArray litBlob(Connexion& c, Transaction& t, ISC_QUAD id)
{
    QByteArray octets;
    appel([&](ThrowStatusWrapper* s) {
        Firebird::IBlob* blob = c.attachementOuvert()->openBlob(s, t.interne(), &id, 0, nullptr);
        char tampon[32768];
        for (;;) {
            unsigned lus = 0;
            const int r = blob->getSegment(s, sizeof tampon, tampon, &lus);
            // RESULT_SEGMENT means that the segment is longer than the buffer: the bytes received
            // are good and the next call brings the rest. Other results end the reading, while
            // errors arrive as exceptions.
            if (r == IStatus::RESULT_OK || r == IStatus::RESULT_SEGMENT) {
                octets.append(tampon, lus);
            } else {
                break;
            }
        }
        blob->close(s);
    });
    return octets;
}

}  // namespace

Requete::Requete(Transaction& transaction) : m_transaction(transaction) {}

Requete::Requete(Transaction& transaction, const QString& sql) : m_transaction(transaction) { prepare(sql); }

Requete::~Requete() { libere(); }

// Brings the query back to its unprepared state, the cursor being closed before the statement it
// came from. Errors are swallowed, as the destructor comes through here too: if the server cannot
// free the statement, the handle is at least released.
void Requete::libere()
{
    ferme();
    if (m_metaEntree != nullptr) {
        m_metaEntree->release();
        m_metaEntree = nullptr;
    }
    if (m_metaSortie != nullptr) {
        m_metaSortie->release();
        m_metaSortie = nullptr;
    }
    if (m_instruction != nullptr) {
        try {
            appel([&](ThrowStatusWrapper* s) { m_instruction->free(s); });
        } catch (const ErreurBase&) {
            m_instruction->release();
        }
        m_instruction = nullptr;
    }
    m_champs.clear();
    m_parametres.clear();
    m_ligneValide = false;
}

// Named parameters are translated before the text reaches the server, and m_noms must keep one
// name for each parameter, in order, since parametre() uses a name's place as the parameter's
// index. Preparing starts the transaction if it has not begun. The two message buffers are sized
// from the metadata and last until the next prepare.
void Requete::prepare(const QString& sql)
{
    libere();
    m_sql = sql;
    const QByteArray texte = versWin1252(TraduitParametresNommes(sql, m_noms));
    appel([&](ThrowStatusWrapper* s) {
        m_instruction = m_transaction.connexion().attachementOuvert()->prepare(
            s, m_transaction.interne(), 0, texte.constData(), 3, Firebird::IStatement::PREPARE_PREFETCH_METADATA);
        m_typeInstruction = m_instruction->getType(s);
        m_metaEntree = m_instruction->getInputMetadata(s);
        m_metaSortie = m_instruction->getOutputMetadata(s);
        m_entree.assign(m_metaEntree->getMessageLength(s), 0);
        m_sortie.assign(m_metaSortie->getMessageLength(s), 0);
    });
    m_parametres = litMeta(m_metaEntree);
    m_champs = litMeta(m_metaSortie);
    // Every parameter starts as NULL until set.
    for (int i = 0; i < static_cast<int>(m_parametres.size()); ++i) {
        // The zeros of a new buffer would not do: a null indicator of 0 announces a value, and a
        // forgotten parameter would be sent as 0 or an empty text.
        ecritParametre(i, QVariant());
    }
}

// Tells a statement read through a cursor from one that returns at most one row of outputs, such
// as EXECUTE PROCEDURE.
bool Requete::estSelect() const
{
    return m_typeInstruction == isc_info_sql_stmt_select || m_typeInstruction == isc_info_sql_stmt_select_for_upd;
}

std::vector<InfoChamp> Requete::infoParametres() const { return m_parametres; }

bool Requete::aParametre(const QString& nom) const { return m_noms.contains(nom.toUpper()) || m_noms.contains(nom); }

// The search goes on after a match because a name can appear several times in the statement, each
// appearance being a parameter of its own to fill. An unknown name is an error, so that a
// misspelling does not silently leave a NULL.
void Requete::parametre(const QString& nom, const QVariant& valeur)
{
    bool trouve = false;
    for (int i = 0; i < m_noms.size(); ++i) {
        if (m_noms.at(i).compare(nom, Qt::CaseInsensitive) == 0) {
            ecritParametre(i, valeur);
            trouve = true;
        }
    }
    if (!trouve) {
        throw ErreurBase(0, 0, QStringLiteral("Paramètre inconnu : %1").arg(nom));
    }
}

void Requete::parametre(int index, const QVariant& valeur) { ecritParametre(index, valeur); }

// Writes one parameter in the input message at the offsets its metadata gives: the null indicator
// (-1 for NULL, 0 for a value), then the value in the column's own type. For a NULL the value's
// bytes are left as they are. The message keeps its contents between executions.
void Requete::ecritParametre(int index, const QVariant& valeur)
{
    if (index < 0 || index >= static_cast<int>(m_parametres.size())) {
        throw ErreurBase(0, 0, QStringLiteral("Paramètre %1 hors limites").arg(index));
    }
    const InfoChamp& info = m_parametres[static_cast<std::size_t>(index)];
    unsigned decalage = 0;
    unsigned decalageNul = 0;
    appel([&](ThrowStatusWrapper* s) {
        decalage = m_metaEntree->getOffset(s, static_cast<unsigned>(index));
        decalageNul = m_metaEntree->getNullOffset(s, static_cast<unsigned>(index));
    });
    unsigned char* p = m_entree.data() + decalage;
    const bool nul = valeur.isNull() || info.type == TypeSql::Null;
    ecrit<short>(m_entree.data() + decalageNul, nul ? -1 : 0);
    if (nul) {
        return;
    }
    // Integers are taken as such before trying a double, which is exact only up to 2^53. Text like
    // "12.5" is no integer and goes through the double, rounded to 13. With a scale, the value is
    // multiplied and then rounded, as 12.34 * 100 may fall just beside 1234.
    const auto entier = [&]() -> qint64 {
        if (info.echelle == 0) {
            bool ok = false;
            const qint64 n = valeur.toLongLong(&ok);
            return ok ? n : std::llround(valeur.toDouble());
        }
        return std::llround(valeur.toDouble() * echelleVers(info.echelle));
    };
    switch (info.type) {
        case TypeSql::Texte:
        case TypeSql::Variable: {
            // A QByteArray passes unchanged, for binary columns; anything else is converted to
            // Windows-1252. The length is therefore compared in bytes after conversion.
            const QByteArray octets =
                valeur.metaType().id() == QMetaType::QByteArray ? valeur.toByteArray() : versWin1252(valeur.toString());
            if (static_cast<unsigned>(octets.size()) > info.longueur) {
                throw ErreurBase(335544321, -802,
                                 QStringLiteral("Texte trop long pour le paramètre %1 (%2 > %3)")
                                     .arg(index)
                                     .arg(octets.size())
                                     .arg(info.longueur));
            }
            // A fixed-width column is filled with spaces up to its length. A variable one starts
            // with its length on two bytes, followed by the text, and what lies beyond is ignored.
            if (info.type == TypeSql::Texte) {
                std::memset(p, ' ', info.longueur);
                std::memcpy(p, octets.constData(), static_cast<std::size_t>(octets.size()));
            } else {
                ecrit<unsigned short>(p, static_cast<unsigned short>(octets.size()));
                std::memcpy(p + 2, octets.constData(), static_cast<std::size_t>(octets.size()));
            }
            break;
        }
        case TypeSql::Court:
            ecrit<short>(p, static_cast<short>(entier()));
            break;
        case TypeSql::Long:
            ecrit<int>(p, static_cast<int>(entier()));
            break;
        case TypeSql::Int64:
            ecrit<qint64>(p, entier());
            break;
        case TypeSql::Double:
        case TypeSql::DFlottant:
            ecrit<double>(p, valeur.toDouble());
            break;
        case TypeSql::Flottant:
            ecrit<float>(p, static_cast<float>(valeur.toDouble()));
            break;
        case TypeSql::Booleen:
            *p = valeur.toBool() ? 1 : 0;
            break;
        case TypeSql::Date:
        case TypeSql::Heure:
        case TypeSql::Horodatage: {
            const double jours = versJours(valeur);
            // floor() and not a truncation, so that the time stays positive before the origin:
            // -0.25 is day -1 plus 0.75, which is 29 December 1899 at 18:00. For 2.75, the day is
            // 2 + 15018 = 15020 and the time 648000000.
            const double entiers = std::floor(jours);
            auto heure = static_cast<ISC_TIME>(std::llround((jours - entiers) * kUnitesHeureParJour));
            auto date = static_cast<ISC_DATE>(static_cast<long long>(entiers) + kEcartOrigines);
            // A fraction just under 1 can round up to a full day, which is no valid time: it
            // becomes midnight of the next day.
            if (heure >= static_cast<ISC_TIME>(kUnitesHeureParJour)) {
                heure = 0;
                ++date;
            }
            if (info.type == TypeSql::Date) {
                ecrit<ISC_DATE>(p, date);
            } else if (info.type == TypeSql::Heure) {
                ecrit<ISC_TIME>(p, heure);
            } else {
                ecrit<ISC_DATE>(p, date);
                ecrit<ISC_TIME>(p + sizeof(ISC_DATE), heure);
            }
            break;
        }
        case TypeSql::Blob: {
            const QByteArray octets = (valeur.metaType().id() == QMetaType::QByteArray)
                                          ? valeur.toByteArray()
                                          : versWin1252(valeur.toString());
            // The blob is created as soon as the parameter is set, and the message receives only
            // its id. The statement must then be executed in the same transaction.
            ecrit<ISC_QUAD>(p, ecritBlob(m_transaction.connexion(), m_transaction, octets));
            break;
        }
        default:
            throw ErreurBase(0, 0, QStringLiteral("Type de paramètre non géré : %1").arg(static_cast<int>(info.type)));
    }
}

// Can be called again with other parameters without a new prepare; a cursor left open by the
// previous run is closed first.
void Requete::execute()
{
    if (m_instruction == nullptr) {
        throw ErreurBase(0, 0, QStringLiteral("Requête non préparée"));
    }
    ferme();
    appel([&](ThrowStatusWrapper* s) {
        if (estSelect()) {
            m_curseur =
                m_instruction->openCursor(s, m_transaction.interne(), m_metaEntree, m_entree.data(), m_metaSortie, 0);
        } else {
            // Without a cursor, the outputs land directly in m_sortie during the call. They count
            // as a row that suivant() has yet to present.
            const bool sorties = !m_champs.empty();
            m_instruction->execute(s, m_transaction.interne(), m_metaEntree, m_entree.data(),
                                   sorties ? m_metaSortie : nullptr, sorties ? m_sortie.data() : nullptr);
            m_ligneValide = sorties;
            m_ligneRendue = false;
        }
    });
}

// Moves to the next row and must be called before reading the first. Each fetch overwrites the
// same buffer, so the values of a row have to be taken before going on. After the last row the
// result is false and valeur() gives nulls.
bool Requete::suivant()
{
    if (m_curseur == nullptr) {
        // The outputs of an executed statement are its one row: shown once.
        const bool premiere = m_ligneValide && !m_ligneRendue;
        m_ligneRendue = true;
        return premiere;
    }
    m_ligneValide =
        appel([&](ThrowStatusWrapper* s) { return m_curseur->fetchNext(s, m_sortie.data()) == IStatus::RESULT_OK; });
    return m_ligneValide;
}

// Ends the reading but keeps the statement and its parameters, unlike libere(). The error of a
// close is swallowed and the handle released, as it happens when the connection is lost.
void Requete::ferme()
{
    if (m_curseur != nullptr) {
        Firebird::IResultSet* c = m_curseur;
        m_curseur = nullptr;
        try {
            appel([&](ThrowStatusWrapper* s) { c->close(s); });
        } catch (const ErreurBase&) {
            c->release();
        }
    }
    m_ligneValide = false;
}

// Compares with the aliases, without regard to case. When two columns bear the same name the first
// is returned, and the other can be reached by its index.
int Requete::indexChamp(const QString& nom) const
{
    for (std::size_t i = 0; i < m_champs.size(); ++i) {
        if (m_champs[i].nom.compare(nom, Qt::CaseInsensitive) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Without a current row every column counts as NULL, so that the stale contents of the buffer are
// not read. The index is not checked here; valeur() does that before calling.
bool Requete::estNul(int index) const
{
    if (!m_ligneValide) {
        return true;
    }
    unsigned decalageNul = 0;
    appel([&](ThrowStatusWrapper* s) { decalageNul = m_metaSortie->getNullOffset(s, static_cast<unsigned>(index)); });
    return lit<short>(m_sortie.data() + decalageNul) != 0;
}

QVariant Requete::valeur(const QString& nom) const
{
    const int i = indexChamp(nom);
    if (i < 0) {
        throw ErreurBase(0, 0, QStringLiteral("Champ inconnu : %1").arg(nom));
    }
    return valeur(i);
}

// A NULL comes back as an invalid QVariant, whereas a wrong index is an error.
QVariant Requete::valeur(int index) const
{
    if (index < 0 || index >= nbChamps()) {
        throw ErreurBase(0, 0, QStringLiteral("Champ %1 hors limites").arg(index));
    }
    if (estNul(index)) {
        return {};
    }
    return litChamp(index);
}

// Decodes one column of the current row, the reverse of ecritParametre(). The caller has already
// ruled out NULL and a wrong index. Integers with a scale come out as doubles: 1234 with a scale
// of -2 gives 12.34.
QVariant Requete::litChamp(int index) const
{
    const InfoChamp& info = m_champs[static_cast<std::size_t>(index)];
    unsigned decalage = 0;
    appel([&](ThrowStatusWrapper* s) { decalage = m_metaSortie->getOffset(s, static_cast<unsigned>(index)); });
    const unsigned char* p = m_sortie.data() + decalage;
    const auto entierEchelle = [&](qint64 n) -> QVariant {
        if (info.echelle == 0) {
            return n;
        }
        return static_cast<double>(n) / echelleVers(info.echelle);
    };
    switch (info.type) {
        case TypeSql::Texte: {
            const auto* c = reinterpret_cast<const char*>(p);
            if (info.jeuCaracteres == 1) {  // OCTETS
                return QByteArray(c, info.longueur);
            }
            // The whole width is converted, so a fixed-width text keeps the spaces that pad it.
            return depuisWin1252(c, info.longueur);
        }
        case TypeSql::Variable: {
            const auto n = lit<unsigned short>(p);
            const auto* c = reinterpret_cast<const char*>(p + 2);
            if (info.jeuCaracteres == 1) {
                return QByteArray(c, n);
            }
            return depuisWin1252(c, n);
        }
        case TypeSql::Court:
            return info.echelle == 0 ? QVariant(static_cast<int>(lit<short>(p))) : entierEchelle(lit<short>(p));
        case TypeSql::Long:
            return info.echelle == 0 ? QVariant(lit<int>(p)) : entierEchelle(lit<int>(p));
        case TypeSql::Int64:
            return entierEchelle(lit<qint64>(p));
        case TypeSql::Double:
        case TypeSql::DFlottant:
            return lit<double>(p);
        case TypeSql::Flottant:
            return static_cast<double>(lit<float>(p));
        case TypeSql::Booleen:
            return *p != 0;
        case TypeSql::Date:
            // Dates and times are returned as a number of days from our origin, not as QDate:
            // 15020 gives 2, for 1 January 1900. A time alone is a fraction of a day, and a
            // timestamp is the sum of both.
            return static_cast<double>(lit<ISC_DATE>(p) - kEcartOrigines);
        case TypeSql::Heure:
            return lit<ISC_TIME>(p) / kUnitesHeureParJour;
        case TypeSql::Horodatage:
            return static_cast<double>(lit<ISC_DATE>(p) - kEcartOrigines) +
                   lit<ISC_TIME>(p + sizeof(ISC_DATE)) / kUnitesHeureParJour;
        case TypeSql::Blob: {
            const QByteArray octets = litBlob(m_transaction.connexion(), m_transaction, lit<ISC_QUAD>(p));
            // Subtype 1 is a text blob; the others are returned as raw bytes.
            if (info.sousType == 1) {
                return depuisWin1252(octets);
            }
            return octets;
        }
        default:
            return {};
    }
}

// ---------------------------------------------------------------- Evenements

namespace {
// One event request per attachment: through a server, a second request queued
// on the same attachment beside a first one stopped the first from ever firing
// again once re-armed. The OO API's event block has no 15-name limit (that was
// the old isc_event_block's), so every name goes in one block.
constexpr int kNomsParBloc = 200;
}  // namespace

// Receives the library's notifications and passes their bytes on. The count of references starts
// at 1 for the Bloc that creates it, a share given up in annule(); the library holds its own for
// as long as it needs the object. The last release deletes it, on whichever thread it happens,
// hence the atomic counter.
class Rappel final : public Firebird::IEventCallbackImpl<Rappel, ThrowStatusWrapper> {
public:
    explicit Rappel(std::function<void(QByteArray)> action) : m_action(std::move(action)) {}
    void addRef() override { ++m_references; }
    int release() override
    {
        if (--m_references == 0) {
            delete this;
            return 0;
        }
        return 1;
    }
    void eventCallbackFunction(unsigned int longueur, const ISC_UCHAR* evenements) override
    {
        if (longueur > 0 && evenements != nullptr) {
            // The bytes are copied at once because the library's buffer is valid only during the
            // callback.
            m_action(QByteArray(reinterpret_cast<const char*>(evenements), static_cast<qsizetype>(longueur)));
        }
    }

private:
    std::function<void(QByteArray)> m_action;
    std::atomic<int> m_references{1};
};

// One event request and what it takes to renew it. The mutex guards vivant and evenements: the
// callback checks vivant from the library's thread, and annule() clears it to refuse notifications
// that arrive late.
struct EcouteurEvenements::Bloc {
    QStringList noms;
    QByteArray tampon;  // event parameter block with the counts last seen
    bool initialise = false;
    Firebird::IEvents* evenements = nullptr;
    Rappel* rappel = nullptr;
    std::mutex verrou;
    bool vivant = true;
};

namespace {

// Builds the event block: a version byte, then for each name its length on one byte, its
// characters and a four-byte count starting at zero. "AB" alone gives 1, 2, 'A', 'B' and four
// zeros. Names are cut at 255 characters, the most a length byte can state.
QByteArray construitTampon(const QStringList& noms)
{
    QByteArray t;
    t.append(static_cast<char>(1));  // EPB_version1
    for (const QString& nom : noms) {
        const QByteArray n = nom.toLatin1().left(255);
        t.append(static_cast<char>(n.size()));
        t.append(n);
        t.append(4, '\0');
    }
    return t;
}

// Extracts the counts from an event block, in the order of its names. For "AB" it starts at 1,
// reads a length of 2, finds the count at 4 and ends at 8. A block cut short yields the counts
// that are whole.
std::vector<quint32> compteurs(const QByteArray& tampon)
{
    std::vector<quint32> c;
    qsizetype i = 1;
    while (i < tampon.size()) {
        // Unsigned, since a name longer than 127 characters would otherwise give a negative length
        // and send the walk backwards.
        const auto n = static_cast<unsigned char>(tampon.at(i));
        i += 1 + n;
        if (i + 4 > tampon.size()) {
            break;
        }
        quint32 v = 0;
        std::memcpy(&v, tampon.constData() + i, 4);
        c.push_back(v);
        i += 4;
    }
    return c;
}

}  // namespace

EcouteurEvenements::EcouteurEvenements(QObject* parent) : QObject(parent) {}

EcouteurEvenements::~EcouteurEvenements() { annule(); }

// Replaces any previous registration. The connection is kept by pointer, so it must live until
// annule() or the next registration. An error while queuing a request goes to the caller.
void EcouteurEvenements::enregistre(Connexion& connexion, const QStringList& noms)
{
    annule();
    m_connexion = &connexion;
    for (qsizetype debut = 0; debut < noms.size(); debut += kNomsParBloc) {
        auto bloc = std::make_shared<Bloc>();
        bloc->noms = noms.mid(debut, kNomsParBloc);
        bloc->tampon = construitTampon(bloc->noms);
        // The callback holds the block weakly: the library may keep the callback for some time
        // after annule(), and this must not keep the block alive with it.
        std::weak_ptr<Bloc> faible = bloc;
        bloc->rappel = new Rappel([this, faible](QByteArray tampon) {
            // Called on a thread of the client library: hand over to our thread.
            const auto b = faible.lock();
            if (!b) {
                return;
            }
            const std::lock_guard<std::mutex> garde(b->verrou);
            // Checked under the lock, so once annule() has cleared the flag no new notification is
            // posted to an object that may be on its way to destruction.
            if (!b->vivant) {
                return;
            }
            QMetaObject::invokeMethod(
                this, [this, b, tampon] { recoit(b, tampon); }, Qt::QueuedConnection);
        });
        // The block is stored before it is armed, so that annule() still finds it and frees its
        // callback if queuing fails.
        m_blocs.push_back(bloc);
        arme(bloc);
    }
}

// True once each block has received its first answer, which sets the counts that later ones are
// compared with. Without any name registered, it is false.
bool EcouteurEvenements::pret() const
{
    return !m_blocs.empty() &&
           std::all_of(m_blocs.begin(), m_blocs.end(), [](const std::shared_ptr<Bloc>& b) { return b->initialise; });
}

// Queues a request that fires once, so recoit() has to renew it after each notification. The block
// sent holds the counts last seen: an event posted between two requests makes the counts differ
// and is reported by the next. A closed connection is passed over in silence.
void EcouteurEvenements::arme(const std::shared_ptr<Bloc>& bloc)
{
    if (m_connexion == nullptr || !m_connexion->estOuverte()) {
        return;
    }
    Firebird::IEvents* e = appel([&](ThrowStatusWrapper* s) {
        return m_connexion->attachementOuvert()->queEvents(
            s, bloc->rappel, static_cast<unsigned>(bloc->tampon.size()),
            reinterpret_cast<const unsigned char*>(bloc->tampon.constData()));
    });
    const std::lock_guard<std::mutex> garde(bloc->verrou);
    bloc->evenements = e;
}

// Runs on this object's thread, through its event loop. The request that has just fired is
// released, the new counts are stored and the next request is queued before any signal is emitted,
// so the slots run with the listening already renewed.
void EcouteurEvenements::recoit(const std::shared_ptr<Bloc>& bloc, const QByteArray& tampon)
{
    {
        const std::lock_guard<std::mutex> garde(bloc->verrou);
        // Tested again because annule() may have run after this call was posted.
        if (!bloc->vivant) {
            return;
        }
        if (bloc->evenements != nullptr) {
            bloc->evenements->release();
            bloc->evenements = nullptr;
        }
    }
    const std::vector<quint32> avant = compteurs(bloc->tampon);
    const std::vector<quint32> apres = compteurs(tampon);
    const bool premier = !bloc->initialise;
    bloc->initialise = true;
    bloc->tampon = tampon;
    try {
        arme(bloc);
    } catch (const ErreurBase&) {
        // The connection is gone; whoever reconnects registers again.
    }
    if (premier) {
        // The first answer only reports the counts as they stand.
        return;
    }
    for (std::size_t i = 0; i < apres.size() && i < avant.size() && i < static_cast<std::size_t>(bloc->noms.size());
         ++i) {
        // Counts only grow, and the difference is the number of times the event was posted since:
        // from 5 to 7, the signal carries 2. Several events may thus arrive as one signal.
        if (apres[i] > avant[i]) {
            Q_EMIT alerte(bloc->noms.at(static_cast<qsizetype>(i)), static_cast<int>(apres[i] - avant[i]));
        }
    }
}

// Stops the listening; calling it again does no harm, as the list is then empty. Calls to recoit()
// already posted hold their block and find vivant false.
void EcouteurEvenements::annule()
{
    for (const auto& bloc : m_blocs) {
        Firebird::IEvents* e = nullptr;
        {
            const std::lock_guard<std::mutex> garde(bloc->verrou);
            bloc->vivant = false;
            e = bloc->evenements;
            bloc->evenements = nullptr;
        }
        if (e != nullptr) {
            try {
                // Done outside the lock, because a callback under way needs that lock to finish.
                // If the cancel fails, as with a lost connection, the handle is released directly.
                appel([&](ThrowStatusWrapper* s) { e->cancel(s); });
            } catch (const ErreurBase&) {
                e->release();
            }
        }
        // Gives up the block's own share of the callback, after the request that used it has been
        // cancelled.
        bloc->rappel->release();
    }
    m_blocs.clear();
    m_connexion = nullptr;
}

// Reads a whole result into memory in a read-only transaction of its own, so it suits lists of
// modest size. Parameters are given by position; one too many is an error, and one missing stays
// NULL. No rows gives an empty list.
QList<QVariantList> LitLignes(Connexion& connexion, const QString& sql, const QVariantList& parametres)
{
    QList<QVariantList> lignes;
    Transaction t(connexion, Transaction::Acces::Lecture);
    Requete r(t, sql);
    for (int i = 0; i < parametres.size(); ++i) {
        r.parametre(i, parametres.at(i));
    }
    r.execute();
    while (r.suivant()) {
        QVariantList ligne;
        ligne.reserve(r.nbChamps());
        for (int i = 0; i < r.nbChamps(); ++i) {
            ligne << r.valeur(i);
        }
        lignes << std::move(ligne);
    }
    // The cursor and the statement are let go before the commit that ends their transaction. If an
    // error comes earlier, the destructors keep that order, as the query was declared after the
    // transaction.
    r.libere();
    t.valide();
    return lignes;
}

}  // namespace velt::db
