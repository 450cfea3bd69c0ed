/*
 * Carries the terminal's dialogue with the server over one socket. Received bytes go through
 * recoit into m_tampon, which cuts them into messages; traite then updates the stored lists, or
 * the query in progress, and emits signals. requete looks synchronous but runs the event loop
 * while it waits, so other slots, including those of this object, can run before it returns. The
 * timer started by Connecte drives tick, which restores a lost link. Nothing is locked, so
 * everything must run on the object's own thread.
 */
#include "socketinterface.h"

#include "core/win1252.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHostInfo>
#include <QtEndian>

namespace velt::terminal {

// Letter case is ignored and the first of several equal names wins. The -1 for an absent field
// must be tested before it is used as an index.
int ResultatRequete::indexChamp(const QString& nom) const
{
    for (int i = 0; i < champs.size(); ++i) {
        if (champs[i].nom.compare(nom, Qt::CaseInsensitive) == 0) {
            return i;
        }
    }
    return -1;
}

TCustomSocketInterface::TCustomSocketInterface(QObject* parent) : QObject(parent)
{
    connect(&m_socket, &QTcpSocket::readyRead, this, &TCustomSocketInterface::recoit);
    connect(&m_socket, &QTcpSocket::disconnected, this, &TCustomSocketInterface::OnSessionClosed);
    connect(&m_timer, &QTimer::timeout, this, &TCustomSocketInterface::tick);
}

TCustomSocketInterface::~TCustomSocketInterface() { m_socket.abort(); }

void TCustomSocketInterface::setPort(int port)
{
    if (connecte()) {
        throw ErreurInterface(QStringLiteral("Impossible de modifier le port si le socket est connecté"));
    }
    m_port = port;
}

void TCustomSocketInterface::setAdresse(const QString& adresse)
{
    if (connecte()) {
        throw ErreurInterface(QStringLiteral("Impossible de modifier l'adresse si le socket est connecté"));
    }
    m_adresse = adresse;
    // Text containing a dot is kept as it is and left for connectToHost to resolve. Other names
    // are looked up here, and fromName blocks until the lookup ends.
    if (!adresse.contains(u'.') && !adresse.isEmpty()) {
        // A host name: its IPv4 address in dotted form (the name kept when it cannot be resolved).
        for (const QHostAddress& a : QHostInfo::fromName(adresse).addresses()) {
            if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                m_adresse = a.toString();
                break;
            }
        }
    }
}

int TCustomSocketInterface::Connecte()
{
    m_socket.abort();
    // A fresh buffer keeps half a message from the previous connection from being joined to the
    // first bytes of the new one.
    m_tampon = liaison::Tampon();
    m_socket.connectToHost(m_adresse, static_cast<quint16>(m_port));
    QElapsedTimer chrono;
    chrono.start();
    while (m_socket.state() == QAbstractSocket::HostLookupState ||
           m_socket.state() == QAbstractSocket::ConnectingState) {
        if (QCoreApplication::closingDown() || chrono.elapsed() > 10000) {
            m_socket.abort();
            break;
        }
        // Events are handled during the wait so that the windows stay alive. Slots can therefore
        // run, and even call this object, before Connecte returns.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        m_socket.waitForConnected(20);
    }
    // Qt numbers its socket errors from 0 (connection refused), so one is added to keep 0 for
    // success. The unknown error is -1 and would become 0 that way, so it is passed on unchanged.
    const int erreur =
        connecte() ? 0 : (m_socket.error() == QAbstractSocket::UnknownSocketError ? -1 : m_socket.error() + 1);
    if (erreur == 0) {
        m_activite = true;
        // Silence is counted from the connection, not from the last message of an earlier session.
        m_tickActivite = m_horloge->tick();
    }
    m_compteurTimer = 0;
    // The watch starts even after a failure, so a server absent at the first attempt is tried
    // again by tick.
    m_timer.start(IntervalleTimer);
    Q_EMIT OnSessionConnected(erreur);
    return erreur;
}

void TCustomSocketInterface::Deconnecte()
{
    // The watch stops with the link, otherwise tick would connect again after a deliberate
    // disconnection.
    m_timer.stop();
    m_compteurTimer = 0;
    m_socket.abort();
}

void TCustomSocketInterface::envoieTexte(const QByteArray& nom, const QByteArray& valeur)
{
    // Without a link the message is dropped with a beep and no error. A caller that needs to know
    // must check connecte() first.
    if (!connecte()) {
        if (bip) {
            bip();
        }
        return;
    }
    m_socket.write(liaison::MessageTexte(nom, valeur));
}

