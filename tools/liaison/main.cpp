// A terminal's side of the link on the command line, for commissioning: connects,
// sends the given commands and prints everything the server answers or pushes.
#include "enregistrements.h"
#include "infoligne.h"
#include "messages.h"

#include "core/win1252.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>
#include <QtEndian>

#include <cstdio>

using namespace velt::liaison;

namespace {

QTextStream sortie(stdout);
// Columns of the latest REQ_ENTETE, kept between calls because a REQ_VALEUR row carries values
// that can only be decoded with them. The header therefore has to arrive before its rows.
QVector<ChampRequete> g_champs;

// Picks the decoder from the message name and writes readable text. A name it doesn't know is
// still printed, with its payload read as Windows-1252 text, so new server messages show up
// without a change here.
void affiche(const Message& m)
{
    const QByteArray& c = m.charge;
    if (m.nom == "INFO") {
        const InfoDemarrage i = InfoDemarrage::decode(c);
        sortie << "INFO société " << i.CodeSociete << " " << i.NomSociete << ", " << i.NbLignes << " lignes, "
               << i.NbAteliers << " ateliers\n";
    } else if (m.nom == "LST_ETAT") {
        const EtatPosteLien e = EtatPosteLien::decode(c);
        // The stream keeps its number base, so decimal is restored at once; without it the codes
        // and quantities printed afterwards would come out in hexadecimal.
        sortie << "LST_ETAT " << e.Code << " " << e.Libelle << " couleur " << Qt::hex << e.Couleur << Qt::dec << "\n";
    } else if (m.nom == "LST_ATELIER") {
        const AtelierLien a = AtelierLien::decode(c);
        sortie << "LST_ATELIER " << a.Code << " " << a.Libelle << " (" << a.NbPoste << " postes)\n";
    } else if (m.nom == "LST_POSTE") {
        velt::scenarios::TInfoLigneKTR l;
        l.deserialise(c);
        sortie << "LST_POSTE " << l.NPoste << " " << l.NomPoste << " atelier " << l.Atelier << " état " << l.EtatPoste
               << " OF " << l.NumeroOF << " qté " << l.QteProduite << " cycles " << l.NbCycle << "\n";
    } else if (m.nom == "REQ_ENTETE") {
        DecodeEntete(c, g_champs);
        QStringList noms;
        for (const ChampRequete& ch : g_champs) {
            noms.append(ch.nom);
        }
        sortie << "REQ_ENTETE " << noms.join(QStringLiteral(" | ")) << "\n";
    } else if (m.nom == "REQ_VALEUR") {
        QVariantList valeurs;
        DecodeLigne(c, g_champs, valeurs);
        QStringList textes;
        for (const QVariant& v : valeurs) {
            // A null is spelled out to tell it from an empty string, which would otherwise print
            // the same.
            textes.append(v.isNull() ? QStringLiteral("<null>") : v.toString());
        }
        sortie << "  " << textes.join(QStringLiteral(" | ")) << "\n";
    } else if (m.nom == "REQ_FIN") {
        // The row count is a 16-bit little-endian number; a payload under two bytes prints 0
        // rather than being read past its end.
        sortie << "REQ_FIN " << (c.size() >= 2 ? qFromLittleEndian<quint16>(c.constData()) : 0) << " lignes\n";
    } else if (m.nom == "REQ_CONST") {
        sortie << "REQ_CONST\n";
    } else if (m.nom == "MDP") {
        sortie << "MDP " << (c.isEmpty() ? 0 : static_cast<int>(c[0])) << "\n";
    } else {
        sortie << m.nom << (c.isEmpty() ? QString() : QStringLiteral(" ") + velt::depuisWin1252(c)) << "\n";
    }
    // Flushed after each message so that pushed messages appear as they arrive, even when the
    // output goes to a pipe.
    sortie.flush();
}

}  // namespace

// Handlers are connected before the socket, so the server's greeting isn't missed. Commands are
// written next, and the event loop then sends them and prints the answers. The exit code is 0
// after a normal end, 1 for unreadable data and 2 when the connection fails.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Client de la liaison des terminaux"));
    p.addHelpOption();
    p.addOptions({
        {"serveur", "Adresse du serveur.", "adresse", "127.0.0.1"},
        {"port", "Port de la liaison.", "port", "2002"},
        {"duree", "Secondes d'écoute après les commandes (0 : jusqu'à l'arrêt).", "s", "3"},
    });
    p.addPositionalArgument(QStringLiteral("commandes"),
                            QStringLiteral("Commandes à envoyer : INIT_ETATS, INIT_ATELIER, INIT=3, REQ=SELECT ..., "
                                           "GET_MDP=..., COUCOU, VERSION, MODIF_ETAT_POSTE=poste:of:etat, "
                                           "MODIF_REBUT=poste:quantite"));
    // Ends the program itself for the help option or an unknown option.
    p.process(application);

    QTcpSocket socket;
    Tampon tampon;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] {
        tampon.ajoute(socket.readAll());
        Message m;
        Statut s;
        // One read can hold several messages or part of one, so complete ones are taken until none
        // is left; an unfinished one waits in tampon for the next read. quit() doesn't break this
        // loop, so messages behind a DECONNEXION are still printed.
        while ((s = tampon.suivant(m)) == Statut::Complet) {
            affiche(m);
            if (m.nom == "DECONNEXION") {
                QCoreApplication::quit();
            }
        }
        if (s == Statut::Mauvais) {
            std::fprintf(stderr, "Données illisibles du serveur\n");
            QCoreApplication::exit(1);
        }
    });
    QObject::connect(&socket, &QTcpSocket::disconnected, &application, &QCoreApplication::quit);
    socket.connectToHost(p.value("serveur"), static_cast<quint16>(p.value("port").toUInt()));
    if (!socket.waitForConnected(5000)) {
        std::fprintf(stderr, "Connexion impossible : %s\n", qPrintable(socket.errorString()));
        return 2;
    }
    for (const QString& commande : p.positionalArguments()) {
        // Only the first equals sign separates: "REQ=SELECT x WHERE y=1" gives REQ and "SELECT x
        // WHERE y=1". Without one, egal is -1 and left(-1) returns the whole text as the name.
        const qsizetype egal = commande.indexOf(u'=');
        const QByteArray nom = commande.left(egal).toLatin1();
        const QString valeur = egal < 0 ? QString() : commande.mid(egal + 1);
        const QStringList nombres = valeur.split(u':');
        if (nom == "MODIF_ETAT_POSTE" || nom == "MODIF_REBUT" || nom == "MODIF_EMPREINTE") {
            // These commands carry 32-bit little-endian integers instead of text: "101:5" becomes
            // the eight bytes 65 00 00 00 05 00 00 00. A part that isn't a number is sent as 0.
            QByteArray enregistrement(4 * static_cast<int>(nombres.size()), '\0');
            for (int i = 0; i < nombres.size(); ++i) {
                qToLittleEndian<qint32>(nombres[i].toInt(), enregistrement.data() + 4 * i);
            }
            socket.write(MessageEnregistrement(nom, enregistrement));
        } else {
            socket.write(MessageTexte(nom, velt::versWin1252(valeur)));
        }
    }
    // The delay starts once the commands are queued. With 0, or text that isn't a number, no timer
    // is set and the program listens until the server closes the link or it is interrupted.
    if (const int duree = p.value("duree").toInt(); duree > 0) {
        QTimer::singleShot(duree * 1000, &application, &QCoreApplication::quit);
    }
    return application.exec();
}
