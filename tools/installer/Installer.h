#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// Sets up a user's CALINDO_HOME: folders, root settings, databases, sounds and pictures, plug-in
// registrations, simulated devices. Every step is idempotent: it creates what is missing and never
// overwrites what exists (a database above all).
class Installer
{
public:
    struct Context
    {
        QString home;     // CALINDO_HOME
        QString dataDir;  // InstallDir, with trailing '/'
        QString shareDir; // read-only data shipped with the programs
        QStringList log;  // what the run did, one line per action
        QString error;    // why a step failed
    };
    using StepFn = std::function<bool(Context&)>;

    // Steps run in the order of their rank, then of registration.
    static void registerStep(int rank, const QString& name, StepFn fn);

    // Runs every step; false (with the step's error) on the first that fails.
    static bool run(Context& context);
    static Context defaultContext();
};

// Registers a step at static-initialisation time.
struct InstallerStepRegistration
{
    InstallerStepRegistration(int rank, const QString& name, Installer::StepFn fn)
    {
        Installer::registerStep(rank, name, std::move(fn));
    }
};
