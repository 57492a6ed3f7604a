/*
 * Turns the outcome of a run, or of the checks before one, into the German text the window shows.
 * UpdateWidget puts the status sentences into its status label and the text from failedRunResult
 * into a heading. The functions keep no state and log nothing, so they can be called in any order.
 */
#include <QuendixUpdater/app/failure_status.h>

namespace quendix {

namespace {

// What happened, and on a line of its own (so that the path never breaks) what to do and
// where the details are.
QString twoLines(const char* first, const char* second)
{
    // The literals hold umlauts and dashes, so they must be compiled as UTF-8 for this decoding to
    // give the right characters.
    return QString::fromUtf8(first) + u'\n' + QString::fromUtf8(second);
}

}  // namespace

QString failureStatus(Updater::RunFailure failure)
{
    using F = Updater::RunFailure;
    // There is no default label, so a compiler can warn when a new RunFailure value is not handled
    // here.
    switch (failure) {
    case F::QuendixRunning:
        return twoLines("Quendix läuft noch, Installation unverändert.",
                        "Bitte Quendix schließen und erneut versuchen.");
    case F::FileInUse:
        return twoLines("Eine Datei von Quendix ist noch geöffnet –",
                        "bitte Quendix schließen und erneut versuchen.");
    case F::AnotherUpdateRunning:
        return QStringLiteral(
            "Ein anderes Update läuft gerade – bitte warten und erneut versuchen.");
    case F::LastUpdateUnfinished:
        return twoLines("Das letzte Update konnte nicht abgeschlossen werden.",
                        "Bitte den Administrator rufen – Details in logs/error.log.");
    case F::DownloadFailed:
        return twoLines("Download fehlgeschlagen, Installation unverändert.",
                        "Bitte später erneut versuchen – Details in logs/error.log.");
    case F::SignatureRefused:
        return twoLines("Update nicht gültig signiert, Installation unverändert.",
                        "Bitte den Administrator rufen – Details in logs/error.log.");
    case F::NotNewer:
        return twoLines("Der Updateserver bietet keine neuere Version an.",
                        "Installation unverändert – Details in logs/error.log.");
    case F::CannotWrite:
        return twoLines("Dateien nicht schreibbar (Speicherplatz? Rechte?).",
                        "Installation unverändert – Details in logs/error.log.");
    case F::StagedFileChanged:
        return twoLines("Updatedatei entfernt (Virenscanner?), Installation unverändert.",
                        "Bitte erneut versuchen – Details in logs/error.log.");
    // Unlike most of the others, this text does not call the installation unchanged, and the
    // window keeps its update button disabled, since a new start has to complete the update.
    case F::CommitUnfinished:
        return twoLines("Update nicht abgeschlossen – bitte den Updater neu starten.",
                        "Details in logs/error.log.");
    case F::Stopped: return QStringLiteral("Update abgebrochen, Installation unverändert.");
    // These values have no sentence of their own and leave the switch for the general one below.
    case F::None:
    case F::ReleaseFaulty:
    case F::Unexpected: break;
    }
    return twoLines("Update nicht installiert, Installation unverändert –",
                    "Details in logs/error.log.");
}

// Names only the remedy, because the window's heading already says that the server cannot be
// reached.
QString serverUnreachableStatus()
{
    return twoLines("Bitte Netzwerk prüfen und später erneut versuchen.",
                    "Details in logs/error.log.");
}

// Shares the sentence of a run that failed for the same reason, so both places always read alike.
QString updateUnfinishedStatus()
{
    return failureStatus(Updater::RunFailure::LastUpdateUnfinished);
}

QString notAnInstallationStatus()
{
    return QStringLiteral("Bitte im Ordner der Quendix-Installation starten.");
}

QString failedRunResult(int count)
{
    QString result = QStringLiteral("Fehlerhaftes Update: Es gab %1 Fehler").arg(count);
    // The suffix follows the finished sentence: 1000 gives "Es gab 1000 Fehler (Fehlercode)",
    // while 3 ends at "Fehler".
    if (RunResult::countCarriesEndedStep(count))
        result += QStringLiteral(" (Fehlercode)");
    return result;
}

}  // namespace quendix