void TCustomSocketInterface::envoieEnregistrement(const QByteArray& nom, const QByteArray& octets)
{
    if (!connecte()) {
        if (bip) {
            bip();
        }
        return;
    }
    m_socket.write(liaison::MessageEnregistrement(nom, octets));
}

void TCustomSocketInterface::recoit()
{
    m_tampon.ajoute(m_socket.readAll());
    liaison::Message message;
    liaison::Statut statut;
    // One read may bring several messages or only part of one. The loop handles the complete ones,
    // and the rest waits in m_tampon for the next bytes.
    while ((statut = m_tampon.suivant(message)) == liaison::Statut::Complet) {
        traite(message);
    }
    if (statut == liaison::Statut::Mauvais) {
        // Not the server's language: the connection is dropped and made again by the watch.
        m_socket.abort();
    }
}

void TCustomSocketInterface::traite(const liaison::Message& m)
{
    m_activite = true;
    m_tickActivite = m_horloge->tick();
    DerniereLgAttendu = static_cast<int>(m.nom.size() + m.charge.size() + 1);
    const QByteArray& c = m.charge;
    if (m.nom == "INFO") {
        m_infos = liaison::InfoDemarrage::decode(c);
        CodeSociete = m_infos.CodeSociete;
        Q_EMIT OnInfosDemarrage(m_infos);
    } else if (m.nom == "LST_ETAT") {
        const liaison::EtatPosteLien e = liaison::EtatPosteLien::decode(c);
        // A code already known is ignored, so a list sent twice adds no duplicates and the first
        // record received is kept.
        if (std::none_of(m_etats.begin(), m_etats.end(), [&](const auto& x) { return x.Code == e.Code; })) {
            m_etats.append(e);
        }
    } else if (m.nom == "LST_ATELIER") {
        const liaison::AtelierLien a = liaison::AtelierLien::decode(c);
        if (std::none_of(m_ateliers.begin(), m_ateliers.end(), [&](const auto& x) { return x.Code == a.Code; })) {
            m_ateliers.append(a);
        }
    } else if (m.nom == "LST_POSTE") {
        // The record starts with two little-endian 32-bit integers, workshop then machine. Under 8
        // bytes the machine number becomes -1 and the message is ignored.
        const int poste = c.size() >= 8 ? qFromLittleEndian<qint32>(c.constData() + 4) : -1;
        const int atelier = c.size() >= 4 ? qFromLittleEndian<qint32>(c.constData()) : 0;
        // The filter runs before the map is touched, so a refused line leaves no empty entry
        // behind.
        if (poste >= 0 && accepteLigne(atelier, c)) {
            auto& l = m_lignes[poste];
            const bool nouvelle = !l;
            if (nouvelle) {
                l = std::make_unique<scenarios::TInfoLigneKTR>();
            }
            // An existing record is refilled in place and entries are not removed, so pointers
            // handed out by OnLigne or ligne() last as long as this object. Their contents change
            // with each new message for that machine.
            l->deserialise(c);
            Q_EMIT OnLigne(l.get(), nouvelle);
        }
    } else if (m.nom == "REQ_CONST") {
        m_constantes = liaison::Constantes::decode(c);
        Q_EMIT OnConstantes();
    } else if (m.nom == "SAUVE") {
        m_sauvegarde = !c.isEmpty() && c[0] == 'O';
        Q_EMIT OnSauvegarde(m_sauvegarde);
    } else if (m.nom == "REQ_ENTETE") {
        // The wait starts afresh with the header and again with each row: kAttenteMs limits the
        // silence between two parts, not the length of the whole query.
        m_debutAttente.start();
        if (m_resultat != nullptr && !liaison::DecodeEntete(c, m_resultat->champs)) {
            m_reponse = 2;
            DerniereErreur = QStringLiteral("En-tête de requête illisible");
        }
    } else if (m.nom == "REQ_VALEUR") {
        m_debutAttente.start();
        QVariantList valeurs;
        // A row is decoded with the fields from the header, which must therefore come first. A
        // null m_resultat means no query is waiting, and the row is dropped.
        if (m_resultat != nullptr && liaison::DecodeLigne(c, m_resultat->champs, valeurs)) {
            m_resultat->lignes.append(valeurs);
        }
    } else if (m.nom == "REQ_FIN") {
        m_reponse = 1;
    } else if (m.nom == "REQ_ERREUR") {
        DerniereErreur = depuisWin1252(c);
        m_reponse = 2;
    } else if (m.nom == "MDP") {
        m_reponse = !c.isEmpty() && c[0] == 1 ? 1 : 2;
    } else if (m.nom == "RESULT_SCEN_OK" || m.nom == "RESULT_SCEN_NOK") {
        Q_EMIT OnResultatScenario(m.nom == "RESULT_SCEN_OK", depuisWin1252(c));
    } else if (m.nom == "DECONNEXION") {
        Q_EMIT OnCommandeDeconnexion();
    }
    // Sent for every message, known or not, and after the specific handling, so listeners find the
    // stored state already updated.
    Q_EMIT OnProcessCommand(m.nom, c);
}

