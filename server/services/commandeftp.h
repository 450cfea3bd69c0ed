#pragma once

// The control connection's commands of the file-transfer service, read from
// the bytes a client sent: one line at a time, "VERB parameter" and CRLF.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace velt::services {

enum class StatutLecture { Complete, Incomplete, Mauvaise };

struct CommandeFtp {
    QByteArray verbe;   // upper case, letters only, 3 or 4 of them
    QString parametre;  // the rest of the line, spaces at its start removed
};

struct LectureFtp {
    StatutLecture statut = StatutLecture::Incomplete;
    qsizetype consomme = 0;  // bytes of the input this reading took (the line and its end)
    CommandeFtp commande;
};

// Longest line a client may send before its end (RFC 959 clients stay far below).
constexpr qsizetype kLigneFtpMax = 1024;

// One command from the start of `octets`. Incomplete: no line end yet (nothing
// consumed). Bad: a line that is too long, holds a NUL or another control
// character, or does not start with a verb; the bad line is consumed when its
// end was seen, so the session can answer and go on, else the session ends.
LectureFtp LitCommandeFtp(QByteArrayView octets);

// A transfer's file name as the working folder holds it: the name without any
// path ("../x", "/etc/passwd", "C:\x" give "x", "passwd", "x"), or empty when
// nothing usable is left ("..", ".", a name with a control character).
QString NomFichierFtp(const QString& parametre);

}  // namespace velt::services
