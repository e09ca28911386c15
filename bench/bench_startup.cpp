// Start-up time on a demo installation: from start to the company chooser
// (file copy, menus, system connections, the chooser with its tree) and the
// company choice (the preference fix, every company and year file opened,
// header texts, the login window).
#include "admin/Demo.h"
#include "core/Context.h"
#include "core/MDIInv.h"
#include "core/frmLoginInv.h"
#include "core/frmSelAccInv.h"
#include "platform/ui/MsgBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>

namespace {

// Takes its list by value, so the sort leaves the caller's times in run order. The list must hold
// at least one value; of 15 runs it gives index 7, the eighth smallest.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    // Has to come before the QApplication is built, which reads the variable to choose its
    // platform plugin; a value set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QElapsedTimer process;
    process.start();
    QApplication app(argc, argv);
    const double appMs = process.nsecsElapsed() / 1e6;
    // Answers a message box with its default, so that no run waits for a user, and the text still
    // shows on stderr.
    ui::setMsgBoxHandler([](const ui::MsgRequest& r) {
        fprintf(stderr, "unexpected message: %s\n", qPrintable(r.text));
        return ui::defaultAnswer(r);
    });

    QTemporaryDir dir;
    admin::DemoOptions o;
    o.scale = 2000;
    o.password = QStringLiteral("bench");
    o.yearStart = QDate(2024, 4, 1);
    const auto demo = admin::MakeDemo(dir.path(), o);

    const int runs = 15;
    std::vector<double> toChooser, choice;
    for (int i = 0; i < runs; ++i) {
        ResetContext();
        G.strAppPath = dir.path();

        QElapsedTimer t;
        t.start();
        InitGlobals();
        auto* main = new MDIInv;
        if (!main->FormLoad())
            return 1;
        main->show();
        main->ShowStartWindow();
        // Inside the timed span, so the events the windows have queued by now, such as their first
        // painting, count towards the chooser's figure.
        QCoreApplication::processEvents();
        auto* chooser = main->findChild<frmSelAccInv*>();
        toChooser.push_back(t.nsecsElapsed() / 1e6);
        if (!chooser)
            return 1;

        auto* tree = chooser->findChild<QTreeWidget*>();
        // The company is picked before the clock restarts, so the choice's figure leaves the
        // selection out.
        tree->setCurrentItem(tree->topLevelItem(0)->child(0));
        t.restart();
        if (!chooser->cmdOk_Click())
            return 1;
        choice.push_back(t.nsecsElapsed() / 1e6);
        // Looked up after the time is taken; a run that reached no login window, or another
        // company year than the demo's, ends the benchmark without figures.
        if (!main->findChild<frmLoginInv*>() || G.intOldId != demo.oldId)
            return 1;
        delete main;
        // No event loop runs here, so objects released with deleteLater() would otherwise linger
        // into the next run.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    printf("demo installation: %d stock documents, %lld posting lines\n", demo.documents, demo.postingLines);
    printf("start to company chooser, first run in the process (fonts, styles, schema checks cold): %.2f ms\n", toChooser.front());
    printf("QApplication construction (before the first run): %.2f ms\n", appMs);
    printf("company choice, first run: %.2f ms\n", choice.front());
    printf("start to company chooser: median %.2f ms (min %.2f) over %d runs\n", median(toChooser),
           *std::min_element(toChooser.begin(), toChooser.end()), runs);
    printf("company choice (all files opened, login shown): median %.2f ms (min %.2f) over %d runs\n", median(choice),
           *std::min_element(choice.begin(), choice.end()), runs);
    return 0;
}
