#include "update_check.h"

#include "core/cloud_options.h"
#include "core/http/cloud_request.h"
#include "core/http/db_paths.h"
#include "core/links.h"
#include "core/platform/platform_services.h"
#include "core/util/json.h"

#include <QStringList>
#include <QUrl>

namespace tindrel {

namespace {

struct State {
    bool checked = false;
    std::optional<QString> url; // none: the deployment's default address
    UpdateCheck::DialogOpener opener;
};

State& state() {
    static State s;
    return s;
}

QList<int> versionParts(const QString& version) {
    const QString core = version.section(QLatin1Char('+'), 0, 0);
    QList<int> parts;
    for (const QString& p : core.split(QLatin1Char('.'))) {
        bool ok = false;
        const int n = p.trimmed().toInt(&ok);
        parts << (ok ? n : 0);
    }
    while (parts.size() < 3)
        parts << 0;
    return parts;
}

} // namespace

int compareVersions(const QString& a, const QString& b) {
    const QList<int> pa = versionParts(a);
    const QList<int> pb = versionParts(b);
    for (int i = 0; i < 3; ++i) {
        if (pa[i] != pb[i])
            return pa[i] < pb[i] ? -1 : 1;
    }
    return 0;
}

namespace UpdateCheck {
void setDialogOpener(DialogOpener opener) {
    state().opener = std::move(opener);
}
bool versionChecked() {
    return state().checked;
}
QString updateUrl() {
    return state().url.value_or(cloudOptions().updateUrl);
}
void reset(const QString& defaultUrl) {
    state().checked = false;
    state().url.reset();
    if (!defaultUrl.isNull()) {
        CloudOptions o = cloudOptions();
        o.updateUrl = defaultUrl;
        setCloudOptions(o);
    }
}
} // namespace UpdateCheck

QCoro::Task<> checkVersion(QPointer<QWidget> context) {
    if (state().checked)
        co_return;
    state().checked = true; // a failed check is not repeated in this run
    try {
        QStringList path;
        path.append(QString::fromLatin1("version"));
        const HttpResponse r = co_await CloudRequest::get(DbPath::root(path));
        if (r.status != 200 || r.body.trimmed() == "null")
            co_return;
        const std::optional<Json> manifest = parseJson(QByteArrayView(r.body));
        if (!manifest || !manifest->is_object())
            co_return;
        const Json* name = findMember(*manifest, "versionName");
        if (!name || name->is_null())
            co_return;
        const Json* link = findMember(*manifest, "macosUrl");
        if (!link)
            link = findMember(*manifest, "url");
        if (link && link->is_string() && !stringValue(*link).isEmpty())
            state().url = stringValue(*link);
        const QString versionName = textualForm(*name);
        const QString installed = co_await PackageInfo::installedVersion();
        if (compareVersions(installed, versionName) >= 0)
            co_return;
        if (!context || !context->isVisible() || !state().opener)
            co_return;
        state().opener(context, versionName, installed);
    } catch (...) {
        // The check is a courtesy: any failure ends it silently.
    }
}

QCoro::Task<> launchInBrowser() {
    const QString address = UpdateCheck::updateUrl();
    if (!isWebAddress(address))
        co_return; // only web addresses are opened
    try {
        co_await UrlLauncher::launch(address);
    } catch (...) {
    }
}

} // namespace tindrel
