#pragma once

class QNetworkAccessManager;

namespace tindrel {

// The one HTTP client of the process, created at first use on the UI thread and
// kept for the whole run.
QNetworkAccessManager* httpClient();

} // namespace tindrel
