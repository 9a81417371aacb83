#include "profile_repo.h"

#include "core/cloud_options.h"
#include "core/http/db_paths.h"
#include "core/storage_upload.h"
#include "repository/node_reader.h"

namespace tindrel {

namespace {

const QString kProfileNode = QStringLiteral("Personal Information");

QUrl profileUrl() {
    return DbPath::shop(QStringList(kProfileNode));
}

} // namespace

QCoro::Task<PersonalInformationModel> ProfileRepo::getDetails() const {
    const QUrl url = profileUrl();
    const HttpResponse response = co_await CloudRequest::get(url);
    co_return readDetails(response);
}

PersonalInformationModel ProfileRepo::readDetails(const HttpResponse& response) {
    // Any status is read, but the database's own error answer is not a profile:
    // read as one it would restart the invoice counters at 1.
    if (repository::isErrorAnswer(response))
        throw NodeReadError(NodeReadError::Kind::ErrorAnswer, kProfileNode);
    const std::optional<Json> value = parseJson(QByteArrayView(response.body));
    if (!value)
        throw NodeReadError(NodeReadError::Kind::NotJson, kProfileNode);
    if (value->is_null())
        return PersonalInformationModel::placeholder(defaultPictureUrl());
    try {
        return PersonalInformationModel::fromJson(*value);
    } catch (const std::exception&) {
        throw NodeReadError(NodeReadError::Kind::BadRecord, kProfileNode);
    }
}

QString ProfileRepo::defaultPictureUrl() {
    const CloudOptions& options = cloudOptions();
    if (options.storageUrl.isEmpty() || options.storageBucket.isEmpty())
        return {};
    return StorageUpload::storageBase() + QStringLiteral("Product%20Picture%2Fdefault.png?alt=media");
}

bool ProfileRepo::isDefaultPicture(const QString& url) {
    return isPlaceholderPicture(url);
}

ProfileRepo& profileRepo() {
    static ProfileRepo repo;
    return repo;
}

} // namespace tindrel
