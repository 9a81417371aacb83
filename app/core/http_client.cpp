#include "http_client.h"

#include <QNetworkAccessManager>

namespace tindrel {

QNetworkAccessManager* httpClient() {
    static QNetworkAccessManager* client = [] {
        auto* c = new QNetworkAccessManager();
        // Redirects are followed only within the same scheme: a token must never
        // travel from https to plain http.
        c->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        return c;
    }();
    return client;
}

} // namespace tindrel
