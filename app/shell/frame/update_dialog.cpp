#include "shell/frame/update_dialog.h"

#include "shell/dialogs/app_dialog.h"
#include "shell/kit/buttons.h"
#include "shell/kit/kit_font.h"
#include "shell/theme/colors.h"
#include "shell/update_check.h"

#include <QLabel>
#include <QPointer>

namespace tindrel::shell {

QString updateDialogText(const QString& versionName, const QString& installed) {
    return QStringLiteral("La version ") + versionName + QStringLiteral(" de Tindrel est disponible.\n") +
           QStringLiteral("Vous utilisez la version ") + installed + QStringLiteral(".");
}

QCoro::Task<> showUpdateDialog(QWidget* context, QString versionName, QString installed) {
    const QString text = updateDialogText(versionName, installed);
    DialogBuilder builder = [text](DialogPage* page) -> QWidget* {
        auto* message = new QLabel(text);
        message->setObjectName(QString::fromLatin1("updateText"));
        message->setTextFormat(Qt::PlainText); // the version comes from the database
        message->setAlignment(Qt::AlignCenter);
        message->setWordWrap(true);
        message->setFont(kitFont(14.5));
        message->setStyleSheet(QString::fromLatin1("color: #64748B;"));
        QPushButton* later = makeTextButton(QString::fromUtf8("Plus tard"), colors::kMutedText);
        QPushButton* update = makeFilledButton(QString::fromUtf8("Mettre à jour"), colors::kPrimary);
        update->setIcon(kitIcon(KitIcon::Download, Qt::white, 18));
        QPointer<DialogPage> dialog(page);
        QObject::connect(later, &QPushButton::clicked, page, [dialog] {
            if (dialog)
                dialog->close();
        });
        QObject::connect(update, &QPushButton::clicked, page, [dialog] {
            if (dialog)
                dialog->close();
            launchInBrowser();
        });
        AppDialog::Options options;
        options.title = QString::fromUtf8("Mise à jour disponible");
        options.content = message;
        options.icon = KitIcon::SystemUpdate;
        options.color = colors::kPrimary;
        options.actions = {later, update};
        return new AppDialog(options);
    };
    co_await showAppDialog(builder, context, true);
}

void installUpdateDialog() {
    UpdateCheck::setDialogOpener([](QWidget* context, const QString& versionName, const QString& installed) {
        showUpdateDialog(context, versionName, installed);
    });
}

} // namespace tindrel::shell
