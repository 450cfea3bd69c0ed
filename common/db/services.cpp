/*
 * Drives the server's service manager: each maintenance action fills a parameter block and hands
 * it to lance, which attaches if needed, starts the action, passes its output on line by line and
 * waits for it to finish. The attachment in m_service is kept from one action to the next, until
 * detache or the destructor. The constructor splits the location into a server part and a file
 * path, and the actions name files by path alone, since the server side opens them. After arrete,
 * the caller has to call remetEnLigne itself.
 */
#include "services.h"

#include "appelfb.h"

#include <QFile>
#include <QThread>

#include <array>

#include <firebird/Interface.h>
#include <ibase.h>

namespace velt::db {

namespace {

// "host:path", "host/port:path", or a local file ("C:\..." or "/...").
void Decoupe(const QString& emplacement, QString& prefixe, QString& fichier)
{
    // The first colon decides. "srv:/db/a.fdb" has it at 3 and gives "srv:" and "/db/a.fdb";
    // "C:\a.fdb" has it at 1, after a drive letter, and "/db/a.fdb" has none (-1), so both stay
    // whole with an empty prefix. A host name therefore needs at least two characters.
    const qsizetype deuxPoints = emplacement.indexOf(QLatin1Char(':'));
    if (deuxPoints <= 1) {
        prefixe.clear();
        fichier = emplacement;
        return;
    }
    prefixe = emplacement.left(deuxPoints + 1);
    fichier = emplacement.mid(deuxPoints + 1);
}

}  // namespace

ServicesBase::ServicesBase(const QString& emplacement, QString utilisateur, QString motDePasse)
    : m_utilisateur(std::move(utilisateur)), m_motDePasse(std::move(motDePasse))
{
    Decoupe(emplacement, m_prefixe, m_fichier);
    m_gestionnaire = m_prefixe + QStringLiteral("service_mgr");
}

ServicesBase::~ServicesBase()
{
    try {
        detache();
    } catch (const ErreurBase&) {
        // A service already gone needs no detaching.
    }
}

QString ServicesBase::emplacementDe(const QString& fichier) const { return m_prefixe + fichier; }

void ServicesBase::attache()
{
    if (m_service != nullptr) {
        return;
    }
    m_service = appel([&](Firebird::ThrowStatusWrapper* s) {
        auto* spb = maitre()->getUtilInterface()->getXpbBuilder(s, Firebird::IXpbBuilder::SPB_ATTACH, nullptr, 0);
        spb->insertString(s, isc_spb_user_name, m_utilisateur.toLocal8Bit().constData());
        if (!m_motDePasse.isEmpty()) {
            spb->insertString(s, isc_spb_password, m_motDePasse.toLocal8Bit().constData());
        }
        auto* fournisseur = maitre()->getDispatcher();
        Firebird::IService* service = nullptr;
        try {
            service = fournisseur->attachServiceManager(s, m_gestionnaire.toLocal8Bit().constData(),
                                                        spb->getBufferLength(s), spb->getBuffer(s));
        } catch (...) {
            // attachServiceManager reports a failure by throwing, so the builder and the provider
            // are released here as well as on the normal path.
            spb->dispose();
            fournisseur->release();
            throw;
        }
        spb->dispose();
        fournisseur->release();
        return service;
    });
}

void ServicesBase::detache()
{
    if (m_service == nullptr) {
        return;
    }
    Firebird::IService* s = m_service;
    // Cleared before the call: if detach throws, the destructor does not try the same service
    // again.
    m_service = nullptr;
    appel([&](Firebird::ThrowStatusWrapper* st) { s->detach(st); });
}

void ServicesBase::lance(const std::function<void(Firebird::IXpbBuilder*)>& parametres, const Ligne& ligne)
{
    attache();
    appel([&](Firebird::ThrowStatusWrapper* s) {
        auto* spb = maitre()->getUtilInterface()->getXpbBuilder(s, Firebird::IXpbBuilder::SPB_START, nullptr, 0);
        try {
            parametres(spb);
            m_service->start(s, spb->getBufferLength(s), spb->getBuffer(s));
        } catch (...) {
            spb->dispose();
            throw;
        }
        spb->dispose();
    });
    // The service's output, line by line, until it says it has no more.
    const unsigned char demande[] = {isc_info_svc_line};
    std::vector<unsigned char> tampon(32768);
    for (bool fini = false; !fini;) {
        appel([&](Firebird::ThrowStatusWrapper* s) {
            m_service->query(s, 0, nullptr, sizeof(demande), demande, static_cast<unsigned>(tampon.size()),
                             tampon.data());
        });
        // A reply without text leaves fini true and ends the loop; a line with text asks for
        // another query.
        fini = true;
        for (std::size_t i = 0; i < tampon.size() && tampon[i] != isc_info_end;) {
            if (tampon[i] != isc_info_svc_line || i + 3 > tampon.size()) {
                break;
            }
            // The length takes two bytes, low byte first: 0x2C 0x01 is 44 + 256 = 300. The text
            // then fills the 300 bytes after the tag and length, and the next entry starts at i +
            // 303.
            const std::size_t n = tampon[i + 1] | (static_cast<std::size_t>(tampon[i + 2]) << 8);
            if (i + 3 + n > tampon.size()) {
                break;
            }
            if (n > 0) {
                fini = false;
                if (ligne) {
                    ligne(QString::fromLocal8Bit(reinterpret_cast<const char*>(tampon.data() + i + 3),
                                                 static_cast<qsizetype>(n)));
                }
            }
            i += 3 + n;
        }
    }
    // Its output ended, the service may still be closing its work (an action
    // without output ends at once): the next action waits until it has.
    const unsigned char enCours[] = {isc_info_svc_running};
    // At most 500 turns of 20 ms, about ten seconds of pauses, after which lance returns without
    // an error.
    for (int essai = 0; essai < 500; ++essai) {
        std::array<unsigned char, 16> reponse{};
        appel([&](Firebird::ThrowStatusWrapper* s) {
            m_service->query(s, 0, nullptr, sizeof(enCours), enCours, static_cast<unsigned>(reponse.size()),
                             reponse.data());
        });
        // The tag is followed by a four-byte integer, low byte first; zero, or a reply with
        // another tag, counts as finished.
        const bool actif = reponse[0] == isc_info_svc_running &&
                           (reponse[1] | reponse[2] << 8 | reponse[3] << 16 | reponse[4] << 24) != 0;
        if (!actif) {
            return;
        }
        QThread::msleep(20);
    }
}

void ServicesBase::sauvegarde(const QString& fichierSauvegarde, bool sansRamasseMiettes, const Ligne& ligne)
{
    lance(
        [&](Firebird::IXpbBuilder* spb) {
            Statut st;
            spb->insertTag(&st, isc_action_svc_backup);
            spb->insertString(&st, isc_spb_dbname, m_fichier.toLocal8Bit().constData());
            spb->insertString(&st, isc_spb_bkp_file, fichierSauvegarde.toLocal8Bit().constData());
            if (sansRamasseMiettes) {
                spb->insertInt(&st, isc_spb_options, isc_spb_bkp_no_garbage_collect);
            }
            // Without the verbose tag the backup reports no progress, and ligne would have nothing
            // to receive.
            spb->insertTag(&st, isc_spb_verbose);
        },
        ligne);
}

void ServicesBase::restaure(const QString& fichierSauvegarde, const QString& nouveauFichier, const Ligne& ligne)
{
    lance(
        [&](Firebird::IXpbBuilder* spb) {
            Statut st;
            spb->insertTag(&st, isc_action_svc_restore);
            spb->insertString(&st, isc_spb_bkp_file, fichierSauvegarde.toLocal8Bit().constData());
            spb->insertString(&st, isc_spb_dbname, nouveauFichier.toLocal8Bit().constData());
            // Both flags share one integer. isc_spb_res_create makes the restore fail when the
            // file exists, where the replace flag would overwrite it; isc_spb_res_use_all_space
            // fills the pages, with no reserve left for later record versions.
            spb->insertInt(&st, isc_spb_options, isc_spb_res_create | isc_spb_res_use_all_space);
            spb->insertTag(&st, isc_spb_verbose);
        },
        ligne);
}

QStringList ServicesBase::statistiquesEntete()
{
    QStringList lignes;
    lance(
        [&](Firebird::IXpbBuilder* spb) {
            Statut st;
            spb->insertTag(&st, isc_action_svc_db_stats);
            spb->insertString(&st, isc_spb_dbname, m_fichier.toLocal8Bit().constData());
            // Asks for the header page alone, so the cost does not grow with the size of the
            // database.
            spb->insertInt(&st, isc_spb_options, isc_spb_sts_hdr_pages);
        },
        [&](const QString& l) { lignes << l; });
    return lignes;
}

void ServicesBase::balaie(const Ligne& ligne)
{
    lance(
        [&](Firebird::IXpbBuilder* spb) {
            Statut st;
            spb->insertTag(&st, isc_action_svc_repair);
            spb->insertString(&st, isc_spb_dbname, m_fichier.toLocal8Bit().constData());
            // Sweeping is an option of the repair action; given alone, it clears out old record
            // versions and mends nothing.
            spb->insertInt(&st, isc_spb_options, isc_spb_rpr_sweep_db);
        },
        ligne);
}

void ServicesBase::arrete(int secondes, bool force)
{
    lance(
        [&](Firebird::IXpbBuilder* spb) {
            Statut st;
            spb->insertTag(&st, isc_action_svc_properties);
            spb->insertString(&st, isc_spb_dbname, m_fichier.toLocal8Bit().constData());
            // Single: the administrator (this run's backup) may still attach, nobody else.
            const unsigned char mode = isc_spb_prp_sm_single;
            spb->insertBytes(&st, isc_spb_prp_shutdown_mode, &mode, 1);
            // Both choices wait up to secondes for the other attachments to leave. Force then cuts
            // those left, while the other gives up with an error if some remain.
            spb->insertInt(&st, force ? isc_spb_prp_force_shutdown : isc_spb_prp_attachments_shutdown, secondes);
        },
        {});
}

void ServicesBase::remetEnLigne()
{
    lance(
        [&](Firebird::IXpbBuilder* spb) {
            Statut st;
            spb->insertTag(&st, isc_action_svc_properties);
            spb->insertString(&st, isc_spb_dbname, m_fichier.toLocal8Bit().constData());
            // Lifts the single mode set by arrete. A caller must reach this on its error paths
            // too, or the database stays closed to ordinary users.
            const unsigned char mode = isc_spb_prp_sm_normal;
            spb->insertBytes(&st, isc_spb_prp_online_mode, &mode, 1);
        },
        {});
}

}  // namespace velt::db
