// Replays files (or every file of the folders given) through a fuzz target's
// entry point, for builds without libFuzzer.
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <cstdio>

// Defined by the fuzz target linked with this program; C linkage keeps the name libFuzzer itself
// would call.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv)
{
    int n = 0;
    const auto rejoue = [&n](const QString& chemin) {
        QFile f(chemin);
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray octets = f.readAll();
            // The target gets a pointer into octets, valid only during this call. Its result is
            // ignored, so a failure shows only if it ends the process.
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(octets.constData()),
                                   static_cast<std::size_t>(octets.size()));
            ++n;
        }
    };
    for (int i = 1; i < argc; ++i) {
        const QString chemin = QString::fromLocal8Bit(argv[i]);
        if (QFileInfo(chemin).isDir()) {
            for (QDirIterator it(chemin, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
                rejoue(it.next());
            }
        } else {
            rejoue(chemin);
        }
    }
    std::printf("%d input(s) replayed\n", n);
    // Replaying nothing is an error, so a wrong path or an empty folder cannot pass for a success.
    return n > 0 ? 0 : 1;
}
