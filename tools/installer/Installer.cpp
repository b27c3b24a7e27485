/*
 * Keeps one process-wide list of set-up steps and runs a sorted copy of it, lowest rank first,
 * with equal ranks in registration order. It stops at the first step that returns false.
 */
#include "tools/installer/Installer.h"

#include "platform/paths/Paths.h"

#include <QList>
#include <algorithm>

namespace {

struct Step
{
    int rank;
    // Registration index. It breaks ties between equal ranks.
    int order;
    QString name;
    Installer::StepFn fn;
};

QList<Step>& steps()
{
    // A function-local static, so step registrations made from other files' static initialisers
    // find the list already built.
    static QList<Step> all;
    return all;
}

} // namespace

void Installer::registerStep(int rank, const QString& name, StepFn fn)
{
    steps().append(Step{rank, int(steps().size()), name, std::move(fn)});
}

Installer::Context Installer::defaultContext()
{
    Context c;
    c.home = paths::home();
    c.dataDir = paths::dataDir();
    c.shareDir = paths::shareDir();
    return c;
}

bool Installer::run(Context& context)
{
    QList<Step> ordered = steps();
    std::stable_sort(ordered.begin(), ordered.end(), [](const Step& a, const Step& b) {
        return a.rank != b.rank ? a.rank < b.rank : a.order < b.order;
    });
    for (const Step& step : ordered) {
        if (!step.fn(context)) {
            // A step's own error is kept. Only a step that failed without one gets this message
            // naming it.
            if (context.error.isEmpty())
                context.error = QStringLiteral("step \"%1\" failed").arg(step.name);
            return false;
        }
    }
    return true;
}
