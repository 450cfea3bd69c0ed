#pragma once

#include <QString>

namespace velt::db {
class Connexion;
}

namespace velt::bench {

// Resident memory of this process, or of another one, in MB.
long residentMo(long pid = 0);
// The loopback address of the benchmark plant's i-th controller.
QString adresseAutomate(int i);
// Replaces the demo's controllers with `automates` controllers of 12 lines,
// each line running an order of its own: 100000 + controller x 12 + line - 1.
void plante(db::Connexion& connexion, int automates);

}  // namespace velt::bench
