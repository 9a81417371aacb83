/*
 * Runs runSave on small forms in an offscreen window and counts its checks, writes, refreshes,
 * closes and finished runs. Form hands its callbacks over in a SaveRun, and WriteEnd picks how the
 * write ends, by a returned outcome or by an exception. The reachability answer comes from a
 * handler at the host end of a channel pipe, so a test goes offline by changing m_reachability.
 * One window and its overlay serve all tests, while init() and cleanup() make and delete a form
 * around each one. Runs suspend on the event loop, so their results are awaited with the QTRY
 * macros.
 */
#include "core/connectivity.h"
#include "core/http/cloud_request.h"
#include "core/platform/platform.h"
#include "shell/kit/save_run.h"
#include "shell/overlay/app_overlay.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <chrono>
#include <qcoro/qcorotimer.h>
#include <stdexcept>
#include <tindrel/channels/channel_names.h>
#include <tindrel/channels/method_channel.h>
#include <tindrel/channels/pipe.h>

using namespace tindrel;
using namespace tindrel::shell;

namespace {

// Done, Refused and NoAnswer end the write by returning an outcome, Throws and Unanswered by an
// exception, so both ways out of the write callback are covered.
enum class WriteEnd { Done, Refused, NoAnswer, Throws, Unanswered };

// A save form as the screens build them: a field whose Enter saves, and a save button.
class Form : public QWidget {
public:
    explicit Form(QWidget* parent)
        : QWidget(parent) {
        auto* column = new QVBoxLayout(this);
        edit = new QLineEdit(this);
        button = new QPushButton(QStringLiteral("Enregistrer"), this);
        column->addWidget(edit);
        column->addWidget(button);
        connect(edit, &QLineEdit::returnPressed, this, [this] { save(); });
        connect(button, &QPushButton::clicked, this, [this] { save(); });
    }

    QCoro::Task<> save() {
        // The save can outlive the form, so the code after the co_await goes through this
        // QPointer, which turns null when the form is deleted.
        QPointer<Form> self(this);
        auto validate = [self] {
            if (!self)
                return false;
            ++self->validations;
            return self->valid;
        };
        auto write = [self]() -> QCoro::Task<SaveOutcome> {
            if (!self)
                co_return SaveOutcome::failed(QStringLiteral("gone"));
            ++self->writes;
            // Sampled as the write starts, to show that the overlay is already busy by then.
            self->busyDuringWrite = AppOverlay::instance()->busy();
            // Copied into the coroutine frame before the wait, because the form, and the field
            // with it, may be gone when the switch runs.
            const WriteEnd end = self->end;
            // Holds the write open for 150 ms, so a test can press again while it is in flight.
            co_await QCoro::sleepFor(std::chrono::milliseconds(150));
            switch (end) {
            case WriteEnd::Done:
                co_return SaveOutcome::done();
            case WriteEnd::Refused:
                // The refused rows expect this very text on screen, while the no answer row
                // expects kOfflineText although its outcome carries the same text.
                co_return SaveOutcome::of(WriteResult::refused(403), QStringLiteral("Échec de l'enregistrement."));
            case WriteEnd::NoAnswer:
                co_return SaveOutcome::of(WriteResult::noAnswer(), QStringLiteral("Échec de l'enregistrement."));
            case WriteEnd::Throws:
                throw std::runtime_error("broken reply");
            case WriteEnd::Unanswered:
                // Unlike the plain exception above, which ends in failureText, a RequestError of
                // kind Timeout is expected to read as being offline.
                throw RequestError(RequestError::Kind::Timeout, QStringLiteral("late"));
            }
            co_return SaveOutcome::done();
        };
        auto close = [self] { ++self->closes; };
        SaveRun run;
        run.form = this;
        run.button = button;
        run.validate = validate;
        run.write = write;
        run.failureText = QStringLiteral("Oups, erreur");
        run.failureShown = shown;
        run.successText = QStringLiteral("Enregistré");
        // The form is checked here because a refresh is also due when the form was deleted during
        // the write.
        run.refresh = [self] {
            if (self)
                ++self->refreshes;
        };
        run.close = close;
        // A run that is turned away returns false here too, so finished counts ended calls of
        // save(), not successful ones.
        const bool saved = co_await runSave(std::move(run));
        if (self) {
            ++self->finished;
            self->lastSaved = saved;
        }
    }