// The caller must set m_reponse to 0 before sending. False covers both a refusal (2) and a timeout
// (still 0), which requete tells apart afterwards; a lost link throws instead. The progress
// callback gets 0 at the start and 1 at the end, even when the link was cut.
bool TCustomSocketInterface::attendReponse(const std::function<void(int)>& progression)
{
    if (!connecte()) {
        throw ErreurInterface(QStringLiteral("Interface non connectée au serveur ") + NomServeur);
    }
    if (progression) {
        progression(0);
    }
    m_debutAttente.start();
    bool coupe = false;
    while (m_reponse == 0 && m_debutAttente.elapsed() < kAttenteMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (!connecte()) {
            coupe = true;
            break;
        }
        // The answer may have arrived while events were being handled; testing again avoids a
        // needless wait.
        if (m_reponse == 0) {
            m_socket.waitForReadyRead(10);
        }
    }
    if (progression) {
        progression(1);
    }
    if (coupe) {
        throw ErreurInterface(QStringLiteral("Interface non connectée au serveur ") + NomServeur);
    }
    return m_reponse == 1;
}

ResultatRequete TCustomSocketInterface::requete(const QString& sql, const std::function<void(int)>& progression)
{
    if (!connecte()) {
        throw ErreurInterface(QStringLiteral("Interface non connectée au serveur ") + NomServeur);
    }
    ResultatRequete resultat;
    // traite fills this local object through the pointer, so the pointer must be cleared on every
    // way out, or a late row would be written to a dead object. There is one slot for one query:
    // as the wait runs events, a slot must not call requete meanwhile.
    m_resultat = &resultat;
    m_reponse = 0;
    DerniereErreur.clear();
    envoieTexte("REQ", versWin1252(sql));
    bool ok = false;
    try {
        // This can throw when the link drops or from the progress callback, hence the clean-up
        // before the exception goes on.
        ok = attendReponse(progression);
    } catch (...) {
        m_resultat = nullptr;
        throw;
    }
    m_resultat = nullptr;
    if (!ok && m_reponse == 2) {
        throw ErreurInterface(QStringLiteral("Erreur dans la requête :\n\r") + DerniereErreur);
    }
    if (!ok) {
        throw ErreurInterface(QStringLiteral("Pas de réponse du serveur ") + NomServeur);
    }
    return resultat;
}

void TCustomSocketInterface::tick()
{
    // Connecte handles events, so the timer may fire again inside this function. The flag discards
    // such nested ticks.
    if (m_dansTimer) {
        return;
    }
    m_dansTimer = true;
    ++m_compteurTimer;
    // One attempt every 11 ticks, about 11 seconds at the default interval. An attempt under way
    // is left alone, because Connecte would begin by aborting it. Connecte also resets the
    // counter, so the next attempt counts from there.
    if (m_compteurTimer % 11 == 0 && !connecte() && m_socket.state() != QAbstractSocket::ConnectingState) {
        if (bip) {
            bip();
        }
        // The server came back: the terminal connects again and says so.
        if (Connecte() == 0) {
            envoieTexte("COUCOU");
        }
    }
    Q_EMIT OnTimer();
    m_dansTimer = false;
}

QString TCustomSocketInterface::LibelleEtat(int code) const
{
    for (const auto& e : m_etats) {
        if (e.Code == code) {
            return e.Libelle;
        }
    }
    // An unknown state still gives a readable text with its code, while CouleurEtat falls back to
    // 0.
    return QStringLiteral("Etat inconnu(%1)").arg(code);
}

int TCustomSocketInterface::CouleurEtat(int code) const
{
    for (const auto& e : m_etats) {
        if (e.Code == code) {
            return e.Couleur;
        }
    }
    return 0;
}

int TCustomSocketInterface::NbLignesAtelier(int code) const
{
    int n = 0;
    for (const auto& a : m_ateliers) {
        // The code -1 adds up all workshops; one that is not in the list gives 0.
        if (code == -1 || a.Code == code) {
            n += a.NbPoste;
        }
    }
    return n;
}

scenarios::TInfoLigneKTR* TCustomSocketInterface::ligne(int poste) const
{
    // Uses find and not [], which would insert an empty entry for an unknown machine. The result
    // may be null and remains owned by the map.
    const auto it = m_lignes.find(poste);
    return it != m_lignes.end() ? it->second.get() : nullptr;
}

}  // namespace velt::terminal
