/*
 * Carries one save from the press to the closing of its form, as a coroutine that can be suspended
 * at the connection check and at the write. A dynamic property on the button, or on the form when
 * there is no button, marks the run, so a second call with the same widgets finds it and returns
 * false. RunMark sets and clears that property, whichever co_return or exception ends the run.
 * After a suspension the form is reached through a QPointer, since it may have been deleted
 * meanwhile.
 */
#include "shell/kit/save_run.h"

#include "core/connectivity.h"
#include "core/http/cloud_request.h"
#include "shell/dialogs/app_dialog.h"

#include <QAbstractButton>
#include <QPointer>
#include <QVariant>

namespace tindrel::shell {

namespace {

// Set on the button (or on the form without one) for the length of a run.
constexpr char kRunning[] = "tindrelSaveRunning";

QObject* guardOf(QWidget* form, QAbstractButton* button) {
    return button ? static_cast<QObject*>(button) : form;
}

// Clears the running mark and gives the button back, on every way out but a close.
struct RunMark {
    // QPointers, because the widgets can be destroyed while the run waits; the destructor then has
    // nothing to restore.
    QPointer<QObject> guard;
    QPointer<QAbstractButton> button;
    bool keepDisabled = false;

    RunMark(QObject* g, QAbstractButton* b)
        : guard(g)
        , button(b) {
        guard->setProperty(kRunning, true);
        if (button)
            button->setEnabled(false);
    }
    ~RunMark() {
        if (guard)
            guard->setProperty(kRunning, QVariant());
        if (button && !keepDisabled)
            button->setEnabled(true);
    }
    RunMark(const RunMark&) = delete;
    RunMark& operator=(const RunMark&) = delete;
};

} // namespace

SaveOutcome SaveOutcome::of(const WriteResult& result, const QString& refused) {
    if (result.ok())
        return done();
    return failed(result.outcome == WriteResult::Outcome::NoAnswer ? kOfflineText : refused);
}

bool saveRunning(const QWidget* form, const QAbstractButton* button) {
    const QObject* guard = button ? static_cast<const QObject*>(button) : form;
    return guard && guard->property(kRunning).toBool();
}

void closeDialogOf(QWidget* form, const QVariant& value) {
    if (!form)
        return;
    if (auto* page = DialogPage::of(form); page && !page->isClosing())
        page->close(value);
}

QCoro::Task<bool> runSave(SaveRun run) {
    QObject* guard = guardOf(run.form, run.button);
    if (!guard || saveRunning(run.form, run.button) || (run.button && !run.button->isEnabled()))
        co_return false; // one press, one write
    QPointer<QWidget> form(run.form);
    RunMark mark(guard, run.button);

    const bool online = co_await checkInternet();
    if (!form)
        co_return false;
    if (!online) {
        AppOverlay::showInfo(kOfflineText);
        co_return false;
    }
    if (run.validate) {
        bool valid = false;
        try {
            valid = run.validate();
        } catch (const std::exception&) {
            // valid is still false here, so a check that throws ends the run just like one that
            // refuses.
            AppOverlay::showError(run.failureText);
        }
        if (!valid)
            co_return false;
    }

    SaveOutcome outcome;
    {
        // The inner block ends the busy scope before a result message, the refresh or the close.
        BusyScope busy(run.busyText);
        try {
            outcome = co_await run.write();
        } catch (const RequestError&) {
            outcome = SaveOutcome::failed(kOfflineText);
        } catch (const std::exception&) {
            outcome = SaveOutcome::failed(run.failureText);
        }
    }

    if (!outcome.ok) {
        const QString text = outcome.failure.isEmpty() ? run.failureText : outcome.failure;
        // The snack bar needs a living form as its parent; without one the failure falls back to
        // the toast.
        if (run.failureShown == SaveRun::FailureShown::SnackBar && form)
            AppOverlay::showSnackBar(text, AppOverlay::kSnackBarMs, form);
        else
            AppOverlay::showError(text);
        co_return false;
    }
    if (!run.successText.isEmpty())
        AppOverlay::showSuccess(run.successText, run.successMs);
    if (run.refresh)
        run.refresh();
    if (form && run.close) {
        // Set before close(), because mark's destructor would otherwise enable the button again
        // while the page is still closing.
        mark.keepDisabled = true; // the form is closing: a further press must not save again
        run.close();
    }
    co_return true;
}

} // namespace tindrel::shell