    QLineEdit* edit;
    QPushButton* button;
    WriteEnd end = WriteEnd::Done;
    SaveRun::FailureShown shown = SaveRun::FailureShown::Toast;
    bool valid = true;
    int validations = 0, writes = 0, refreshes = 0, closes = 0, finished = 0;
    bool lastSaved = false;
    bool busyDuringWrite = false;
};

} // namespace

// QTest keeps table cells as QVariant, so both enums must be known metatypes before addColumn and
// QFETCH can use them. The macro has to stand at global scope.
Q_DECLARE_METATYPE(WriteEnd)
Q_DECLARE_METATYPE(SaveRun::FailureShown)

// The save run of every save button, on a form offscreen with a stand-in
// connectivity probe.
class TestSaveRun : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        using namespace tindrel::channels;
        // The handler reads m_reachability at each probe, so a test can change the answer by
        // assigning the field before it presses the button.
        MethodChannel(m_pipe.hostEnd(), names::kConnectivity)
            .setMethodCallHandler([this](const MethodCall&, ResultSink r) {
                ++m_probes;
                r.success(m_reachability);
            });
        Platform::setMessenger(m_pipe.appEnd());
        m_window.resize(600, 400);
        // Gives the window a layout that init() can add each new form to.
        new QVBoxLayout(&m_window);
        m_window.show();
        AppOverlay::install(&m_window);
    }

    // The pipe is a member and dies with this object, so Platform must let go of its end first.
    void cleanupTestCase() { Platform::setMessenger(nullptr); }

    // Undoes what an earlier test left in the shared window and probe. The new form brings
    // counters at zero and a write that ends in Done.
    void init() {
        m_reachability = QStringLiteral("wifi");
        m_probes = 0;
        AppOverlay::instance(&m_window)->hideToast();
        m_form = new Form(&m_window);
        m_window.layout()->addWidget(m_form);
        m_form->show();
    }

    void cleanup() { delete m_form.data(); }

    // Of four presses only the first may write. A second run on a form that is already saving
    // returns false at once, and a click on a disabled button emits nothing, so finished goes to 2
    // for the two Enters and to 3 when the first press ends. That one ends last, which is why
    // lastSaved is true.
    void onePressOneWrite() {
        m_form->button->click();
        QVERIFY(!m_form->button->isEnabled()); // disabled from the press
        // Enter twice and a second click while the first save runs.
        QTest::keyClick(m_form->edit, Qt::Key_Return);
        QTest::keyClick(m_form->edit, Qt::Key_Enter);
        m_form->button->click();
        QCOMPARE(m_form->finished, 2); // both Enters ended at once, sending nothing
        QTRY_COMPARE(m_form->closes, 1);
        // Twice the length of a write, so a second one started late would show up in the counters.
        QTest::qWait(300); // anything queued behind the first press would have run by now
        QCOMPARE(m_form->writes, 1);
        QCOMPARE(m_form->finished, 3);
        QVERIFY(m_form->lastSaved);
        QVERIFY(m_form->busyDuringWrite);
        QVERIFY(!AppOverlay::instance(&m_window)->busy());
        QCOMPARE(AppOverlay::instance(&m_window)->toastText(), QStringLiteral("Enregistré"));
        QCOMPARE(m_form->refreshes, 1);
        QCOMPARE(m_form->closes, 1);
        // The form is closing: the button stays off.
        QVERIFY(!m_form->button->isEnabled());
    }

    // Each row pairs an ending with where the failure is shown and which text is expected there.
    void failureGivesTheButtonBack_data() {
        QTest::addColumn<WriteEnd>("end");
        QTest::addColumn<SaveRun::FailureShown>("shown");
        QTest::addColumn<QString>("text");
        const auto toast = SaveRun::FailureShown::Toast;
        QTest::newRow("refused") << WriteEnd::Refused << toast << QString::fromUtf8("Échec de l'enregistrement.");
        QTest::newRow("refused, snack bar")
            << WriteEnd::Refused << SaveRun::FailureShown::SnackBar << QString::fromUtf8("Échec de l'enregistrement.");
        QTest::newRow("no answer") << WriteEnd::NoAnswer << toast << kOfflineText;
        QTest::newRow("exception") << WriteEnd::Throws << toast << QString("Oups, erreur");
        QTest::newRow("request error") << WriteEnd::Unanswered << toast << kOfflineText;
    }

    void failureGivesTheButtonBack() {
        QFETCH(WriteEnd, end);
        QFETCH(SaveRun::FailureShown, shown);
        QFETCH(QString, text);
        m_form->end = end;
        m_form->shown = shown;
        m_form->button->click();
        // finished is raised after runSave has returned, so overlay, button and counters are
        // settled from here on.
        QTRY_COMPARE(m_form->finished, 1);
        QVERIFY(!m_form->lastSaved);
        QCOMPARE(m_form->writes, 1);
        AppOverlay* overlay = AppOverlay::instance(&m_window);
        QVERIFY(!overlay->busy());
        if (shown == SaveRun::FailureShown::SnackBar)
            QCOMPARE(overlay->snackBarText(), text);
        else
            QCOMPARE(overlay->toastText(), text);
        QVERIFY(m_form->button->isEnabled());
        QCOMPARE(m_form->refreshes, 0);
        QCOMPARE(m_form->closes, 0);
        // The person can try again.
        m_form->end = WriteEnd::Done;
        // A click on a button that is still disabled would start nothing and the wait below would
        // time out. Reaching 2 also shows that the failed run no longer blocks the form.
        m_form->button->click();
        QTRY_COMPARE(m_form->finished, 2);
        QCOMPARE(m_form->writes, 2);
        QCOMPARE(m_form->closes, 1);
    }

    void offlineStopsBeforeAnyWrite() {
        m_reachability = QStringLiteral("none");
        m_form->button->click();
        QTRY_COMPARE(m_form->finished, 1);
        // Shows that the connection was really asked about. With validations at 0 below, it also
        // fixes the order: the probe comes before the form's own checks.
        QVERIFY(m_probes > 0);
        QCOMPARE(m_form->validations, 0);
        QCOMPARE(m_form->writes, 0);
        QCOMPARE(AppOverlay::instance(&m_window)->toastText(), QString::fromUtf8("Vérifiez votre connexion internet."));
        QVERIFY(m_form->button->isEnabled());
    }

    // Online but invalid: the checks run once, and their false ends the run before the write and
    // leaves the button usable for another try.
    void refusedChecksStopBeforeAnyWrite() {
        m_form->valid = false;
        QTest::keyClick(m_form->edit, Qt::Key_Return);
        QTRY_COMPARE(m_form->finished, 1);
        QCOMPARE(m_form->validations, 1);
        QCOMPARE(m_form->writes, 0);
        QVERIFY(m_form->button->isEnabled());
        QVERIFY(!AppOverlay::instance(&m_window)->busy());
    }

    void formClosedDuringTheWrite() {
        int refreshed = 0;
        // A bare widget is enough here, as SaveRun also works without a button or a validate
        // callback.
        QPointer<QWidget> form(new QWidget(&m_window));
        auto write = []() -> QCoro::Task<SaveOutcome> {
            co_await QCoro::sleepFor(std::chrono::milliseconds(100));
            co_return SaveOutcome::done();
        };
        bool closed = false;
        bool ended = false;
        SaveRun run;
        run.form = form;
        run.write = write;
        run.refresh = [&refreshed] { ++refreshed; };
        run.close = [&closed] { closed = true; };
        // The SaveRun is taken by value so that it lives in the coroutine frame. The lambda needs
        // a name, since the reference to ended sits in its closure and is used after the run
        // resumes.
        auto runner = [&ended](SaveRun r) -> QCoro::Task<> {
            co_await runSave(std::move(r));
            ended = true;
        };
        runner(std::move(run));
        // A second run on the same form (no button) is refused while the first lasts.
        SaveRun again;
        again.form = form;
        again.write = write;
        // Starts as true, so the check right after the call, made without waiting, passes only if
        // the second run has already ended with false.
        bool secondSaved = true;
        auto second = [&secondSaved](SaveRun r) -> QCoro::Task<> { secondSaved = co_await runSave(std::move(r)); };
        second(std::move(again));
        QVERIFY(!secondSaved);
        // Waits until the first run is visibly under way, so that the form is deleted in the
        // middle of it.
        QTRY_VERIFY(AppOverlay::instance(&m_window)->busy());
        delete form.data();
        // The callbacks hold references to locals of this test, so the run has to end before the
        // test returns.
        QTRY_VERIFY(ended);
        QCOMPARE(refreshed, 1); // the list still reloads
        QVERIFY(!closed);       // nothing left to close
        QVERIFY(!AppOverlay::instance(&m_window)->busy());
    }

private:
    tindrel::channels::ChannelPipe m_pipe;
    QString m_reachability = QStringLiteral("wifi");
    int m_probes = 0;
    QWidget m_window;
    QPointer<Form> m_form;
};

QTEST_MAIN(TestSaveRun)
#include "tst_save_run.moc"
